// Starting and ending the OS layer again and again leaves nothing behind.
#include <gtest/gtest.h>

#include "support/proc_counts.h"

#include "core/os/osshell.h"
#include "core/os/ostimer.h"
#include "support/tcp_client.h"
#include "vopkit/osapi.h"

namespace {

using testsupport::CountEntries;

TEST(OsLayerCycles, TwoHundredStartsAndEndsLeaveNoThreadsSocketsOrCommands) {
    OsTimerSetPauses(0, 0);
    ASSERT_EQ(OsApi_Init(0, 0), 1);
    OsApi_Quit();
    const size_t threads = testsupport::Threads();
    const size_t fds = CountEntries("/proc/self/fd");
    uint32_t commands = 0;
    OsCmdTable(&commands);

    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(OsApi_Init(0, 0), 1) << "cycle " << i;
        EXPECT_EQ(IsOsApi_Initd(), 1);
        if (i % 50 == 0) {
            // Now and then a client comes and goes while the layer runs.
            testsupport::TcpClient c(OsShellPort());
            EXPECT_TRUE(c.ReadUntil("->"));
        }
        OsApi_Quit();
        EXPECT_EQ(IsOsApi_Initd(), 0);
    }

    // The first count may still include a thread on its way out: no growth is what matters.
    EXPECT_LE(testsupport::SettledThreads(threads), threads);
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    uint32_t after = 0;
    OsCmdTable(&after);
    EXPECT_EQ(after, commands) << "the default commands are registered once";
    EXPECT_EQ(OsShellListenSocket(), -1);
}

}  // namespace
