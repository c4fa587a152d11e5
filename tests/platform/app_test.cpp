// Applications: creation and its limits, the two ways an application ends, the histories,
// the priority calls and the per-application levels and trace flags.
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app_fixtures.h"
#include "src/jovtimer.h"

namespace {

// Runs real applications, each with its own task, and checks what their life cycle leaves behind
// in the library's shared context: application table, task registry, timers and failure counters.
// A typical test creates an application through the fixture, posts to an instance, waits until the
// handler has recorded the message, and then inspects the object or the captured screen text. That
// wait matters because handlers run in the application's task, not in the test's. Applications a
// test leaves running are ended by the fixture, which needs them to be reachable by id.
constexpr uint16_t kApp = 30;
constexpr uint16_t kEvPing = 1000;

// Visits the records of the task registry and keeps a match once it has been found, whatever
// records follow.
bool HasTask(const char* name) {
    bool found = false;
    JovCtx().m_tTaskList.ForEach(
        [&](const TJovTaskRec& rec) { found = found || std::string(rec.achName) == name; });
    return found;
}

class AppTest : public AppFixture {};

// The stack of the task as its own handler sees it.
size_t StackOfTask(CTestApp<3>& app, uint16_t appId) {
    // Zero means that the handler has not run yet. The hook runs in the application's task and
    // hands its result over through this atomic.
    std::atomic<size_t> stack{0};
    app.SetHook([&](CTestInst&, CMessage*) {
        pthread_attr_t attr;
        // Starts at 1 so that a failed attribute query still ends the wait below, with a value too
        // small for the callers' checks.
        size_t size = 1;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
        }
        stack = size;
    });
    EXPECT_EQ(PostTo(appId, 1, kEvPing), JOV_POST_OK);
    const auto deadline = std::chrono::steady_clock::now() + kAppWait;
    while (stack.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        JovTaskDelay(1);
    }
    // The hook refers to local variables of this function, so it must not stay installed for later
    // messages.
    app.SetHook(nullptr);
    return stack.load();
}

TEST_F(AppTest, CreateRaisesPriorityAndStackToTheirFloorsAndRegisters) {
    // Both arguments lie below the floors: priority 50 becomes 80, and the 65536 bytes of stack
    // become at least 204800.
    auto& app = MakeApp<3>(kApp, "appA", 64, 50, 65536);
    EXPECT_EQ(app.GetPriority(), 80);
    EXPECT_EQ(JovCtx().FindApp(kApp), &app);
    EXPECT_STREQ(app.NameGet(), "appA");
    EXPECT_TRUE(HasTask("appA"));
    // The OS layer's own floor for thread stacks lies above the application floor.
    EXPECT_GE(StackOfTask(app, kApp), 204800u);

    // Values above the floors are taken as given: priority 200 and a stack of exactly 3145728
    // bytes.
    auto& big = MakeApp<3>(kApp + 1, "appBig", 64, 200, 3 << 20);
    EXPECT_EQ(big.GetPriority(), 200);
    EXPECT_EQ(StackOfTask(big, kApp + 1), size_t{3} << 20);
}

TEST_F(AppTest, CreateRefusesIllegalIds) {
    for (uint16_t id : {0, 513}) {
        // Created directly, as MakeApp expects success. A refused creation leaves neither mailbox
        // nor task, so the object can simply go out of scope.
        CTestApp<1> app;
        EXPECT_EQ(app.CreateApp("bad", id, 100, 8, 0), 1u) << id;
        EXPECT_EQ(app.m_hMbRead, 0) << id;
        EXPECT_EQ(app.m_hTask, nullptr) << id;
    }
    const std::string text = Screen();
    EXPECT_NE(text.find("Jov: illegal appId=0.\n"), std::string::npos);
    EXPECT_NE(text.find("Jov: illegal appId=513.\n"), std::string::npos);
}

TEST_F(AppTest, CreatingAnOccupiedIdIsReported) {
    auto& first = MakeApp<1>(kApp, "first");
    // The second creation succeeds as well and takes over the table entry, so posts to this id now
    // reach only the second application.
    auto& second = MakeApp<1>(kApp, "second");
    EXPECT_EQ(JovCtx().FindApp(kApp), &second);
    // The fixture posts JOV_QUIT only to an application that the table still leads to, so without
    // this call its TearDown would wait in vain for the first task. The end of the first must not
    // clear the entry that now belongs to the second.
    first.QuitApp();  // its task is reached only through the object now
    EXPECT_EQ(JovCtx().FindApp(kApp), &second);
    EXPECT_NE(Screen().find("Jov: app30 create twice, maybe cause to unexpected issue.\n"),
              std::string::npos);
}

// Both ways an application ends leave the same result: every instance's InstanceExit ran,
// the table entry is empty (posts fail as for a missing application), the registry record and
// the instances' timers are gone, and the task has ended.
TEST_F(AppTest, QuitByMessageAndFromAnotherTask) {
    for (bool byMessage : {true, false}) {
        SCOPED_TRACE(byMessage ? "JOV_QUIT" : "QuitApp from another task");
        const uint16_t id = byMessage ? kApp : kApp + 1;
        auto& app = MakeApp<3>(id, byMessage ? "quitMsg" : "quitCall");
        // The counter is shared by the whole library and keeps growing, so only its difference is
        // checked: the one timer set by instance 2 must be killed.
        const uint32_t killedBefore = JovCtx().m_tTimerSys.m_dwKilledNum.load();
        // The long period keeps the timer from running out during the test, so that it is still
        // pending when the application ends.
        app.SetHook([](CTestInst& inst, CMessage*) { inst.SetTimer(7, 600000, 0); });
        ASSERT_EQ(PostTo(id, 2, kEvPing), JOV_POST_OK);
        ASSERT_TRUE(app.WaitCount(1));

        if (byMessage) {
            ASSERT_EQ(PostTo(id, 0, JOV_QUIT), JOV_POST_OK);
            ASSERT_EQ(JovTaskWait(TaskOf(app), 10000), 1);
        } else {
            app.QuitApp();
            // A wait of 0 succeeds only if the task has already ended, so QuitApp called from
            // another task must not return before that.
            EXPECT_EQ(JovTaskWait(TaskOf(app), 0), 1);
        }
        EXPECT_EQ(app.Exits(), 4);  // the daemon and three instances
        EXPECT_EQ(JovCtx().FindApp(id), nullptr);
        EXPECT_FALSE(HasTask(byMessage ? "quitMsg" : "quitCall"));
        EXPECT_EQ(app.InstanceAt(2)->m_pTimerList, nullptr);
        EXPECT_EQ(JovCtx().m_tTimerSys.m_dwKilledNum.load(), killedBefore + 1);

        const uint32_t failed = JovCtx().dwGloFailPostApp.load();
        // Posting to an ended application fails and is counted, once for each post.
        EXPECT_EQ(PostTo(id, 1, kEvPing), JOV_POST_FAIL);
        EXPECT_EQ(JovCtx().dwGloFailPostApp.load(), failed + 1);
    }
}

// Posters keep posting while the application ends itself: each post either gets in before
// the mailbox closes or fails, and an application created again under the same id gets
// mailboxes that nothing of the old one's end touches.
TEST_F(AppTest, PostsRacingTheEndOfAnApplicationAndItsSuccessor) {
    auto& app = MakeApp<2>(kApp, "racing", 4000);
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i) {
        posters.emplace_back([&go] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            // The posters stop when the table entry is emptied. The result of a post is ignored
            // because both outcomes are legal during the end.
            while (JovCtx().FindApp(kApp) != nullptr) {
                PostTo(kApp, 1, kEvPing);
            }
        });
    }
    go = true;
    // A hundred handled messages make sure that the posters are busy before the quit message is
    // sent.
    ASSERT_TRUE(app.WaitCount(100));
    ASSERT_EQ(JovPostMsg(MAKEIID(kApp, 0), JOV_QUIT, nullptr, 0, 0, 0, 0, 0, JOV_MSG_POST, 2000),
              JOV_POST_OK);
    // The posters have to be joined before the successor is created: they loop while the id is
    // found, so they would post to the new application and never stop.
    for (std::thread& t : posters) {
        t.join();
    }
    ASSERT_EQ(JovTaskWait(TaskOf(app), 10000), 1);

    auto& next = MakeApp<1>(kApp, "successor");
    ASSERT_EQ(PostTo(kApp, 1, kEvPing, "after"), JOV_POST_OK);
    ASSERT_TRUE(next.WaitCount(1));
    // The first message the successor sees must be its own; a leftover from the posters would have
    // empty content.
    EXPECT_EQ(next.Received()[0].content, "after");
}

TEST_F(AppTest, StateHistoryKeepsTheLastTen) {
    auto& app = MakeApp<1>(kApp, "hist");
    CInstance& inst = *app.InstanceAt(1);
    // One change more than the history holds: states 10 to 110 go into ten places, so the eleventh
    // replaces the first.
    for (uint32_t s = 1; s <= 11; ++s) {
        inst.NextState(s * 10);
    }
    EXPECT_EQ(inst.CurState(), 110u);
    EXPECT_EQ(inst.LastState(), 100u);
    inst.InstStateInfoShow(1);
    std::string want = "print instance[1] state history:\n--------------------------------------\n";
    // Lines come in the order of the places, not of time, so the newest change is printed where
    // the oldest one stood.
    want += "index=11, state=110\n";  // the oldest entry was overwritten first
    for (int i = 2; i <= 10; ++i) {
        want += "index=" + std::to_string(i) + ", state=" + std::to_string(i * 10) + "\n";
    }
    EXPECT_EQ(Screen(), want);

    screen_.Clear();
    app.InstanceAt(CInstance::DAEMON)->InstStateInfoShow(0xFFFC);
    EXPECT_EQ(Screen(), "");  // never changed state
}

TEST_F(AppTest, InstanceHistoryKeepsTheLast59HandlerCalls) {
    auto& app = MakeApp<2>(kApp, "inst");
    for (uint16_t i = 0; i < 61; ++i) {
        // Even i goes to instance 1 and odd i to instance 2. The 61 messages stay below the
        // fixture's default mailbox limit of 64, so the burst fits even if the task is slow to
        // start.
        ASSERT_EQ(PostTo(kApp, 1 + i % 2, static_cast<uint16_t>(2000 + i)), JOV_POST_OK);
    }
    ASSERT_TRUE(app.WaitCount(61));
    app.InstInfoShow();
    const std::string text = Screen();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the header.
    EXPECT_EQ(text.rfind("\nprint inst history of this app:\n"
                         "-------------------------------------------\n",
                         0),
              0u);
    size_t lines = 0;
    for (size_t p = text.find("ins = "); p != std::string::npos; p = text.find("ins = ", p + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 59u);
    // Oldest first: calls 0 and 1 are gone.
    EXPECT_NE(text.find("ins = 1 , state = 0 , event recv = 2002 event send = 0\n"),
              std::string::npos);
    EXPECT_EQ(text.find("event recv = 2001 "), std::string::npos);
    EXPECT_NE(text.find("ins = 1 , state = 0 , event recv = 2060 event send = 0\n"),
              std::string::npos);
}

TEST_F(AppTest, CallbackHistoryRecordsHandlersUntilSwitchedOff) {
    auto& app = MakeApp<2>(kApp, "cb");
    ASSERT_EQ(PostTo(kApp, 2, 2100), JOV_POST_OK);
    ASSERT_TRUE(app.WaitCount(1));
    app.CallBackInfoShow();
    std::string text = Screen();
    EXPECT_EQ(text.rfind("\nprint callback history of this app:\n"
                         "------------------------------------------\n",
                         0),
              0u);
    // The first record goes to index 1, while index 0 is still blank. Start and end times vary, so
    // the text before and after them is matched separately.
    EXPECT_NE(text.find("index=1,instid=2, start="), std::string::npos);
    EXPECT_NE(text.find(",event=2100,msgtype=0,function=InstanceEntry\n"), std::string::npos);
    EXPECT_NE(text.find("index=0,instid=0, start=0,end=0,event=0,msgtype=0,function=\n"),
              std::string::npos);

    // Switching the record off also silences CallBackInfoShow, although the record of event 2100
    // was made before.
    JovSetCallBackRecFlag(kApp, 0);
    EXPECT_EQ(app.GetCallBackInfoRecordFlag(), 0u);
    ASSERT_EQ(PostTo(kApp, 1, 2101), JOV_POST_OK);
    ASSERT_TRUE(app.WaitCount(2));
    screen_.Clear();
    app.CallBackInfoShow();
    EXPECT_EQ(Screen(), "");
    JovSetCallBackRecFlag(kApp, 1);
    EXPECT_EQ(app.m_dwCallBackSeq, 1u);  // nothing was recorded while off
}

TEST_F(AppTest, PriorityCallsReachOnlyExistingApplications) {
    auto& app = MakeApp<1>(kApp, "prio", 8, 120);
    uint8_t prio = 0;
    EXPECT_EQ(JovGetAppPriority(kApp, &prio), 1);
    EXPECT_EQ(prio, 120);
    // A null result pointer is accepted, and the answer still tells whether the application
    // exists.
    EXPECT_EQ(JovGetAppPriority(kApp, nullptr), 1);
    // A larger number is a lower priority, so going from 120 to 150 is a lowering.
    EXPECT_EQ(JovSetAppPriority(kApp, 150), 1);  // lowering is always allowed
    EXPECT_EQ(app.GetPriority(), 150);

    EXPECT_EQ(JovSetAppPriority(99, 150), 0);
    EXPECT_EQ(JovGetAppPriority(99, &prio), 0);
    EXPECT_EQ(Screen(),
              "Jov: JovSetAppPriority() but app99 NOT exist.\n"
              "Jov: JovSetAppPriority() but app99 NOT exist.\n");
}

TEST_F(AppTest, LevelsAndTraceFlagsReachTheApplication) {
    auto& app = MakeApp<1>(kApp, "lvl");
    CInstance& inst = *app.InstanceAt(1);
    inst.log(1, "not shown %d\n", 1);  // levels are 0 after creation
    // The second argument is the file level and the third the screen level. A text is shown when
    // its level does not exceed the screen level: 5 passes, 6 does not.
    JovSetLogLevel(kApp, 0, 5);
    EXPECT_EQ(app.scrnLogLevel, 5);
    EXPECT_EQ(app.fileLogLevel, 0);
    inst.log(5, "shown %d\n", 5);
    inst.log(6, "not shown %d\n", 6);

    JovSetScrnTrcFlag(kApp, JOV_TRC_STATE);
    // A state change is traced with its name if one is given, otherwise with its number. The
    // change to 5 comes after the flag is cleared and must leave no line.
    inst.NextState(3, "BUSY");
    inst.NextState(4);
    JovSetScrnTrcFlag(kApp, 0);
    inst.NextState(5);
    EXPECT_EQ(Screen(),
              "shown 5\nJov: app 30, ins 1, goto state 'BUSY'\nJov: app 30, ins 1, goto state 4\n");

    // The result is 512 although this test creates one application, so it is not a count of the
    // applications it made.
    EXPECT_EQ(JovTrcAllOn(), 512u);
    EXPECT_EQ(app.scrnTraceFlag, 7);
    EXPECT_EQ(app.fileTraceFlag, 7);
    JovTrcAllOff();
    EXPECT_EQ(app.scrnTraceFlag, 0);
    EXPECT_EQ(app.fileTraceFlag, 0);
}

TEST_F(AppTest, InstanceLogReportsOverlongTextOnStandardOutput) {
    auto& app = MakeApp<1>(kApp, "long");
    // Level 10 lets a text of level 1 through, so that its length is what stops it.
    JovSetScrnLogLevel(kApp, 10);
    const std::string big(6000, 'x');
    testing::internal::CaptureStdout();
    app.InstanceAt(1)->log(1, "%s", big.c_str());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Jov: msg's length is over MAX_LOG_MSG_LEN in CInstance::log().\n");
    // The overlong text is dropped whole: not even a shortened form reaches the screen, and the
    // complaint bypasses the log.
    EXPECT_EQ(Screen(), "");

    CTestInst orphan;  // of no application: logs nothing
    orphan.log(0, "orphan\n");
    EXPECT_EQ(Screen(), "");
}

TEST_F(AppTest, DefaultDaemonReportsItsMessages) {
    MakeApp<1>(kApp, "daemon");
    ASSERT_EQ(PostTo(kApp, CInstance::DAEMON, kEvPing), JOV_POST_OK);
    const auto deadline = std::chrono::steady_clock::now() + kAppWait;
    const std::string want =
        "Jov: message received in default daemon instance of app 30.\nCheck your daemon "
        "implementation, please!\n";
    std::string text;
    // The daemon answers in its own task, so the screen is polled until the deadline. Nothing
    // clears it in between, and text keeps the last reading for the final check.
    while ((text = Screen()).find(want) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        JovTaskDelay(5);
    }
    EXPECT_NE(text.find(want), std::string::npos);
}

}  // namespace
