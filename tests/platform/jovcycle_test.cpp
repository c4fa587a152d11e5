// Starting and stopping the platform library again and again leaves nothing behind, and the
// applications created in between end with it.
#include <dirent.h>
#include <gtest/gtest.h>

#include "../support/proc_counts.h"

#include <atomic>

#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jovcontext.h"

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

TEST(JovCycles, HundredStartsAndStopsLeaveNoThreadsOrDescriptors) {
    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    JovQuit();
    const size_t threads = SettledThreads(0);
    const size_t fds = CountEntries("/proc/self/fd");

    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1) << "cycle " << i;
        EXPECT_EQ(IsJovInitd(), 1);
        ASSERT_EQ(g_app.CreateApp("cycleApp", 40, 100, 64, 0), 0u);
        EXPECT_EQ(JovPost(MAKEIID(40, 1), 1000, nullptr, 0, 0, 0, 0, 2000), 0u);
        JovQuit();
        EXPECT_EQ(IsJovInitd(), 0);
        EXPECT_EQ(JovCtx().FindApp(40), nullptr) << "the application ended with the library";
    }

    EXPECT_EQ(SettledThreads(threads), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    EXPECT_EQ(g_exited.load(), 100 * 3) << "daemon and both instances said goodbye each time";
    EXPECT_LE(g_received.load(), 100);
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
    const size_t threads = CountEntries("/proc/self/task");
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
