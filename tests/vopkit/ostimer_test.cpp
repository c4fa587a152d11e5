#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compat/clock.h"
#include "compat/unique_fd.h"
#include "core/os/osshell.h"
#include "core/os/ostimer.h"
#include "support/proc_counts.h"
#include "vopkit/osapi.h"

namespace {

constexpr auto kWait = std::chrono::seconds(10);
constexpr uint32_t kPoolSize = 100;
constexpr uint32_t kHourMs = 3600u * 1000u;

// What the timer callbacks did: their tags in firing order and the thread each ran on.
class FireLog {
public:
    void Add(int tag) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tags.push_back(tag);
        m_threads.push_back(OsApi_TaskSelfID());
        m_cv.notify_all();
    }
    bool WaitCount(size_t n) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, kWait, [&] { return m_tags.size() >= n; });
    }
    std::vector<int> Tags() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_tags;
    }
    std::vector<uint32_t> Threads() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_threads;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_tags.clear();
        m_threads.clear();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<int> m_tags;
    std::vector<uint32_t> m_threads;
};

FireLog* g_log = nullptr;

// The user value of a recording timer is its tag.
void* Tag(int tag) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(tag));
}

int Record(TTimerNode*, void* user) {
    g_log->Add(static_cast<int>(reinterpret_cast<intptr_t>(user)));
    return 0;
}

// A running service of 100 nodes on an injected clock. The clock is installed before the
// service starts, so the service clock never sees the real tick.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsTimerSetPauses(0, 0);
        g_log = &m_log;
        Start(1000);
    }
    void TearDown() override {
        OsApi_TimerEnd();
        g_log = nullptr;
        OsTimerSetPauses(kTimerStartPauseMs, kTimerEndPauseMs);
    }

    // (Re)starts the service with the tick at startTick. The first node taken marks cycles.
    void Start(uint64_t startTick) {
        m_clock.Set(startTick);
        ASSERT_EQ(OsApi_TimerInit(kPoolSize), OSAPI_OK);
        ASSERT_EQ(OsApi_TimerNew(&m_marker), OSAPI_OK);
    }
    void Restart(uint64_t startTick) {
        OsApi_TimerEnd();
        Start(startTick);
    }

    TTimerNode* New() {
        TTimerNode* node = nullptr;
        EXPECT_EQ(OsApi_TimerNew(&node), OSAPI_OK);
        return node;
    }

    // Lets the timer thread run a cycle at the clock's present value and returns once it has
    // fired every timer due: a 0 ms marker set now is due after all of them.
    void Cycle() {
        uint32_t target;
        {
            std::lock_guard<std::mutex> lock(m_markerLock);
            target = ++m_markersSet;
        }
        ASSERT_EQ(OsApi_TimerSet(m_marker, 0, &MarkerFired, this), OSAPI_OK);
        std::unique_lock<std::mutex> lock(m_markerLock);
        ASSERT_TRUE(m_markerCv.wait_for(lock, kWait, [&] { return m_markersFired >= target; }));
    }

    // The node's state, read with the list lock taken once so that the timer thread is waiting.
    static uint32_t State(TTimerNode* node) {
        EXPECT_EQ(OsApi_TimerInfo(node, nullptr, nullptr, nullptr), OSAPI_OK);
        return node->state;
    }

    // Sets a one-hour timer and runs a cycle, so that the timer thread sleeps for an hour unless
    // something wakes it.
    void ParkThread() {
        ASSERT_EQ(OsApi_TimerSet(New(), kHourMs, nullptr, nullptr), OSAPI_OK);
        Cycle();
    }

    compat::TestClock m_clock{1000};
    FireLog m_log;
    TTimerNode* m_marker = nullptr;

private:
    static int MarkerFired(TTimerNode*, void* user) {
        auto* self = static_cast<TimerTest*>(user);
        std::lock_guard<std::mutex> lock(self->m_markerLock);
        ++self->m_markersFired;
        self->m_markerCv.notify_all();
        return 0;
    }

    std::mutex m_markerLock;
    std::condition_variable m_markerCv;
    uint32_t m_markersSet = 0;
    uint32_t m_markersFired = 0;
};

TEST_F(TimerTest, DueTimersFireByExpiryAndEqualExpiriesInSetOrder) {
    const struct {
        uint32_t ms;
        int tag;
    } timers[] = {{100, 1}, {50, 2}, {100, 3}, {100, 4}, {101, 5}};
    for (const auto& t : timers) {
        ASSERT_EQ(OsApi_TimerSet(New(), t.ms, &Record, Tag(t.tag)), OSAPI_OK);
    }
    m_clock.Advance(99);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{2}));
    m_clock.Advance(1);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{2, 1, 3, 4}));
    m_clock.Advance(1);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{2, 1, 3, 4, 5}));
}

TEST_F(TimerTest, SettingARunningTimerAgainMovesItAndItFiresOnce) {
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerSet(node, 100, &Record, Tag(1)), OSAPI_OK);
    m_clock.Advance(50);
    ASSERT_EQ(OsApi_TimerSet(node, 100, &Record, Tag(2)), OSAPI_OK);
    m_clock.Advance(50);
    Cycle();
    EXPECT_TRUE(m_log.Tags().empty()) << "the first expiry no longer counts";
    EXPECT_EQ(State(node), kTimerRunning);
    m_clock.Advance(50);
    Cycle();
    m_clock.Advance(1000);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{2}));

    uint32_t interval = 0;
    OS_TIMER_FUNC func = nullptr;
    void* user = nullptr;
    ASSERT_EQ(OsApi_TimerInfo(node, &interval, &func, &user), OSAPI_OK);
    EXPECT_EQ(interval, 100u);
    EXPECT_EQ(func, &Record);
    EXPECT_EQ(user, Tag(2));
}

TEST_F(TimerTest, FiredNodeIsTakenStopChangesNothingAndItCanBeSetAgain) {
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerSet(node, 10, &Record, Tag(1)), OSAPI_OK);
    m_clock.Advance(10);
    Cycle();
    ASSERT_EQ(m_log.Tags(), (std::vector<int>{1}));
    EXPECT_EQ(State(node), kTimerTaken);

    EXPECT_EQ(OsApi_TimerStop(node), OSAPI_OK);
    EXPECT_EQ(State(node), kTimerTaken);

    ASSERT_EQ(OsApi_TimerSet(node, 20, &Record, Tag(2)), OSAPI_OK);
    m_clock.Advance(20);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{1, 2}));
}

TEST_F(TimerTest, StoppedTimerDoesNotFire) {
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerSet(node, 10, &Record, Tag(1)), OSAPI_OK);
    EXPECT_EQ(OsApi_TimerStop(node), OSAPI_OK);
    EXPECT_EQ(State(node), kTimerTaken);
    m_clock.Advance(10);
    Cycle();
    EXPECT_TRUE(m_log.Tags().empty());
}

// The thread sleeps for an hour; only the set's own wake can make the 0 ms timer fire.
TEST_F(TimerTest, ZeroMsTimerFiresInTheCycleItsSetCausesOnTheTimerThread) {
    ParkThread();
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerSet(node, 0, &Record, Tag(7)), OSAPI_OK);
    ASSERT_TRUE(m_log.WaitCount(1));
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{7}));
    EXPECT_NE(m_log.Threads()[0], OsApi_TaskSelfID());
    EXPECT_EQ(State(node), kTimerTaken);
}

TEST_F(TimerTest, RunCountWakesTheThreadAndCountsCycles) {
    ParkThread();
    const uint32_t before = OsApi_TimerRunCount();
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    uint32_t now = before;
    while (now == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        now = OsApi_TimerRunCount();
    }
    EXPECT_GT(now, before);
}

// Callbacks run on the timer thread with the list lock held; their own timer calls must not
// wait for that lock.
struct Chain {
    TTimerNode* next;
    TTimerNode* stopped;
};

int SetNextAndStopOther(TTimerNode*, void* user) {
    auto* chain = static_cast<Chain*>(user);
    g_log->Add(1);
    OsApi_TimerSet(chain->next, 0, &Record, Tag(2));
    OsApi_TimerStop(chain->stopped);
    return 0;
}

TEST_F(TimerTest, CallbackMaySetAndStopTimers) {
    Chain chain{New(), New()};
    ASSERT_EQ(OsApi_TimerSet(chain.stopped, 20, &Record, Tag(3)), OSAPI_OK);
    ASSERT_EQ(OsApi_TimerSet(New(), 10, &SetNextAndStopOther, &chain), OSAPI_OK);
    m_clock.Advance(10);
    Cycle();
    ASSERT_TRUE(m_log.WaitCount(2)) << "the callback's set did not fire";
    m_clock.Advance(10);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{1, 2}));
    EXPECT_EQ(State(chain.stopped), kTimerTaken);
}

TEST_F(TimerTest, PoolRunsOutAndDeletedNodesReturnToTheEndOfTheFreeList) {
    std::vector<TTimerNode*> nodes{m_marker};
    for (uint32_t i = 1; i < kPoolSize; ++i) {
        nodes.push_back(New());
    }
    TTimerNode* extra = nullptr;
    EXPECT_EQ(OsApi_TimerNew(&extra), OSAPI_ERR_NO_TIMER);

    ASSERT_EQ(OsApi_TimerDelete(nodes[10]), OSAPI_OK);
    ASSERT_EQ(OsApi_TimerDelete(nodes[5]), OSAPI_OK);
    EXPECT_EQ(New(), nodes[10]);
    EXPECT_EQ(New(), nodes[5]);
    EXPECT_EQ(OsApi_TimerNew(&extra), OSAPI_ERR_NO_TIMER);
}

TEST_F(TimerTest, NewNodeIsCleared) {
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerSet(node, 10, &Record, Tag(1)), OSAPI_OK);
    ASSERT_EQ(OsApi_TimerDelete(node), OSAPI_OK);
    // Take nodes until the deleted one comes back from the end of the free list.
    TTimerNode* again = nullptr;
    for (uint32_t i = 0; i < kPoolSize && again != node; ++i) {
        again = New();
    }
    ASSERT_EQ(again, node);
    uint32_t interval = 1;
    OS_TIMER_FUNC func = &Record;
    void* user = Tag(1);
    ASSERT_EQ(OsApi_TimerInfo(node, &interval, &func, &user), OSAPI_OK);
    EXPECT_EQ(interval, 0u);
    EXPECT_EQ(func, nullptr);
    EXPECT_EQ(user, nullptr);
    EXPECT_EQ(State(node), kTimerTaken);
}

// The node operations, each called with the same node.
struct NodeOp {
    const char* name;
    std::function<uint16_t(TTimerNode*)> call;
};

const NodeOp kNodeOps[] = {
    {"set", [](TTimerNode* n) { return OsApi_TimerSet(n, 10, &Record, nullptr); }},
    {"stop", [](TTimerNode* n) { return OsApi_TimerStop(n); }},
    {"delete", [](TTimerNode* n) { return OsApi_TimerDelete(n); }},
    {"info", [](TTimerNode* n) { return OsApi_TimerInfo(n, nullptr, nullptr, nullptr); }},
};

uint16_t Call(const char* op, TTimerNode* node) {
    for (const NodeOp& o : kNodeOps) {
        if (std::string_view(o.name) == op) {
            return o.call(node);
        }
    }
    ADD_FAILURE() << "no operation " << op;
    return 0;
}

TEST_F(TimerTest, FreeNodeCanBeNeitherSetNorStoppedNorDeletedAgain) {
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerDelete(node), OSAPI_OK);
    const struct {
        const char* op;
        uint16_t result;
    } cases[] = {{"delete", OSAPI_ERR_TIMER_IDLE},
                 {"set", OSAPI_ERR_TIMER_STATE},
                 {"stop", OSAPI_ERR_TIMER_STATE},
                 {"info", OSAPI_OK}};
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.op, node), c.result) << c.op;
        EXPECT_EQ(State(node), kTimerFree) << c.op;
    }
}

TEST_F(TimerTest, OnlyNodesOfThePoolAreAccepted) {
    // The first node taken is the first of the pool, so the pool ends 100 nodes later.
    TTimerNode* first = m_marker;
    TTimerNode copy = *New();
    // A node whose user value looks like a check value, so that a pointer to that field would
    // pass a check of the value alone.
    TTimerNode* inner = New();
    ASSERT_EQ(OsApi_TimerSet(inner, kHourMs, nullptr,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(kTimerCheck))),
              OSAPI_OK);
    const struct {
        const char* what;
        TTimerNode* node;
        uint16_t result;
    } cases[] = {
        {"null", nullptr, OSAPI_ERR_NULL},
        {"inside a node", reinterpret_cast<TTimerNode*>(&inner->user), OSAPI_ERR_BAD_TIMER},
        {"just past the pool", first + kPoolSize, OSAPI_ERR_BAD_TIMER},
        {"just before the pool",
         reinterpret_cast<TTimerNode*>(reinterpret_cast<uintptr_t>(first) - sizeof(TTimerNode)),
         OSAPI_ERR_BAD_TIMER},
        {"a copy of a node", &copy, OSAPI_ERR_BAD_TIMER},
    };
    for (const auto& c : cases) {
        for (const NodeOp& op : kNodeOps) {
            EXPECT_EQ(op.call(c.node), c.result) << c.what << ", " << op.name;
        }
    }
    EXPECT_EQ(OsApi_TimerNew(nullptr), OSAPI_ERR_NULL);
}

TEST_F(TimerTest, LongIntervalsFollowTheTick) {
    const struct {
        const char* what;
        uint64_t startTick;
        uint32_t ms;
    } cases[] = {
        {"two hours", 1000, 2 * kHourMs},
        {"across the wrap of the 32-bit tick", 0xFFFFFFF0u, 40},
        {"the longest interval", 5000, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart(c.startTick);
        ASSERT_EQ(OsApi_TimerSet(New(), c.ms, &Record, Tag(1)), OSAPI_OK);
        m_clock.Advance(c.ms - 1);
        Cycle();
        EXPECT_TRUE(m_log.Tags().empty());
        m_clock.Advance(1);
        Cycle();
        EXPECT_EQ(m_log.Tags().size(), 1u);
        m_log.Clear();
    }
}

TEST_F(TimerTest, InitWhileRunningChangesNothing) {
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerSet(node, 100, &Record, Tag(1)), OSAPI_OK);
    EXPECT_EQ(OsApi_TimerInit(5), OSAPI_OK);
    EXPECT_EQ(State(node), kTimerRunning);
    m_clock.Advance(100);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{1}));
    uint32_t free = 0;
    TTimerNode* other = nullptr;
    while (OsApi_TimerNew(&other) == OSAPI_OK) {
        ++free;
    }
    EXPECT_EQ(free, kPoolSize - 2);
}

TEST_F(TimerTest, EndedServiceRefusesCallsAndStartsAgain) {
    TTimerNode* node = New();
    ASSERT_EQ(OsApi_TimerSet(node, 10, &Record, Tag(1)), OSAPI_OK);
    EXPECT_EQ(OsApi_TimerEnd(), OSAPI_OK);

    for (const NodeOp& op : kNodeOps) {
        EXPECT_EQ(op.call(node), OSAPI_ERR_NOT_INIT) << op.name;
        EXPECT_EQ(op.call(nullptr), OSAPI_ERR_NULL) << op.name;
    }
    TTimerNode* other = nullptr;
    EXPECT_EQ(OsApi_TimerNew(&other), OSAPI_ERR_NOT_INIT);
    EXPECT_EQ(OsApi_TimerNew(nullptr), OSAPI_ERR_NULL);
    EXPECT_EQ(OsApi_TimerEnd(), OSAPI_OK) << "a second end is harmless";

    Start(m_clock.Now());
    ASSERT_EQ(OsApi_TimerSet(New(), 10, &Record, Tag(2)), OSAPI_OK);
    m_clock.Advance(10);
    Cycle();
    EXPECT_EQ(m_log.Tags(), (std::vector<int>{2})) << "the old service's timer is gone";
}

// Waits until the count comes back to what it was; a thread may linger briefly after its join.
bool CountReturnsTo(const char* dir, size_t expected) {
    using testsupport::CountEntries;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (CountEntries(dir) != expected) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(TimerService, ManyStartsAndEndsLeaveNoThreadsOrDescriptors) {
    OsTimerSetPauses(0, 0);
    const size_t threads = testsupport::Threads();
    const size_t fds = testsupport::OpenDescriptors();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(OsApi_TimerInit(kPoolSize), OSAPI_OK) << "start " << i;
        TTimerNode* node = nullptr;
        ASSERT_EQ(OsApi_TimerNew(&node), OSAPI_OK);
        ASSERT_EQ(OsApi_TimerSet(node, 0, nullptr, nullptr), OSAPI_OK);
        ASSERT_EQ(OsApi_TimerEnd(), OSAPI_OK);
    }
    EXPECT_TRUE(CountReturnsTo("/proc/self/task", threads));
    EXPECT_TRUE(CountReturnsTo("/proc/self/fd", fds));
    OsTimerSetPauses(kTimerStartPauseMs, kTimerEndPauseMs);
}

// A telnet client of the debug shell on loopback, to see what the service prints.
class ShellClient {
public:
    ShellClient() {
        if (telnetInit(0, 0) != OSAPI_OK) {
            return;
        }
        m_shell = true;
        m_fd.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(OsShellPort());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!m_fd || connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            return;
        }
        // The banner ends with the prompt; output sent before the client was taken is lost.
        m_ready = ReadUntil("->").has_value();
    }
    ~ShellClient() {
        m_fd.Reset();  // the client goes before the shell
        if (m_shell) {
            telnetEnd();
        }
    }
    ShellClient(const ShellClient&) = delete;
    ShellClient& operator=(const ShellClient&) = delete;

    bool Ready() const { return m_ready; }

    // What arrived up to and including the first tail; nothing when it does not come in time.
    std::optional<std::string> ReadUntil(std::string_view tail) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        for (;;) {
            const size_t at = m_pending.find(tail);
            if (at != std::string::npos) {
                std::string text = m_pending.substr(0, at + tail.size());
                m_pending.erase(0, at + tail.size());
                return text;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{m_fd.Get(), POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return std::nullopt;
            }
            char buf[1024];
            const ssize_t n = recv(m_fd.Get(), buf, sizeof(buf), 0);
            if (n <= 0) {
                return std::nullopt;
            }
            m_pending.append(buf, static_cast<size_t>(n));
        }
    }

private:
    bool m_shell = false;
    bool m_ready = false;
    compat::UniqueFd m_fd;
    std::string m_pending;
};

class TimerPrintTest : public TimerTest {
protected:
    void SetUp() override {
        TimerTest::SetUp();
        ASSERT_TRUE(m_shell.Ready());
    }
    ShellClient m_shell;
};

constexpr char kListHead[] =
    "\r\nThe Timers list is listed as below:\r\n"
    "\r\nTimer Handle         Timer Interval\r\n";

TEST_F(TimerPrintTest, StatusListingWithoutRunningTimers) {
    OsApi_PrintTimerStatus();
    EXPECT_EQ(m_shell.ReadUntil("is 0\r\n"),
              std::string(kListHead) + "\r\nThe total timers in running is 0\r\n");
}

TEST_F(TimerPrintTest, StatusListingShowsRunningTimersInExpiryOrder) {
    TTimerNode* later = New();
    TTimerNode* sooner = New();
    ASSERT_EQ(OsApi_TimerSet(later, 300, nullptr, nullptr), OSAPI_OK);
    ASSERT_EQ(OsApi_TimerSet(sooner, 200, nullptr, nullptr), OSAPI_OK);
    ASSERT_EQ(OsApi_TimerSet(New(), 100, nullptr, nullptr), OSAPI_OK);
    m_clock.Advance(100);
    Cycle();  // the 100 ms timer and the marker have fired

    OsApi_PrintTimerStatus();
    char lines[128];
    std::snprintf(lines, sizeof(lines),
                  "0x%6" PRIxPTR "            200\r\n0x%6" PRIxPTR "            300\r\n",
                  reinterpret_cast<uintptr_t>(sooner), reinterpret_cast<uintptr_t>(later));
    EXPECT_EQ(m_shell.ReadUntil("is 2\r\n"),
              std::string(kListHead) + lines + "\r\nThe total timers in running is 2\r\n");
}

TEST_F(TimerPrintTest, NothingIsListedWhenTheServiceIsNotStarted) {
    OsApi_TimerEnd();
    EXPECT_EQ(m_shell.ReadUntil("\r\n"), "call jov small timer end func\r\n");
    OsApi_PrintTimerStatus();
    OsApi_TelePrint("end\n");
    EXPECT_EQ(m_shell.ReadUntil("end\r\n"), "end\r\n");
}

// Outside a callback the thread's progress moves on its own; the last set's progress is final
// and no callback is named. Inside a callback both are known.
TEST_F(TimerPrintTest, StateAfterASetAndInsideACallback) {
    ASSERT_EQ(OsApi_TimerSet(New(), 5, nullptr, nullptr), OSAPI_OK);
    ostimerstate();
    const std::optional<std::string> idle = m_shell.ReadUntil("timer func:0\r\n");
    ASSERT_TRUE(idle.has_value());
    EXPECT_TRUE(std::regex_match(
        *idle, std::regex("timer proc state:[0-9]+\r\ntiemr api state:17\r\ntimer func:0\r\n")))
        << *idle;

    const OS_TIMER_FUNC printer = [](TTimerNode*, void*) {
        ostimerstate();
        return 0;
    };
    ASSERT_EQ(OsApi_TimerSet(New(), 10, printer, nullptr), OSAPI_OK);
    m_clock.Advance(10);
    Cycle();
    const std::string func = std::to_string(
        static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(printer))));
    const std::optional<std::string> inside = m_shell.ReadUntil("timer func:" + func + "\r\n");
    ASSERT_TRUE(inside.has_value());
    // The api state is the test thread's, in the marker's set: when the callback runs, that set
    // may be waiting for the list lock (14; the thread may have woken before it, by itself or
    // for a wake still pending), releasing it (16) or done (17).
    EXPECT_TRUE(
        std::regex_match(*inside, std::regex("timer proc state:71\r\ntiemr api state:1[467]\r\n"
                                             "timer func:-?[0-9]+\r\n")))
        << *inside;
}

}  // namespace
