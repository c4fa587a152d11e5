// Show commands: the exact lines of every listing from a state the test sets up, the ids the
// application listings accept, and which dump hooks an instance dump reaches.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "compat/clock.h"
#include "jov/jovapp.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "jov/jovsettings.h"
#include "jov/jovshow.h"
#include "app_fixtures.h"
#include "jov_os_fixtures.h"
#include "src/jovcpustats.h"
#include "src/jovmsgpost.h"
#include "src/jovsemstats.h"
#include "src/jovtaskobj.h"
#include "src/jovtelnet.h"
#include "support/temp_dir.h"

namespace {

// --- applications and instances -------------------------------------------------------------

// Records every call of its dump hooks.
struct TDumpCall {
    uint16_t wInsId;
    bool bDaemon;
    uint32_t dwParam;
    bool operator==(const TDumpCall&) const = default;
};
// The hooks run on instances the application owns, so they report through this global. Entries
// stay in call order and the comparison is exact, so a test clears it before each dump.
std::vector<TDumpCall> g_dumps;

// Both hooks store the id of the instance they ran on; the bool tells them apart. A dump that
// reached the right instance through the wrong hook would therefore still differ from the expected
// list.
class CDumpInst : public CInstance {
public:
    void InstanceEntry(CMessage* const) override {}
    void InstanceDump(uint32_t param) override { g_dumps.push_back({GetInsID(), false, param}); }
    void DaemonInstanceDump(uint32_t param) override {
        g_dumps.push_back({GetInsID(), true, param});
    }
};
using CDumpApp = zTemplate<CDumpInst, 3, CAppNoData, 20>;

// The callback history line of an entry never written.
const std::string kEmptyCallBack = "index=0,instid=0, start=0,end=0,event=0,msgtype=0,function=\n";

class ShowAppTest : public AppFixture {
protected:
    // Applications from MakeOwn are unknown to the base fixture and have to end here, before it
    // takes down what its SetUp built. Closing the handle gives back the reference MakeOwn added.
    void TearDown() override {
        for (auto& [app, task] : own_) {
            EndApp(*app, task);
            JovTaskHandleClose(task);
        }
        AppFixture::TearDown();
    }

    // A running application of a class the fixture's MakeApp does not make.
    template <class A>
    A& MakeOwn(uint16_t appId, const char* name) {
        // The object lives on the heap under a unique_ptr, so the returned reference stays good
        // when own_ grows and moves its entries.
        auto app = std::make_unique<A>();
        A& ref = *app;
        EXPECT_EQ(ref.CreateApp(name, appId, 100, 64, 0), 0u);
        // The extra reference keeps the task object alive after the application ends, so that
        // TearDown can still use the handle. It is taken before the handle is stored in own_.
        JovTaskOf(ref.m_hTask)->AddRef();
        own_.emplace_back(std::move(app), ref.m_hTask);
        return ref;
    }

    // What one show printed.
    template <typename F>
    std::string Shown(F&& show) {
        // Sync comes before Clear: output still on its way from earlier steps would otherwise land
        // after the clearing and mix with the text that callers compare exactly.
        EXPECT_TRUE(screen_.Sync());
        screen_.Clear();
        show();
        return Screen();
    }

    // Application 43 with three instances: 1 busy with an alias, 2 idle again after two
    // changes, 3 busy without an alias; one handler call and one instance-history entry.
    CTestApp<3>& MakeViewApp() {
        // The numbers are chosen to be recognisable in ViewAppText: the callback times 100 and 105
        // appear as start and end, event 1000 in both histories, and the last call as "ins = 1 ,
        // state = 5". The alias length 4 counts "cam1" without its terminating zero.
        CTestApp<3>& app = MakeApp<3>(43, "viewApp");
        CInstance& one = *app.InstanceAt(1);
        EXPECT_EQ(one.SetAlias("cam1", 4), 0u);
        one.NextState(5);
        app.InstanceAt(2)->NextState(3);
        // Going back to state 0 makes instance 2 idle. Its two history lines remain in the
        // listing, but it gets no "App is" line.
        app.InstanceAt(2)->NextState(0);
        app.InstanceAt(3)->NextState(7);
        app.CallBackInfoAddStart(100, 1, 1000, 0, "OnData");
        app.CallBackInfoAddEnd(105);
        app.InstInfoAdd(1, 5, 1000, 0);
        return app;
    }
    // The text depends on the exact calls in MakeViewApp; a change to a state, alias or history
    // entry there has to be repeated here.
    static std::string ViewAppText() {
        std::string t =
            "application: viewApp\n"
            "Instance num in this application is : 3\n"
            "App is: 43, instance: 1, alias: cam1, instance state: 5\n"
            "print instance[1] state history:\n"
            "--------------------------------------\n"
            "index=1, state=5\n"
            "print instance[2] state history:\n"
            "--------------------------------------\n"
            "index=1, state=3\n"
            "index=2, state=0\n"
            "App is: 43, instance: 3, instance state: 7\n"
            "print instance[3] state history:\n"
            "--------------------------------------\n"
            "index=1, state=7\n"
            "\nprint callback history of this app:\n"
            "------------------------------------------\n"
            "index=1,instid=1, start=100,end=105,event=1000,msgtype=0,function=OnData\n";
        // Starts at 1 because slot 0 holds the OnData call. The callback history prints its unused
        // slots as well, as lines of zeros, so the listing has JOV_CALLBACK_HISTORY_NUM lines in
        // all.
        for (int i = 1; i < JOV_CALLBACK_HISTORY_NUM; ++i) {
            t += kEmptyCallBack;
        }
        // Unlike the callback history, the instance history shows no unused slots: one entry was
        // added and one line is expected.
        t += "\nprint inst history of this app:\n"
             "-------------------------------------------\n"
             "ins = 1 , state = 5 , event recv = 1000 event send = 0\n";
        return t;
    }

private:
    // Each application is paired with its task handle, on which MakeOwn holds a reference until
    // TearDown closes it.
    std::vector<std::pair<std::unique_ptr<CApp>, TASKHANDLE>> own_;
};

TEST_F(ShowAppTest, AppShowPrintsTheFailureCountersAndEachApplicationsCounters) {
    CJovContext& ctx = JovCtx();
    // Three different values, so that counters printed in each other's place would show.
    ctx.dwGloFailDispNode = 3;
    ctx.dwGloFailPostNode = 4;
    ctx.dwGloFailPostApp = 5;
    CTestApp<1>& named = MakeApp<1>(41, "showApp", 64);
    MakeApp<1>(42, nullptr, 32);
    // The application's task waits inside a handler while its counters are made up: a parked
    // message count it saw on its way to the mailbox would have it wait for a parked message
    // that does not exist.
    CGate& gate = MakeGate();
    named.SetHook([&gate](CTestInst&, CMessage*) { gate.Wait(); });
    // The post itself changes the application's counters, so it has to be handled up to the gate
    // before they are overwritten below.
    ASSERT_EQ(PostTo(41, 1, 1000), JOV_POST_OK);
    ASSERT_TRUE(named.WaitCount(1));
    {
        // The counters are written under the application's own lock. The block ends before the
        // listing is called, so the lock is not held while JovAppShow runs.
        CJovSemGuard lock(named.m_hAppLock);
        named.msgIncome = 7;
        named.msgProcessed = 5;
        named.msgWaitingTop = 3;
        named.msgDropped = 2;
        named.m_dwBakMsgNum = 1;
    }
    named.LogLevelSet(0, 0x15);
    named.TrcFlagSet(0, 0x6);

    const std::string text = Shown([] { JovAppShow(); });
    {
        // The made-up parked count has to be 0 again before the gate opens, or the released task
        // would wait for a parked message that never comes.
        CJovSemGuard lock(named.m_hAppLock);
        named.m_dwBakMsgNum = 0;
    }
    gate.Open();
    // rfind with position 0 tests only the start of the text, so nothing may be printed ahead of
    // the failure counters.
    EXPECT_EQ(text.rfind("dwGloFailDispNode: 3 ,dwGloFailPostNode: 4,dwGloFailPostApp: 5\n", 0), 0u)
        << text;
    const std::string namedBlock =
        "app 41 : \"showApp\"\n\tmaxWaiting = 64\n\tmsgInCome = 7\n\tmsgProcessed = 5\n"
        "\tmsgWaitingTop = 3\n\tmsgdropped = 2\n\tbakmsg = 1\n\tscrnLogLevel = 0x15\n"
        "\tscrnTraceFlag = 0x6\n\n";
    const std::string namelessBlock =
        "app 42 :\n\tmaxWaiting = 32\n\tmsgInCome = 0\n\tmsgProcessed = 0\n"
        "\tmsgWaitingTop = 0\n\tmsgdropped = 0\n\tbakmsg = 0\n\tscrnLogLevel = 0x0\n"
        "\tscrnTraceFlag = 0x0\n\n";
    // Searching for the two blocks joined together also proves that application 42 follows 41
    // directly. The one without a name prints nothing after the colon, not even empty quotes.
    EXPECT_NE(text.find(namedBlock + namelessBlock), std::string::npos) << text;
}

TEST_F(ShowAppTest, InstShowPrintsTheApplicationView) {
    MakeViewApp();
    EXPECT_EQ(Shown([] { JovInstShow(43); }), ViewAppText());
}

// Applications 1 and 512 exist on purpose, at both ends of the range. If 0x10001 were cut to 16
// bits it would become 1 and print "first" instead of nothing. Id 300 is in range but unused,
// which is the one case with a message.
TEST_F(ShowAppTest, InstShowPrintsNothingOutsideTheIdRangeAndNamesAFreeId) {
    MakeApp<1>(1, "first");
    MakeApp<1>(512, "last");
    const struct {
        uint32_t appId;
        const char* shown;
    } kCases[] = {
        {0, ""},
        {513, ""},
        {0x10001, ""},  // wider than an application id: does not wrap onto application 1
        {300, "this application is not exist!\n"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(Shown([&] { JovInstShow(c.appId); }), c.shown) << "app " << c.appId;
    }
}

TEST_F(ShowAppTest, InstShowAllListsEveryApplicationUpTo512) {
    MakeViewApp();
    CTestApp<1>& last = MakeApp<1>(512, "lastApp");
    // With recording switched off for this application, the expected tail has neither of the two
    // history sections.
    last.SetCallBackInfoRecordFlag(0);

    const std::string text = Shown([] { JovInstShowAll(); });
    EXPECT_EQ(text.rfind("\nprint instance info:\n--------------------------\n", 0), 0u) << text;
    EXPECT_NE(text.find("the app id is :  43\n" + ViewAppText() + "\n\n"), std::string::npos)
        << text;
    const std::string tail =
        "the app id is :  512\napplication: lastApp\nInstance num in this application is : 1\n"
        "\n\n\n";
    // Guards the subtraction on the next line: with a shorter text it would wrap to a huge
    // position and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    // Comparing the very end of the output shows that 512 is the last application listed.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST_F(ShowAppTest, TheShellCallsTheShowsByName) {
    MakeViewApp();
    const compat::ThunkFn show = JovFindExport("JovInstShow");
    ASSERT_NE(show, nullptr);
    // Only the first argument is given; the rest of the array is zero. The call through the thunk
    // must print the same text as a direct call with 43.
    compat::ThunkWord args[compat::kThunkArgs] = {43};
    EXPECT_EQ(Shown([&] { show(args); }), ViewAppText());
    // These names are only looked up, not called, so this part checks the export table and not the
    // listings.
    for (const char* name : {"JovAppShow", "JovInstShowAll", "JovInstDump", "JovMemShow",
                             "JovSemCountShow", "JovSocketInfoShow", "JovCpuShow"}) {
        EXPECT_NE(JovFindExport(name), nullptr) << name;
    }
}

TEST_F(ShowAppTest, InstDumpReachesTheHooksTheInstanceIdSelects) {
    CDumpApp& app = MakeOwn<CDumpApp>(44, "dumpApp");
    // Instance 2 is the only busy one, which is what makes the results for 0 and 0xFFFF differ:
    // three calls against one.
    app.InstanceAt(2)->NextState(1);
    const struct {
        uint32_t insId;
        std::vector<TDumpCall> calls;
    } kCases[] = {
        {0, {{1, false, 9}, {2, false, 9}, {3, false, 9}}},  // idle ones too
        {0xFFFF, {{2, false, 9}}},                           // busy ones only
        {0xFFFC, {{CInstance::DAEMON, true, 9}}},
        {3, {{3, false, 9}}},
        {4, {}},        // beyond the instances
        {0x10002, {}},  // wider than an instance id: does not wrap onto instance 2
    };
    for (const auto& c : kCases) {
        g_dumps.clear();
        // The hooks print nothing, so an empty screen means the dump adds no text of its own, even
        // for an instance id that selects nobody.
        EXPECT_EQ(Shown([&] { JovInstDump(44, c.insId, 9); }), "") << "instance " << c.insId;
        EXPECT_EQ(g_dumps, c.calls) << "instance " << c.insId;
    }

    // Cleared once more so that the final check covers just the three calls below. Free and
    // out-of-range application ids behave as in JovInstShow: a message for 45, silence for 0 and
    // 513.
    g_dumps.clear();
    EXPECT_EQ(Shown([] { JovInstDump(45, 0, 9); }), "this application is not exist!\n");
    EXPECT_EQ(Shown([] { JovInstDump(0, 0, 9); }), "");
    EXPECT_EQ(Shown([] { JovInstDump(513, 0, 9); }), "");
    EXPECT_TRUE(g_dumps.empty());
}

// --- pools, semaphores, sockets, CPU --------------------------------------------------------

class ShowSysTest : public JovScreenTest {
protected:
    // The screen's lines from the first one that starts with first, once last has been shown.
    std::vector<std::string> LinesFrom(const std::string& first, const std::string& last) {
        // Output reaches the screen with a delay, so the text is read only after the last expected
        // part has appeared.
        EXPECT_TRUE(ScreenShows(last)) << Screen();
        const std::string text = Screen();
        const size_t at = text.find(first);
        std::vector<std::string> lines;
        // An empty result makes the caller's line count assertion fail, before any line is
        // indexed.
        if (at == std::string::npos) {
            return lines;
        }
        std::istringstream in(text.substr(at));
        // getline drops the line ends, and a final newline gives no extra empty line. Anything
        // printed after the last expected line would be counted too.
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(ShowSysTest, MemShowPrintsEveryPoolInAscendingOrder) {
    CJovContext& ctx = JovCtx();
    // Timer pools: 1 of 3 free, 2 of 2 free.
    std::vector<void*> timers = {ctx.m_tTimerStack.GetStack(), ctx.m_tTimerStack.GetStack(),
                                 ctx.m_tTimerStack.GetStack()};
    // Three were taken from the stack and one goes back, hence 1 free of 3. It is also dropped
    // from the vector, so that the clean-up at the end returns just the two still held.
    ctx.m_tTimerStack.ReturnStack(timers.back());
    timers.pop_back();
    void* instTimers[] = {ctx.m_tInstTimerStack.GetStack(), ctx.m_tInstTimerStack.GetStack()};
    for (void* p : instTimers) {
        ctx.m_tInstTimerStack.ReturnStack(p);
    }
    // Large pools, which printing never uses: 32 KB 1 of 2 free, 1 MB 3 of 3, 4 MB 0 of 1.
    const uint32_t allocBefore = ctx.MemAllocCalls();
    const uint32_t freeBefore = ctx.MemFreeCalls();
    // 20000 bytes is above 16 KB (16384) and so comes from the 32 KB pool. The second allocation
    // happens while this block is still held, which forces a second block; freeing it leaves 1
    // free of 2.
    void* kept32k = JovAllocMem(20000);
    JovFreeMem(JovAllocMem(20000));
    // All three are held at once before any is freed, otherwise one block could serve them in
    // turn. 600000 is above 512 KB (524288), so they come from the 1 MB pool.
    void* megs[] = {JovAllocMem(600000), JovAllocMem(600000), JovAllocMem(600000)};
    for (void* p : megs) {
        JovFreeMem(p);
    }
    // 3000000 is above 2 MB (2097152), so the block comes from the 4 MB pool, and it is kept: 0
    // free of 1.
    void* kept4m = JovAllocMem(3000000);
    ASSERT_NE(kept32k, nullptr);
    ASSERT_NE(kept4m, nullptr);

    JovMemShow();
    const std::vector<std::string> lines =
        LinesFrom("Jov System Stack Info\n", "  4MBYTEStackNum Free 0, Total 1\n");
    // One title, two timer pools, the call counts, eight small pools and nine large ones make 21.
    ASSERT_EQ(lines.size(), 21u) << Screen();
    EXPECT_EQ(lines[0], "Jov System Stack Info");
    EXPECT_EQ(lines[1], "  TimerStackNum Free 1, Total 3");
    EXPECT_EQ(lines[2], "  InstTimeStackNum Free 2, Total 2");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[3], m,
                                 std::regex("Jov: call <JovAllocMem> times (\\d+) "
                                            "<JovFreeMem> times (\\d+)")))
        << lines[3];
    // Six allocations were made above (1 + 1 + 3 + 1) and four frees (1 + 3). These are lower
    // bounds because printing may allocate and free as well.
    EXPECT_GE(std::stoul(m[1]), allocBefore + 6u);
    EXPECT_GE(std::stoul(m[2]), freeBefore + 4u);
    // The small pools hold the log records of the printing itself: any counts will do.
    const char* kSmall[] = {"64BYTE", "128BYTE", "256BYTE", "512BYTE",
                            "1KBYTE", "2KBYTE",  "4KBYTE",  "8KBYTE"};
    for (size_t i = 0; i < std::size(kSmall); ++i) {
        EXPECT_TRUE(std::regex_match(lines[4 + i], std::regex(std::string("  ") + kSmall[i] +
                                                              "StackNum Free \\d+, Total \\d+")))
            << lines[4 + i];
    }
    const char* kLarge[] = {
        "  16KBYTEStackNum Free 0, Total 0",  "  32KBYTEStackNum Free 1, Total 2",
        "  64KBYTEStackNum Free 0, Total 0",  "  128KBYTEStackNum Free 0, Total 0",
        "  256KBYTEStackNum Free 0, Total 0", "  512KBYTEStackNum Free 0, Total 0",
        "  1MBYTEStackNum Free 3, Total 3",   "  2MBYTEStackNum Free 0, Total 0",
        "  4MBYTEStackNum Free 0, Total 1",
    };
    for (size_t i = 0; i < std::size(kLarge); ++i) {
        EXPECT_EQ(lines[12 + i], kLarge[i]);
    }

    JovFreeMem(kept32k);
    JovFreeMem(kept4m);
    for (void* p : timers) {
        ctx.m_tTimerStack.ReturnStack(p);
    }
}

TEST_F(ShowSysTest, SemCountShowPrintsLiveTopTakesAndGives) {
    // Takes without gives put the take count well above the give count.
    SEMHANDLE counted = nullptr;
    // Created with a count of 1000, so that the 1000 takes below all succeed without blocking.
    ASSERT_TRUE(JovSemCCreate(&counted, 1000, 1000));
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(JovSemTake(counted));
    }
    const TJovSemStats& s = JovSemStats();
    // Live and top are compared exactly later, so no semaphore may be created or deleted between
    // this point and the listing.
    const uint32_t live = s.dwLive.load();
    const uint32_t top = s.dwTop.load();
    const uint32_t takes = s.dwTake.load();
    const uint32_t gives = s.dwGive.load();

    JovSemCountShow();
    const std::vector<std::string> lines = LinesFrom("print sem count:\n", "sem give count=");
    ASSERT_EQ(lines.size(), 4u) << Screen();
    EXPECT_EQ(lines[1], "-----------------------");
    EXPECT_EQ(lines[2],
              "sem count=" + std::to_string(live) + ", top sem count=" + std::to_string(top));
    std::smatch m;
    ASSERT_TRUE(
        std::regex_match(lines[3], m, std::regex("sem take count=(\\d+), sem give count=(\\d+)")))
        << lines[3];
    // Printing takes and gives the pool locks, so the counts may have grown a little.
    EXPECT_GE(std::stoul(m[1]), takes);
    EXPECT_GE(std::stoul(m[2]), gives);
    // The takes in this test had no matching gives, so the printed gap must be at least 1000.
    // Swapped columns would fail here.
    EXPECT_GE(std::stoul(m[1]), std::stoul(m[2]) + 1000u);
    JovSemDelete(counted);
}

TEST_F(ShowSysTest, SocketInfoShowPrintsTheLongestReceive) {
    JovSockStats().dwTopRecvInterval = 1234;
    JovSocketInfoShow();
    EXPECT_EQ(LinesFrom("print socket info:\n", "top recv interval=1234\n"),
              (std::vector<std::string>{"print socket info:", "-----------------------",
                                        "top recv interval=1234"}));
}

class CpuShowTest : public ShowSysTest {
protected:
    void SetUp() override {
        ShowSysTest::SetUp();
        // The statistics are global to the process, so they are reset on both sides of each test,
        // and TearDown also drops the stat path, which points into this test's directory.
        jov::ResetCpuStats();
    }
    void TearDown() override {
        jov::SetProcStatPath(nullptr);
        jov::ResetCpuStats();
        ShowSysTest::TearDown();
    }

    testsupport::TempDir dir_;
    // The test never moves this clock, so two queries in one round fall on the same instant. That
    // is what makes the second one count as a too short interval.
    compat::TestClock clock_{500000};
};

TEST_F(CpuShowTest, CpuShowQueriesThenPrintsTheQueryStatistics) {
    // Idle is 700 of 1000 ticks here, yet the successful cases expect 100: the listing does not
    // print the plain ratio from the file. In the failed case the minimum and maximum keep their
    // starting values, 100 and 0.
    const std::string kStat =
        "cpu  100 0 100 700 100 0 0 0 0 0\ncpu0 100 0 100 700 100 0 0 0 0 0\n";
    const struct {
        const char* what;
        bool statReadable;
        int queriesBefore;
        std::vector<std::string> lines;
    } kCases[] = {
        {"first query",
         true,
         0,
         {"Last Idle Cpu percent : 100", "g_dwJovGetCpuNum : 1", "g_dwJovGetCpuSuccessNum : 1",
          "g_dwJovGetCpuFailedNum : 0", "g_dwJovGetCpuReturnLittleInterval : 0",
          "g_dwMinIdleCpu : 100", "g_dwMaxIdleCpu : 100"}},
        {"right after another query: the reserved figure",
         true,
         1,
         {"Last Idle Cpu percent : 100", "g_dwJovGetCpuNum : 2", "g_dwJovGetCpuSuccessNum : 1",
          "g_dwJovGetCpuFailedNum : 0", "g_dwJovGetCpuReturnLittleInterval : 1",
          "g_dwMinIdleCpu : 100", "g_dwMaxIdleCpu : 100"}},
        {"failed query: no percent line",
         false,
         0,
         {"g_dwJovGetCpuNum : 1", "g_dwJovGetCpuSuccessNum : 0", "g_dwJovGetCpuFailedNum : 1",
          "g_dwJovGetCpuReturnLittleInterval : 0", "g_dwMinIdleCpu : 100", "g_dwMaxIdleCpu : 0"}},
    };
    int round = 0;
    for (const auto& c : kCases) {
        // Each round starts from zero counters, so the numbers in a case do not depend on the
        // cases before it.
        jov::ResetCpuStats();
        jov::SetProcStatPath(c.statReadable ? dir_.Write("stat", kStat).c_str()
                                            : (dir_.Path() + "/missing").c_str());
        uint8_t idle = 0;
        // JovCpuShow makes a query of its own on top of these: one here gives a total of 2, of
        // which 1 succeeded and 1 came too soon.
        for (int i = 0; i < c.queriesBefore; ++i) {
            ASSERT_TRUE(JovGetCpuInfo(&idle));
        }
        // A marker line keeps the rounds apart on the screen.
        std::string expected = "round " + std::to_string(++round) + "\n";
        JovPrintf(1, 0, "%s", expected.c_str());
        JovCpuShow();
        for (const std::string& line : c.lines) {
            expected += line + "\n";
        }
        // Marker and lines are searched as one piece of text. In the failed case the marker must
        // therefore be followed directly by g_dwJovGetCpuNum, which proves that no percent line
        // was printed.
        EXPECT_TRUE(ScreenShows(expected)) << c.what << "\n" << Screen();
    }
}

}  // namespace
