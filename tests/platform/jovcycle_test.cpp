// Starting and stopping the platform library again and again leaves nothing behind, and the
// applications created in between end with it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/proc_counts.h"
#include "support/wait_for.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovtaskobj.h"

namespace {

using testsupport::CountEntries;

std::atomic<int> g_received{0};
std::atomic<int> g_exited{0};

class CCountInst : public CInstance {
public:
    void InstanceEntry(CMessage* const) override { ++g_received; }
    void InstanceExit() override { ++g_exited; }
};

zTemplate<CCountInst, 2> g_app;

using testsupport::SettledThreads;

using testsupport::WaitFor;

// An instance whose goodbye waits until the test lets it go, then says it has finished.
class CSlowExitInst : public CInstance {
public:
    void InstanceEntry(CMessage* const) override {}
    void InstanceExit() override {
        if (GetInsID() != 1) {
            return;
        }
        std::unique_lock<std::mutex> lock(s_lock);
        s_entered = true;
        s_cv.notify_all();
        s_cv.wait_for(lock, std::chrono::seconds(10), [] { return s_release; });
        s_finished = true;
    }
    static inline std::mutex s_lock;
    static inline std::condition_variable s_cv;
    static inline bool s_entered = false;
    static inline bool s_release = false;
    static inline std::atomic<bool> s_finished{false};
};

TEST(JovCycles, HundredStartsAndStopsLeaveNoThreadsOrDescriptors) {
    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    JovQuit();
    const size_t threads = SettledThreads(0);
    const size_t fds = CountEntries("/proc/self/fd");

    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1) << "cycle " << i;
        EXPECT_EQ(IsJovInitd(), 1);
        ASSERT_EQ(g_app.CreateApp("cycleApp", 40, 100, 64, 0), 0u);
        EXPECT_EQ(JovPost(MAKEIID(40, 1), 1000, nullptr, 0, 0, 0, 0, 2000), JOV_POST_OK);
        JovQuit();
        EXPECT_EQ(IsJovInitd(), 0);
        EXPECT_EQ(JovCtx().FindApp(40), nullptr) << "the application ended with the library";
    }

    EXPECT_EQ(SettledThreads(threads), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    EXPECT_EQ(g_exited.load(), 100 * 3) << "daemon and both instances said goodbye each time";
    EXPECT_LE(g_received.load(), 100);
}

// An application's task takes JOV_QUIT, leaves the task registry and is still ending (its
// InstanceExit is held) when the registry is empty: the stop returns only once it has ended,
// so nothing it still uses is freed under it.
TEST(JovCycles, StopWaitsForAnApplicationThatIsStillEndingItself) {
    static zTemplate<CSlowExitInst, 1> app;
    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    ASSERT_EQ(app.CreateApp("slowExit", 41, 100, 64, 0), 0u);
    TASKHANDLE task = app.m_hTask;
    JovTaskOf(task)->AddRef();

    std::atomic<bool> exitDoneAtReturn{false};
    std::thread quit([&] {
        JovQuit();
        exitDoneAtReturn = CSlowExitInst::s_finished.load();
    });
    {
        std::unique_lock<std::mutex> lock(CSlowExitInst::s_lock);
        ASSERT_TRUE(CSlowExitInst::s_cv.wait_for(lock, std::chrono::seconds(10),
                                                 [] { return CSlowExitInst::s_entered; }));
    }
    EXPECT_TRUE(WaitFor([] { return JovCtx().m_tTaskList.Count() == 0; }));
    {
        std::lock_guard<std::mutex> lock(CSlowExitInst::s_lock);
        CSlowExitInst::s_release = true;
        CSlowExitInst::s_cv.notify_all();
    }
    quit.join();
    EXPECT_TRUE(exitDoneAtReturn.load());
    EXPECT_EQ(JovTaskHandleVerify(task), 0) << "the task has ended when the stop returns";
    JovTaskHandleClose(task);
}

// The start and the stop print on standard output; a reader of it that has gone away makes
// those lines fail and raises no SIGPIPE in the process.
TEST(JovCycles, StartAndStopWithTheOutputsReaderGone) {
    static std::atomic<int> delivered{0};
    struct sigaction count {};
    struct sigaction saved {};
    count.sa_handler = [](int) { ++delivered; };
    sigemptyset(&count.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &count, &saved), 0);
    std::fflush(stdout);
    const int keptStdout = dup(1);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    ASSERT_EQ(dup2(out[1], 1), 1);
    close(out[1]);
    close(out[0]);

    const BOOL started = JovInit(0, 0, nullptr, 512, 1024);
    JovQuit();

    std::fflush(stdout);
    dup2(keptStdout, 1);
    close(keptStdout);
    sigaction(SIGPIPE, &saved, nullptr);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(delivered.load(), 0);
}

TEST(JovCycles, SecondStartFailsAndStopWithoutStartDoesNothing) {
    JovQuit();
    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    EXPECT_EQ(JovInit(0, 0, nullptr, 512, 1024), 0);
    EXPECT_EQ(IsJovInitd(), 1);
    JovQuit();
    EXPECT_EQ(IsJovInitd(), 0);
}

TEST(JovCycles, RefusedArgumentsStartNothing) {
    struct Case {
        uint32_t nodes;
        uint32_t dispatch;
        size_t moduleLen;
        int result;
    };
    const Case cases[] = {
        {0, 1024, 0, 0},     {10241, 1024, 0, 0}, {512, 0, 0, 0},
        {512, 1024, 257, 0}, {512, 1024, 256, 1},
    };
    // Counted after one start and stop, like the test above: a tool that watches threads (a
    // sanitizer) starts its own helper thread with the process's first thread.
    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    JovQuit();
    const size_t threads = SettledThreads(0);
    for (const Case& c : cases) {
        const std::string module(c.moduleLen, 'm');
        EXPECT_EQ(JovInit(0, 0, c.moduleLen ? module.c_str() : nullptr, c.nodes, c.dispatch),
                  c.result)
            << c.nodes << " " << c.dispatch << " " << c.moduleLen;
        JovQuit();
    }
    EXPECT_EQ(SettledThreads(threads), threads);
}

}  // namespace
