/*
 * Tests the timer system against a clock and a calendar that the tests set by hand. Most wheel
 * tests use an application id that does not exist, so an expiry shows up as a failed post in the
 * reorder or drop counters instead of a delivered message. RunTo moves the clock and turns the
 * wheel until it has caught up, and absolute timers are checked by direct calls to RunAbsTimers.
 * The later fixtures build on the first: one adds the log task and captures its screen text, the
 * next adds a running application whose instances record what they receive. Each fixture tears
 * down its own part before the part it was built on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "compat/clock.h"
#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"
#include "jov/jovtimer.h"
#include "src/jovcontext.h"
#include "src/jovtimer.h"
#include "log_capture.h"

namespace {

constexpr uint16_t kNoApp = 7;  // no application has this id: every expiry post fails
// A multiple of the 100 ms step, so the expected rounds can be counted from a step edge.
constexpr uint64_t kStartMs = 1000;
// Upper bound in real time for waits on other threads. A passing test returns as soon as its
// condition holds.
constexpr auto kWait = std::chrono::seconds(10);

CJovTimerSys& Sys() {
    return JovCtx().m_tTimerSys;
}

// Where an item is queued: 0 the root wheel, 1..4 a level wheel, -1 nowhere.
int LevelOf(const TJovTimerItem* item) {
    // The lists are rings closed by their head: a walk ends on returning to the head, and an empty
    // ring ends at once.
    auto holds = [item](const TJovTimerLink& head) {
        for (const TJovTimerLink* l = head.pNext; l != &head; l = l->pNext) {
            if (l == item) {
                return true;
            }
        }
        return false;
    };
    for (const TJovTimerLink& slot : Sys().m_atRoot) {
        if (holds(slot)) {
            return 0;
        }
    }
    for (int level = 0; level < JOV_TIMER_LEVELS; ++level) {
        for (const TJovTimerLink& slot : Sys().m_aatLevel[level]) {
            if (holds(slot)) {
                // The level array counts from 0, while result 0 is taken by the root wheel, hence
                // the shift by one.
                return level + 1;
            }
        }
    }
    return -1;
}

// Timer numbers of the absolute list, in list order.
std::vector<uint16_t> AbsListIds() {
    std::vector<uint16_t> ids;
    const TJovTimerLink& head = Sys().m_tAbsList;
    for (const TJovTimerLink* l = head.pNext; l != &head; l = l->pNext) {
        // The cast is valid because the links in this ring are the base part of timer items. The
        // head is a bare link and is never cast.
        ids.push_back(static_cast<const TJovTimerItem*>(l)->wTimerId);
    }
    return ids;
}

// Calendar time of the absolute timers, set by the tests.
std::atomic<int64_t> g_calendarNow{0};
int64_t FakeCalendarNow() {
    return g_calendarNow.load();
}

// Calendar seconds of a local date and time.
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies on that date, so
    // summer and winter dates both come out as local time.
    t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

// The timer system without its task: the clock stands still unless a test moves it, and the
// wheel turns only when a test runs a round.
class TimerWheelTest : public ::testing::Test {
protected:
    // The pools come first because timer items are taken from them. The clock member already
    // exists by now, so the system starts at kStartMs.
    void SetUp() override {
        JovCtx().CreatePools();
        Sys().SetCalendarSource(&FakeCalendarNow);
        ASSERT_EQ(TimerSysStart(false), 1);
    }
    void TearDown() override {
        // Also runs after tests that have already called TimerSysExit themselves, so a second call
        // must be harmless. It comes before FreePools because it gives back items that are still
        // queued.
        TimerSysExit();
        Sys().SetCalendarSource(nullptr);
        JovCtx().FreePools();
    }

    // Moves the clock to ms and runs rounds until every step up to it has been handled.
    void RunTo(uint64_t ms) {
        clock_.Set(ms);
        // m_qwCurStep is the next step to handle, so the wheel has caught up once it is greater
        // than the target. Time 1300 gives target 13, and the wheel must then stand at 14 or
        // later.
        const uint64_t target = ms / JOV_TIMER_STEP_MS;
        // A round handles up to 513 steps; a wheel that falls behind that pace never catches up.
        const uint64_t behind = target >= Sys().m_qwCurStep ? target - Sys().m_qwCurStep : 0;
        // Limits the loop so that a stuck wheel fails the test instead of hanging it. Being
        // 1080000 steps behind (30 hours) allows 1080000 / 513 + 2 = 2107 rounds.
        uint64_t rounds = behind / JOV_TIMER_MAX_STEPS_PER_ROUND + 2;
        do {
            Sys().RunWheel();
        } while (Sys().m_qwCurStep <= target && --rounds > 0);
        EXPECT_GT(Sys().m_qwCurStep, target) << "the wheel does not reach " << ms << " ms";
    }
    // Expiries tried so far for the missing application: each try fails and is counted.
    static uint32_t Attempts() { return Sys().m_dwReorderNum.load() + Sys().m_dwDroppedNum.load(); }
    static uint32_t ActiveNum() { return Sys().m_dwActiveNum.load(); }

    compat::TestClock clock_{kStartMs};
};

// An expiry is handled at the first step edge at or after it. Set at 1050 for 250 ms it is due at
// 1300 exactly, while set at 1051 it is due at 1301 and has to wait for 1400.
TEST_F(TimerWheelTest, ExpiresInTheFirstRoundThatReachesItsStepNeverEarlier) {
    struct Case {
        uint64_t setAt;  // the round at this time has run when the timer is set
        uint32_t ms;
        uint64_t due;  // first round that tries the expiry
    };
    const Case cases[] = {
        {1000, 250, 1300}, {1049, 250, 1300}, {1050, 250, 1300},
        {1051, 250, 1400}, {1000, 100, 1100}, {1099, 1, 1100},
        {1050, 0, 1100},   {1000, 0, 1100},  // its step has just been handled: the next round takes
                                             // it
    };
    uint64_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set at " << c.setAt << " for " << c.ms << " ms");
        RunTo(base + c.setAt);
        TJovTimerItem* item = SetTimerEx(kNoApp, 1, 9, c.ms, 0);
        ASSERT_NE(item, nullptr);
        // Taken after the timer is set and compared as a difference, because the counters keep
        // running from case to case.
        const uint32_t before = Attempts();
        RunTo(base + c.due - 1);
        EXPECT_EQ(Attempts(), before) << "tried early";
        RunTo(base + c.due);
        EXPECT_EQ(Attempts(), before + 1);
        // The failed timer is queued again, so it must be killed or its retries would add to the
        // next case's count. The result 1 also shows that the same item is still in use.
        EXPECT_EQ(Sys().KillTimer(kNoApp, 1, 9, item), 1);
        // A whole number of steps, so the offsets within a step, such as 1049 and 1051, mean the
        // same in each case.
        base += 10000;
    }
}

TEST_F(TimerWheelTest, KeepsCountingAcrossTheWrapOfTheTick) {
    // The system is restarted after the clock has jumped, so that it begins just before the wrap
    // instead of turning through all the steps from kStartMs.
    TimerSysExit();
    const uint64_t start = (uint64_t{1} << 32) - 1050;
    clock_.Set(start);
    ASSERT_EQ(TimerSysStart(false), 1);
    RunTo(start);
    ASSERT_NE(SetTimerEx(kNoApp, 1, 9, 2500, 0), nullptr);
    // Rounds the expiry up to the next step edge. Start is 4294966246, the expiry 4294968746 and
    // the round 4294968800, which lies beyond 2^32 = 4294967296.
    const uint64_t due = (start + 2500 + 99) / 100 * 100;  // past the wrap of the 32-bit tick
    RunTo(due - 1);
    EXPECT_EQ(Attempts(), 0u);
    RunTo(due);
    EXPECT_EQ(Attempts(), 1u);
}

TEST_F(TimerWheelTest, LongTimersCascadeIntoTheRootWheelAndExpireAtTheirStep) {
    struct Case {
        uint32_t ms;
        int level;  // where the timer is queued when set
    };
    // The first two cases sit on either side of the root wheel's reach. At 1050 the next step is
    // 11: 25500 ms expires in step 266, 255 steps on, and fits, while 25600 ms is 256 steps on and
    // goes one level up.
    const Case cases[] = {
        {25500, 0},
        {25600, 1},
        {30 * 60 * 1000, 2},
        {30 * 3600 * 1000, 3},
    };
    uint64_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ms << " ms");
        const uint64_t setAt = base + 1050;
        RunTo(setAt);
        TJovTimerItem* item = SetTimerEx(kNoApp, 1, 9, c.ms, 0);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(LevelOf(item), c.level);
        const uint64_t due = (setAt + c.ms + 99) / 100 * 100;
        const uint32_t before = Attempts();
        RunTo(due - 1);
        EXPECT_EQ(Attempts(), before) << "tried early";
        // One millisecond before its round the timer must already have come down from its level,
        // since expiries are taken from the root wheel.
        EXPECT_EQ(LevelOf(item), 0) << "not in the root wheel when its step comes";
        RunTo(due);
        EXPECT_EQ(Attempts(), before + 1);
        EXPECT_EQ(Sys().KillTimer(kNoApp, 1, 9, item), 1);
        // The next multiple of 100 s after the expiry, so the clock never moves back and each
        // timer is again set 50 ms into a step. An expiry round at 26600 gives base 100000.
        base = (due / 100000 + 1) * 100000;
    }
}

TEST_F(TimerWheelTest, AnExpiryMovedIntoTheSlotBeingEmptiedWaitsForItsTurn) {
    // Interval 25499: the retry lands exactly 256 steps on, in the root slot being emptied.
    RunTo(1001);
    // The first try is at step 265. The retry is due at 26500 + 25499 + 101 = 52100, step 521,
    // which shares its root slot because 521 - 265 = 256. Emptying the live list would meet the
    // item again in the same pass.
    ASSERT_NE(SetTimerEx(kNoApp, 1, 9, 25499, 0), nullptr);  // expiry 26500
    RunTo(26500);
    EXPECT_EQ(Attempts(), 1u);
    RunTo(52099);
    EXPECT_EQ(Attempts(), 1u) << "tried again 256 steps early";
    RunTo(52100);
    EXPECT_EQ(Attempts(), 2u);
}

// Retries count from the previous expiry, not from the round that tried it. Counting from the
// round would stretch the 351 ms spacing to 400 ms, and the drop would come long after 36400.
TEST_F(TimerWheelTest, AnExpiryThatCannotBePostedIsMovedThenDroppedAfter100Retries) {
    CJovStack& pool = JovCtx().m_tTimerStack;
    RunTo(1000);
    TJovTimerItem* item = SetTimerEx(kNoApp, 1, 9, 250, 0);  // expiry 1250
    ASSERT_NE(item, nullptr);
    RunTo(1300);
    EXPECT_EQ(Sys().m_dwReorderNum.load(), 1u);
    EXPECT_EQ(item->wRetry, 1);
    // Each retry comes interval + 101 ms after the last expiry: 1601, in the round at 1700.
    RunTo(1699);
    EXPECT_EQ(Sys().m_dwReorderNum.load(), 1u);
    RunTo(1700);
    EXPECT_EQ(Sys().m_dwReorderNum.load(), 2u);
    // The 101st failure, at 1250 + 100 * 351 = 36350, drops the timer.
    RunTo(36399);
    EXPECT_EQ(Sys().m_dwReorderNum.load(), 100u);
    EXPECT_EQ(Sys().m_dwDroppedNum.load(), 0u);
    EXPECT_EQ(ActiveNum(), 1u);
    RunTo(36400);
    EXPECT_EQ(Sys().m_dwReorderNum.load(), 100u);
    EXPECT_EQ(Sys().m_dwDroppedNum.load(), 1u);
    EXPECT_EQ(ActiveNum(), 0u);
    // Dropping has to return the item to the pool and take it off the display list as well, not
    // just stop the retries.
    EXPECT_EQ(pool.FreeNum(), pool.TotalNum());
    EXPECT_EQ(Sys().m_dwDisplayNum, 0u);
}

TEST_F(TimerWheelTest, KillStopsOnlyAQueuedItemThatStillCarriesTheTimer) {
    RunTo(1000);
    TJovTimerItem* item = SetTimerEx(kNoApp, 1, 9, 500, 0);
    ASSERT_NE(item, nullptr);
    struct Other {
        uint16_t app, ins, timer;
    };
    // Each entry differs from the queued timer in one number only, so each of the three is shown
    // to be compared.
    for (const Other& o : {Other{kNoApp + 1, 1, 9}, Other{kNoApp, 2, 9}, Other{kNoApp, 1, 10}}) {
        EXPECT_EQ(Sys().KillTimer(o.app, o.ins, o.timer, item), 0);
    }
    EXPECT_EQ(LevelOf(item), 0);
    EXPECT_EQ(Sys().m_dwKilledNum.load(), 0u);

    EXPECT_EQ(Sys().KillTimer(kNoApp, 1, 9, item), 1);
    EXPECT_EQ(Sys().m_dwKilledNum.load(), 1u);
    EXPECT_EQ(ActiveNum(), 0u);
    EXPECT_EQ(LevelOf(item), -1);
    // The caller's pointer outlives the timer, so a second kill with it has to be recognised and
    // refused without changing the counters.
    EXPECT_EQ(Sys().KillTimer(kNoApp, 1, 9, item), 0) << "the item is back in the pool";
    EXPECT_EQ(Sys().m_dwKilledNum.load(), 1u);
    RunTo(3000);
    EXPECT_EQ(Attempts(), 0u);
}

// The list has a fixed limit, but timers beyond it are still set and still run. They are just not
// shown.
TEST_F(TimerWheelTest, TheDisplayListKeepsTheFirst255QueuedTimers) {
    std::vector<TJovTimerItem*> items;
    for (uint16_t i = 0; i < 300; ++i) {
        items.push_back(SetTimerEx(kNoApp, 1, i, 1000u + i, 0));
        ASSERT_NE(items.back(), nullptr);
    }
    EXPECT_EQ(Sys().m_dwDisplayNum, 255u);
    EXPECT_EQ(Sys().m_apDisplay[254], items[254]);
    ASSERT_EQ(Sys().KillTimer(kNoApp, 1, 0, items[0]), 1);
    // The entries close up after a removal, but none of the 45 timers left out moves into the free
    // place. The next timer set takes it, at the end.
    EXPECT_EQ(Sys().m_dwDisplayNum, 254u);
    EXPECT_EQ(Sys().m_apDisplay[0], items[1]);
    TJovTimerItem* late = SetTimerEx(kNoApp, 1, 400, 5000, 0);
    EXPECT_EQ(Sys().m_dwDisplayNum, 255u);
    EXPECT_EQ(Sys().m_apDisplay[254], late);
}

// An absolute timer that cannot be posted stays where it is, with no retry limit and no new time,
// unlike one in the wheel.
TEST_F(TimerWheelTest, AbsoluteTimersQueueByTimeAndStayUntilPosted) {
    g_calendarNow = 1000;
    ASSERT_NE(Sys().SetAbsTimer(kNoApp, 1, 1, 2000, 0), nullptr);
    ASSERT_NE(Sys().SetAbsTimer(kNoApp, 1, 2, 1500, 0), nullptr);
    ASSERT_NE(Sys().SetAbsTimer(kNoApp, 1, 3, 2000, 0), nullptr);
    // Timer 2 is set second but is due first, so it goes to the front. Timer 3 has the same time
    // as timer 1 and goes behind it.
    EXPECT_EQ(AbsListIds(), (std::vector<uint16_t>{2, 1, 3})) << "equal times keep their order";
    EXPECT_EQ(Sys().m_dwDisplayNum, 0u);

    g_calendarNow = 5000;
    Sys().RunAbsTimers();  // nothing can be posted: all stay for the next check
    EXPECT_EQ(AbsListIds(), (std::vector<uint16_t>{2, 1, 3}));
    EXPECT_EQ(ActiveNum(), 3u);

    // Absolute timers are found by their three numbers, not by an item pointer, so the second call
    // simply finds nothing.
    EXPECT_EQ(Sys().KillAbsTimer(kNoApp, 1, 1), 1);
    EXPECT_EQ(Sys().KillAbsTimer(kNoApp, 1, 1), 0);
    EXPECT_EQ(Sys().KillAbsTimer(kNoApp, 2, 3), 0);
    EXPECT_EQ(AbsListIds(), (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(ActiveNum(), 2u);
}

TEST_F(TimerWheelTest, TheTaskTurnsTheWheelAndFreesItOnTheQuitFlag) {
    // SetUp started the system without its task, so it has to be stopped before it can start again
    // with one.
    TimerSysExit();
    ASSERT_EQ(TimerSysStart(true), 1);
    TASKHANDLE task = nullptr;
    JovCtx().m_tTaskList.ForEach([&task](const TJovTaskRec& rec) {
        if (std::strcmp(rec.achName, "TimerTask") == 0) {
            task = rec.hTask;
        }
    });
    ASSERT_NE(task, nullptr) << "not registered as TimerTask";

    // Exactly one try is possible here. Even if the task takes it at 1000, the retry is due at
    // 1000 + 0 + 101 = 1101, and the clock stops at 1100.
    ASSERT_NE(SetTimerEx(kNoApp, 1, 1, 0, 0), nullptr);
    clock_.Set(1100);
    // The deadline uses real time, because the test clock stands still and would never end the
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (Attempts() == 0 && std::chrono::steady_clock::now() < deadline) {
        JovTaskDelay(1);
    }
    EXPECT_EQ(Attempts(), 1u) << "the task does not run the wheel";
    ASSERT_NE(SetTimerEx(kNoApp, 1, 2, 60000, 0), nullptr);
    // Later than any calendar value the tests set, so the task cannot find it due.
    ASSERT_NE(Sys().SetAbsTimer(kNoApp, 1, 3, 4000000000, 0), nullptr);

    JovCtx().m_dwQuit.store(1);
    EXPECT_EQ(JovTaskWait(task, 10000), 1);
    // The flag is shared by the whole context, so it is cleared as soon as the task has ended.
    JovCtx().m_dwQuit.store(0);
    EXPECT_EQ(ActiveNum(), 1u) << "the absolute timer stays in its list";
    CJovStack& pool = JovCtx().m_tTimerStack;
    // The one item missing from the pool is the absolute timer. Both relative ones, the retried
    // and the 60 s one, have been given back.
    EXPECT_EQ(pool.FreeNum(), pool.TotalNum() - 1);
    for (const TJovTimerLink& slot : Sys().m_atRoot) {
        // A head that points to itself marks an empty slot.
        EXPECT_EQ(slot.pNext, &slot);
    }
    TimerSysExit();
    EXPECT_EQ(ActiveNum(), 0u);
}

// The timer system with the log task, whose screen records are kept.
class TimerShowTest : public TimerWheelTest {
protected:
    void SetUp() override {
        TimerWheelTest::SetUp();
        ASSERT_EQ(LogSysInit(), 1);
    }
    void TearDown() override {
        screen_.Release();
        JovCtx().m_tLogSys.Exit();
        // As JovQuit does: the registry's hold on every task it was given ends with a join.
        JovCtx().m_tTaskList.JoinStarted();
        TimerWheelTest::TearDown();
    }
    // Returns only what was printed since the last call. Sync comes first because the text reaches
    // the screen through the log task, after the printing call has returned.
    std::string Printed() {
        EXPECT_TRUE(screen_.Sync());
        std::string text = screen_.Text();
        screen_.Clear();
        return text;
    }

    CScreenCapture screen_;
};

// The arguments follow the order of the printed lines. The blanks before the line breaks belong to
// the expected text.
std::string Stats(int active, int freeItems, int killed, int reordered, int dropped) {
    return "print timer info:\n"
           "---------------------------\n"
           "total active timer " +
           std::to_string(active) + " \ntotal free timer " + std::to_string(freeItems) +
           " \ntotal killed timer " + std::to_string(killed) + " \ntotal " +
           std::to_string(reordered) + " times reorder timer dueto post <timeout> failed \ntotal " +
           std::to_string(dropped) + " timer dropped dueto exceed TTL\n";
}

TEST_F(TimerShowTest, PrintsTheStatisticsAndTheQueuedTimers) {
    JovTimerShow();
    // With no timer queued, the statistics stand alone, without the heading of the list.
    EXPECT_EQ(Printed(), Stats(0, 0, 0, 0, 0));

    RunTo(1000);
    ASSERT_NE(SetTimerEx(kNoApp, 1, 5, 250, 0), nullptr);
    ASSERT_NE(SetTimerEx(kNoApp, 2, 6, 30000, 0), nullptr);
    TJovTimerItem* killed = SetTimerEx(kNoApp, 3, 7, 100, 0);
    ASSERT_EQ(Sys().KillTimer(kNoApp, 3, 7, killed), 1);
    // The clock moves but no round runs. The time left is still measured from the new time: 1250 -
    // 1050 = 200 and 31000 - 1050 = 29950.
    clock_.Set(1050);
    TimerShowAll();
    const std::string list =
        "print relative active timer:\n"
        "-------------------------------------\n";
    // Three items were taken and one was given back by the kill, hence two active, one free and
    // one killed.
    EXPECT_EQ(Printed(), Stats(2, 1, 1, 0, 0) + list +
                             "Timer Item1: target appId=7, instId=1, timerid=5, timeleft=200 "
                             "ticks\n"
                             "Timer Item2: target appId=7, instId=2, timerid=6, timeleft=29950 "
                             "ticks\n");

    // The failed expiry is queued again behind the other timer.
    RunTo(1300);
    JovTimerShow();
    // The retry is due at 1250 + 250 + 101 = 1601, so 301 remain at 1300. The list follows the
    // order of queueing, not of expiry, which puts the retried timer last.
    EXPECT_EQ(Printed(), Stats(2, 1, 1, 1, 0) + list +
                             "Timer Item1: target appId=7, instId=2, timerid=6, timeleft=29700 "
                             "ticks\n"
                             "Timer Item2: target appId=7, instId=1, timerid=5, timeleft=301 "
                             "ticks\n");
}

// ---- Timers of instances, delivered to a running application ----

constexpr uint16_t kApp = 20;
constexpr uint16_t kBlockEvent = 700;  // the handler waits at the gate

struct TGot {
    uint16_t insId;
    uint16_t type;
    uint16_t event;
    uint16_t length;
    uint32_t param;
    bool operator==(const TGot&) const = default;
};

// Lets a failed comparison print the fields instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const TGot& g) {
    return os << "{ins " << g.insId << ", type " << g.type << ", event " << g.event << ", length "
              << g.length << ", param " << g.param << "}";
}

// What the instances received, in order, and a gate that can hold a handler.
class CRecorder {
public:
    void Add(const TGot& got) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_got.push_back(got);
        m_cv.notify_all();
    }
    bool WaitCount(size_t n) {
        std::unique_lock<std::mutex> lock(m_lock);
        // Satisfied by n or more records. It returns false on timeout, so callers assert it before
        // they index into Got().
        return m_cv.wait_for(lock, kWait, [&] { return m_got.size() >= n; });
    }
    std::vector<TGot> Got() {
        std::lock_guard<std::mutex> lock(m_lock);
        // Returns a copy, so the test can look at it while handlers go on adding.
        return m_got;
    }
    void HoldAtGate() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_atGate = true;
        m_cv.notify_all();
        // Waits without a time limit: the handler stays blocked until OpenGate is called.
        m_cv.wait(lock, [&] { return m_gateOpen; });
    }
    bool WaitAtGate() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, kWait, [&] { return m_atGate; });
    }
    void OpenGate() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_gateOpen = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<TGot> m_got;
    bool m_atGate = false;
    bool m_gateOpen = false;
};

// Global because the application template creates the instances, which leaves the tests no place
// to hand them a recorder.
CRecorder g_rec;

class CTimerIns : public CInstance {
public:
    using CInstance::KillAbsTimer;
    using CInstance::KillTimer;
    using CInstance::SetAbsTimer;
    using CInstance::SetTimer;

    void InstanceEntry(CMessage* const msg) override {
        uint32_t param = 0;
        // The parameter is read only from content of exactly four bytes. For other messages it is
        // recorded as 0.
        if (msg->length == sizeof(param) && msg->content != nullptr) {
            std::memcpy(&param, msg->content, sizeof(param));
        }
        // Recorded before the gate, so a blocking message already counts while its handler is
        // held.
        g_rec.Add({GetInsID(), msg->type, msg->event, msg->length, param});
        if (msg->event == kBlockEvent) {
            g_rec.HoldAtGate();
        }
    }
};

using CTimerApp = zTemplate<CTimerIns, 3>;

// Application kApp with three instances, its timers driven by hand as above.
class InstTimerTest : public TimerShowTest {
protected:
    void SetUp() override {
        TimerShowTest::SetUp();
        // Handles the step at 1000 before a test sets a timer, so 250 ms is due at 1250 and tried
        // at 1300 throughout.
        RunTo(kStartMs);
    }
    void TearDown() override {
        // A handler held at the gate could not finish, so the gate is opened before the
        // application is told to quit.
        g_rec.OpenGate();
        app_.QuitApp();
        TimerShowTest::TearDown();
    }
    void Create(uint16_t maxWaiting) {
        ASSERT_EQ(app_.CreateApp("TimerApp", kApp, 100, maxWaiting, 0), 0);
        // Throws away the start messages, so that later calls see only what the test itself
        // caused.
        Printed();  // what the start printed
    }
    // The result is dereferenced unchecked, so the id has to belong to one of the three instances.
    CTimerIns& Ins(uint16_t id) { return *static_cast<CTimerIns*>(app_.InstanceAt(id)); }

    CTimerApp app_;
};

TEST_F(InstTimerTest, AnExpiryReachesItsInstanceWithTheParameterAndEndsTheRecord) {
    Create(64);
    EXPECT_EQ(Ins(2).SetTimer(3, 250, 0xA5A5A5A5u), 0);
    EXPECT_NE(Ins(2).FindInstTimerInfo(3), nullptr);
    RunTo(1299);
    EXPECT_EQ(app_.timerProcessed, 0u);
    RunTo(1300);
    // RunTo returns once the expiry is posted. The handler runs on the application's side, so its
    // record has to be waited for.
    ASSERT_TRUE(g_rec.WaitCount(1));
    EXPECT_EQ(g_rec.Got()[0], (TGot{2, JOV_MSG_TIMEOUT, 3, 4, 0xA5A5A5A5u}));
    EXPECT_EQ(app_.timerProcessed, 1u);
    EXPECT_EQ(Ins(2).FindInstTimerInfo(3), nullptr);
    // Result 1 means there was nothing to stop, the same answer as for a timer that was never set.
    EXPECT_EQ(Ins(2).KillTimer(3), 1) << "kill after the expiry was delivered";
    EXPECT_EQ(ActiveNum(), 0u);
}

TEST_F(InstTimerTest, SettingATimerAgainRestartsIt) {
    Create(64);
    ASSERT_EQ(Ins(1).SetTimer(3, 250, 1), 0);
    ASSERT_EQ(Ins(1).SetTimer(3, 500, 2), 0);
    EXPECT_EQ(Sys().m_dwKilledNum.load(), 1u);
    // The first setting would have been tried at 1300. The second is due at 1500, so nothing may
    // have happened yet.
    RunTo(1400);
    EXPECT_EQ(app_.timerProcessed, 0u);
    RunTo(5000);
    ASSERT_TRUE(g_rec.WaitCount(1));
    EXPECT_EQ(app_.timerProcessed, 1u) << "one expiry only";
    // Parameter 2 shows that the expiry comes from the second setting.
    EXPECT_EQ(g_rec.Got()[0], (TGot{1, JOV_MSG_TIMEOUT, 3, 4, 2}));
}

TEST_F(InstTimerTest, AKilledTimerNeverExpires) {
    Create(64);
    ASSERT_EQ(Ins(1).SetTimer(4, 250, 0), 0);
    EXPECT_EQ(Ins(1).KillTimer(4), 0);
    EXPECT_EQ(Ins(1).KillTimer(4), 1);
    EXPECT_EQ(Ins(1).KillTimer(5), 1) << "never set";
    RunTo(5000);
    EXPECT_EQ(app_.timerProcessed, 0u);
    EXPECT_EQ(ActiveNum(), 0u);
}

TEST_F(InstTimerTest, TimersOfInvalidInstancesAreRefused) {
    Create(64);
    struct Case {
        uint16_t app;
        uint16_t ins;
    };
    // Covers application ids outside the valid range, one with no application behind it, and an
    // instance number that the running application does not have.
    for (const Case& c : {Case{0, 1}, Case{513, 1}, Case{kApp + 1, 1}, Case{kApp, 0xFFFB}}) {
        CTimerIns ins;
        ins.m_wAppId = c.app;
        ins.m_wInsId = c.ins;
        EXPECT_EQ(ins.SetTimer(1, 100, 0), 1u) << c.app << "/" << c.ins;
    }
    // A refusal must not leave an item behind.
    EXPECT_EQ(ActiveNum(), 0u);
}

TEST_F(InstTimerTest, AFullMailboxMovesTheExpiryIntervalPlus101MsLater) {
    Create(1);
    // One message held in its handler and one waiting: the expiry does not fit.
    ASSERT_EQ(JovPost(MAKEIID(kApp, 1), kBlockEvent, nullptr, 0, 0, 0, 0, 2000), JOV_POST_OK);
    // The first message has to be out of the mailbox and in its handler before the second is
    // posted, so that the second fills the only waiting place.
    ASSERT_TRUE(g_rec.WaitAtGate());
    ASSERT_EQ(JovPost(MAKEIID(kApp, 1), 1, nullptr, 0, 0, 0, 0, 2000), JOV_POST_OK);
    ASSERT_EQ(Ins(2).SetTimer(3, 250, 7), 0);  // expiry 1250
    RunTo(1300);
    EXPECT_EQ(Sys().m_dwReorderNum.load(), 1u);
    // The try is counted although its post failed, which is why the count is still 1 just before
    // the retry.
    EXPECT_EQ(app_.timerProcessed, 1u);
    EXPECT_NE(Ins(2).FindInstTimerInfo(3), nullptr);

    g_rec.OpenGate();
    // Both held messages must be consumed before the retry, or the mailbox could still be full.
    // They are records 0 and 1, which makes the expiry record 2.
    ASSERT_TRUE(g_rec.WaitCount(2));
    RunTo(1699);  // next expiry 1250 + 250 + 101 = 1601
    EXPECT_EQ(app_.timerProcessed, 1u);
    RunTo(1700);
    ASSERT_TRUE(g_rec.WaitCount(3));
    EXPECT_EQ(g_rec.Got()[2], (TGot{2, JOV_MSG_TIMEOUT, 3, 4, 7}));
    EXPECT_EQ(Ins(2).FindInstTimerInfo(3), nullptr);
}

// One timer lies beyond the root wheel's reach, one is in the root wheel and one is in the
// absolute list, so quitting has to clear all three places.
TEST_F(InstTimerTest, EndingTheApplicationStopsItsInstancesTimers) {
    Create(64);
    g_calendarNow = 1000;
    ASSERT_EQ(Ins(1).SetTimer(1, 60000, 0), 0);
    ASSERT_EQ(Ins(2).SetTimer(2, 250, 0), 0);
    ASSERT_EQ(Ins(3).SetAbsTimer(3, 2037, 1, 1, 0, 0, 0, 0), 0);
    ASSERT_EQ(ActiveNum(), 3u);
    app_.QuitApp();
    EXPECT_EQ(ActiveNum(), 0u);
    EXPECT_EQ(Sys().m_dwKilledNum.load(), 3u);
    EXPECT_TRUE(AbsListIds().empty());
    RunTo(5000);
    // A timer left behind would fail to post to the ended application and show up here.
    EXPECT_EQ(Attempts(), 0u);
}

TEST_F(InstTimerTest, AbsoluteTimesAreCheckedAndCarriedByTheCalendar) {
    Create(64);
    g_calendarNow = LocalSeconds(2030, 6, 1, 12, 0, 0);
    struct Case {
        uint16_t year;
        uint8_t month, day, hour, minute, second;
        uint32_t result;
    };
    // Fields out of range are refused with 1, and so is a time equal to now. One second ahead is
    // enough to be accepted.
    const Case cases[] = {
        {2031, 13, 1, 0, 0, 0, 1},    {2031, 1, 32, 0, 0, 0, 1}, {2031, 1, 1, 24, 0, 0, 1},
        {2031, 1, 1, 0, 60, 0, 1},    {2031, 1, 1, 0, 0, 60, 1}, {2030, 6, 1, 12, 0, 0, 1},
        {2030, 5, 31, 23, 59, 59, 1}, {2030, 6, 1, 12, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // The casts make the one-byte fields print as numbers instead of characters.
        EXPECT_EQ(Ins(1).SetAbsTimer(1, c.year, c.month, c.day, c.hour, c.minute, c.second, 0),
                  c.result)
            << c.year << "-" << int{c.month} << "-" << int{c.day} << " " << int{c.hour} << ":"
            << int{c.minute} << ":" << int{c.second};
    }
    EXPECT_EQ(ActiveNum(), 1u);

    // 31 June is 1 July.
    ASSERT_EQ(Ins(2).SetAbsTimer(2, 2030, 6, 31, 8, 0, 0, 0), 0);
    const TJovTimerItem* item = Ins(2).FindInstTimerInfo(2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->qwAbsTime, LocalSeconds(2030, 7, 1, 8, 0, 0));
    EXPECT_EQ(AbsListIds(), (std::vector<uint16_t>{1, 2}));
}

TEST_F(InstTimerTest, AnAbsoluteTimerIsPostedOnceItsTimeHasCome) {
    Create(64);
    const int64_t at = LocalSeconds(2030, 6, 1, 12, 0, 0);
    g_calendarNow = at - 3600;
    ASSERT_EQ(Ins(3).SetAbsTimer(5, 2030, 6, 1, 12, 0, 0, 0x1234), 0);
    // Has the same time as timer 5, so if the kill did not take it out of the list, it would be
    // posted in the same check.
    ASSERT_EQ(Ins(3).SetAbsTimer(6, 2030, 6, 1, 12, 0, 0, 0), 0);
    EXPECT_EQ(Ins(3).KillAbsTimer(6), 0);
    EXPECT_EQ(Ins(3).KillAbsTimer(6), 1);
    EXPECT_EQ(Ins(3).FindInstTimerInfo(6), nullptr);

    g_calendarNow = at - 1;
    Sys().RunAbsTimers();
    // One second early nothing has been posted. The next check, at the exact second, does post, so
    // the time itself counts as reached.
    EXPECT_EQ(app_.msgIncome, 0u);
    g_calendarNow = at;
    Sys().RunAbsTimers();
    ASSERT_TRUE(g_rec.WaitCount(1));
    EXPECT_EQ(g_rec.Got()[0], (TGot{3, JOV_MSG_TIMEOUT, 5, 4, 0x1234}));
    EXPECT_EQ(app_.timerProcessed, 0u) << "absolute expiries are not counted";
    EXPECT_EQ(Ins(3).FindInstTimerInfo(5), nullptr);
    EXPECT_EQ(Ins(3).KillAbsTimer(5), 1);
    EXPECT_EQ(ActiveNum(), 0u);
}

// The second SetTimer replaces a running timer, yet the trace shows only its set line. The kill
// line comes from the explicit KillTimer call.
TEST_F(InstTimerTest, TimerOperationsAreTracedWhenTheApplicationAsks) {
    Create(64);
    g_calendarNow = 1000;
    ASSERT_EQ(Ins(1).SetTimer(3, 1000, 0), 0);
    EXPECT_EQ(Printed(), "") << "traces are off";
    app_.TrcFlagSet(app_.FileTrcFlag(), JOV_TRC_TIMER);
    ASSERT_EQ(Ins(1).SetTimer(3, 1000, 0), 0);
    ASSERT_EQ(Ins(1).KillTimer(3), 0);
    ASSERT_EQ(Ins(2).SetAbsTimer(4, 2037, 1, 1, 0, 0, 0, 0), 0);
    ASSERT_EQ(Ins(2).KillAbsTimer(4), 0);
    EXPECT_EQ(Printed(),
              "app 20, ins 1 set timer 3\n"
              "app 20, ins 1 kill timer 3\n"
              "app 20, ins 2 set AbsTimer 4\n"
              "app 20, ins 2 del AbsTimer 4\n");
}

}  // namespace
