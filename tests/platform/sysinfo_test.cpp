// System information: CPU figures from injected kernel statistics, memory, disk, time,
// the host's addresses.
#include <arpa/inet.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "compat/clock.h"
#include "jov/jovos.h"
#include "jov/jovsettings.h"
#include "jov_os_fixtures.h"
#include "src/jovcpustats.h"
#include "support/temp_dir.h"

namespace {

// Time counters of one snapshot of /proc/stat, summed over all processors.
struct TSnap {
    uint64_t user;
    uint64_t system;
    uint64_t idle;
    // Counts toward idle in the expected figures: a processor waiting for I/O is not busy.
    uint64_t iowait;
};

using CTempDir = testsupport::TempDir;

// Kernel statistics text with the aggregate line, one line per processor and other lines.
std::string StatText(const TSnap& s, int cpus) {
    // The zero after user is the nice column. The trailing 7 7 are the guest columns. They are the
    // same in each snapshot, so they add nothing to a difference between two snapshots.
    std::string t = "cpu  " + std::to_string(s.user) + " 0 " + std::to_string(s.system) + " " +
                    std::to_string(s.idle) + " " + std::to_string(s.iowait) + " 0 0 0 7 7\n";
    // Integer division drops remainders, so these lines can add up to less than the aggregate
    // line. The expected percentages are worked out from the aggregate values.
    for (int i = 0; i < cpus; ++i) {
        t += "cpu" + std::to_string(i) + " " + std::to_string(s.user / cpus) + " 0 " +
             std::to_string(s.system / cpus) + " " + std::to_string(s.idle / cpus) + " " +
             std::to_string(s.iowait / cpus) + " 0 0 0 0 0\n";
    }
    t += "intr 12345 0 0\nctxt 999\nbtime 1700000000\nprocesses 42\n";
    return t;
}

// Feeds JovGetCpuInfo from a statistics file and a hand-driven clock, so a test decides both what
// the counters say and how much time seems to have passed. UseStat changes only the file. A test
// must also advance the clock by 3000 before a new figure is computed from it.
class CpuInfoTest : public JovScreenTest {
protected:
    void SetUp() override {
        JovScreenTest::SetUp();
        ASSERT_FALSE(m_dir.Path().empty());
        // The last figure and the counters outlive a single test. Without this reset the first
        // query of a test could be compared with the previous test's snapshot instead of giving
        // 100.
        jov::ResetCpuStats();
        // Level 255 notes of the CPU figure reach the screen.
        JovCtx().m_tLogSys.globScrnLogLevel.store(255);
    }
    void TearDown() override {
        // The statistics path is shared by the whole process and points into this test's temporary
        // folder, so it is put back to the default before m_dir goes away.
        jov::SetProcStatPath(nullptr);
        jov::ResetCpuStats();
        JovScreenTest::TearDown();
    }

    void UseStat(const TSnap& s, int cpus) {
        jov::SetProcStatPath(m_dir.Write("stat", StatText(s, cpus)).c_str());
    }

    // Idle percent of one call; -1 when the call fails.
    int Idle() {
        // 222 is no possible percentage, so a call that returns 1 without storing a figure fails
        // the comparison instead of passing by chance.
        uint8_t idle = 222;
        return JovGetCpuInfo(&idle) == 1 ? idle : -1;
    }

    CTempDir m_dir;
    // Counts in milliseconds and moves only through Advance, which makes the three-second limit
    // exact.
    compat::TestClock m_clock{100000};
};

TEST_F(CpuInfoTest, FirstFigureIs100AndIsReusedForThreeSeconds) {
    UseStat({100, 100, 700, 100}, 2);
    EXPECT_EQ(Idle(), 100);
    EXPECT_TRUE(ScreenShows("JovGetCpuInfo Idle Cpu percent : 100(100)!\n")) << Screen();

    // Busy since then, but asked again too soon: the stored figure comes back.
    UseStat({1100, 100, 700, 100}, 2);
    // One millisecond short of the limit. The file now holds 1000 more user jiffies and nothing
    // else, so a recomputed figure would be 0 rather than 100.
    m_clock.Advance(2999);
    EXPECT_EQ(Idle(), 100);
    EXPECT_TRUE(
        ScreenShows("JovGetCpuInfo in short time interval , reserved IdleCpu percent : 100!\n"))
        << Screen();
    // The reference follows the live counters, so the checks after the next query read updated
    // values through it.
    const TJovCpuStats& s = JovCpuStats();
    EXPECT_EQ(s.dwCalls, 2u);
    EXPECT_EQ(s.dwSuccess, 1u);
    EXPECT_EQ(s.dwReserved, 1u);
    EXPECT_EQ(s.dwFail, 0u);

    // Three seconds after the first figure a new one is computed from the change.
    m_clock.Advance(1);
    // Exactly 3000 ms after the first figure, so the limit itself is enough. The reused answer at
    // 2999 must not restart the interval, or this call would come only 1 ms later and still give
    // 100.
    EXPECT_EQ(Idle(), 0);
    EXPECT_EQ(s.dwSuccess, 2u);
    EXPECT_EQ(s.dwReserved, 1u);
}

// One change between two snapshots. The expected value is 100 minus the busy share of that change,
// with the busy share rounded to a whole percent first.
struct TCpuCase {
    const char* name;
    int cpus;
    TSnap first;
    TSnap second;
    int expectedIdle;
};

// JovScreenTest already supplies the test base, so only the parameter interface is added here.
class CpuDeltaTest : public CpuInfoTest, public ::testing::WithParamInterface<TCpuCase> {};

TEST_P(CpuDeltaTest, IdlePercentComesFromTheChangeSinceTheLastFigure) {
    const TCpuCase& c = GetParam();
    UseStat(c.first, c.cpus);
    // The first query has no earlier snapshot to compare with, so it gives 100 whatever the
    // counters say. It only sets the starting point for the second.
    ASSERT_EQ(Idle(), 100);
    UseStat(c.second, c.cpus);
    m_clock.Advance(3000);
    EXPECT_EQ(Idle(), c.expectedIdle);
    // The new figure is the one reused next.
    m_clock.Advance(10);
    // The file has not changed since the last figure, so a recomputation would find no elapsed
    // jiffies and give 100. Getting the expected value again shows reuse. In the cases that expect
    // 100, only the dwReserved check below can tell the two apart.
    EXPECT_EQ(Idle(), c.expectedIdle);
    EXPECT_EQ(JovCpuStats().dwReserved, 1u);
}

// The last argument turns each case's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Deltas, CpuDeltaTest,
    ::testing::Values(
        // 33.6 % idle: busy 66.4 % rounds to 66, so 34 % idle.
        TCpuCase{"RoundsTheBusyShare", 1, {100, 100, 700, 100}, {432, 432, 1036, 100}, 34},
        // 33.4 % idle: busy 66.6 % rounds to 67, so 33 % idle.
        TCpuCase{"RoundsUp", 1, {100, 100, 700, 100}, {433, 433, 1034, 100}, 33},
        // 300 of 500 jiffies idle or waiting for I/O: 60 % idle.
        TCpuCase{"IoWaitCountsAsIdle", 1, {100, 0, 100, 100}, {300, 0, 200, 300}, 60},
        // Four processors, 1500 of 4000 jiffies idle: 37.5 % idle, busy 62.5 % rounds to 63.
        TCpuCase{"SeveralProcessors", 4, {4000, 4000, 8000, 0}, {5000, 5500, 9500, 0}, 37},
        TCpuCase{"AllProcessorsBusy", 8, {800, 800, 8000, 0}, {4800, 8800, 8000, 0}, 0},
        TCpuCase{"AllProcessorsIdle", 8, {800, 800, 8000, 0}, {800, 800, 16000, 800}, 100},
        // No time passed between the figures: nothing to divide by, reported all idle.
        TCpuCase{"NoTimePassed", 2, {100, 100, 700, 100}, {100, 100, 700, 100}, 100}),
    [](const ::testing::TestParamInfo<TCpuCase>& info) { return info.param.name; });

TEST_F(CpuInfoTest, LowestAndHighestIdleAreTracked) {
    // The second snapshot adds 600 busy and 400 idle jiffies, giving 40. The third adds 100 busy
    // and 900 idle, giving 90.
    const TSnap snaps[] = {{0, 0, 1000, 0}, {500, 100, 1400, 0}, {600, 100, 2300, 0}};
    const int expected[] = {100, 40, 90};
    UseStat(snaps[0], 1);
    for (int i = 0; i < 3; ++i) {
        UseStat(snaps[i], 1);
        EXPECT_EQ(Idle(), expected[i]) << i;
        m_clock.Advance(3000);
    }
    const TJovCpuStats& s = JovCpuStats();
    // The first figure of 100 takes part in the range. Without it the maximum would be 90.
    EXPECT_EQ(s.dwMinIdle, 40u);
    EXPECT_EQ(s.dwMaxIdle, 100u);
    EXPECT_EQ(s.byLastIdle, 90);
}

TEST_F(CpuInfoTest, FailedQueriesAreCountedAndDoNotStartTheFigure) {
    EXPECT_EQ(JovGetCpuInfo(nullptr), 0);
    EXPECT_EQ(JovCpuStats().dwCalls, 0u) << "a null pointer is not a call";

    jov::SetProcStatPath((m_dir.Path() + "/missing").c_str());
    // The clock stands still through all three failures, yet each query is tried anew and counted
    // as failed. A failure neither stores a figure nor starts the three-second interval.
    EXPECT_EQ(Idle(), -1);
    // The aggregate line is complete here, so only the lack of a cpu0 line can make the query
    // fail.
    jov::SetProcStatPath(m_dir.Write("nocpus", "cpu  1 2 3 4 5 6 7 8 0 0\nintr 5\n").c_str());
    EXPECT_EQ(Idle(), -1) << "no processor lines";
    // Three numbers reach only as far as the system column, so there is no idle value to read.
    jov::SetProcStatPath(m_dir.Write("short", "cpu  1 2 3\ncpu0 1 2 3\n").c_str());
    EXPECT_EQ(Idle(), -1) << "aggregate line cut short";
    EXPECT_EQ(JovCpuStats().dwFail, 3u);
    EXPECT_EQ(JovCpuStats().dwCalls, 3u);

    // The first good query is still the first figure.
    UseStat({100, 100, 700, 100}, 1);
    EXPECT_EQ(Idle(), 100);
    UseStat({600, 100, 700, 100}, 1);
    m_clock.Advance(3000);
    // 500 more user jiffies and no idle ones since the first good snapshot. The failed files play
    // no part in the difference.
    EXPECT_EQ(Idle(), 0);
}

TEST_F(CpuInfoTest, MachineStatisticsGiveAPercent) {
    // No file is injected, so the machine's own counters are read. They change unpredictably
    // between the two calls, hence only the range is checked.
    EXPECT_EQ(Idle(), 100);
    m_clock.Advance(3000);
    const int idle = Idle();
    EXPECT_GE(idle, 0);
    EXPECT_LE(idle, 100);
}

TEST(MemInfoTest, FiguresComeFromTheMeminfoFile) {
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    jov::SetProcMeminfoPath(dir.Write("meminfo",
                                      "MemTotal:       16000000 kB\n"
                                      "MemFree:         1000000 kB\n"
                                      "MemAvailable:    6000000 kB\n"
                                      "Buffers:          200000 kB\n")
                                .c_str());
    TJovMemInfo info{};
    ASSERT_EQ(JovGetMemInfo(&info), 1);
    EXPECT_EQ(info.dwTotalPhys, 16000000u);
    // Taken from MemAvailable, not from the much smaller MemFree. Used memory is the remainder:
    // 16000000 - 6000000 = 10000000.
    EXPECT_EQ(info.dwAvailPhys, 6000000u);
    EXPECT_EQ(info.dwUsedPhys, 10000000u);

    jov::SetProcMeminfoPath(
        dir.Write("noavail", "MemTotal:       16000000 kB\nMemFree: 1000 kB\n").c_str());
    // MemFree is not accepted as a substitute when MemAvailable is absent.
    EXPECT_EQ(JovGetMemInfo(&info), 0);
    EXPECT_EQ(JovGetMemInfo(nullptr), 0);

    // Null goes back to the machine's own file, where only relations between the figures can be
    // checked.
    jov::SetProcMeminfoPath(nullptr);
    ASSERT_EQ(JovGetMemInfo(&info), 1);
    EXPECT_GT(info.dwTotalPhys, 0u);
    EXPECT_LE(info.dwAvailPhys, info.dwTotalPhys);
    EXPECT_EQ(info.dwUsedPhys + info.dwAvailPhys, info.dwTotalPhys);
}

TEST(DiskInfoTest, RootVolumeAndPathLengths) {
    TJovDiskInfo info{};
    ASSERT_EQ(JovGetDiskInfo("/", &info), 1);
    EXPECT_GT(info.dwTotal, 0u);
    EXPECT_LE(info.dwFree, info.dwTotal);
    EXPECT_EQ(info.dwUsed + info.dwFree, info.dwTotal);

    std::string longest = "/";  // "/./././." names the root in 1 to 255 characters
    // An odd length ends in a slash and gets a dot, an even length ends in a dot and gets a slash.
    // At 255 the path ends in a slash.
    while (longest.size() < 255) {
        longest += longest.size() % 2 == 1 ? "." : "/";
    }
    struct Case {
        const char* name;
        const char* path;
        TJovDiskInfo* info;
        BOOL expected;
    };
    // One more slash still names the root, so the length alone can cause the refusal. The cases
    // keep pointers into both strings, which must stay unchanged while the loop runs.
    const std::string tooLong = longest + "/";
    const Case cases[] = {
        {"255 characters", longest.c_str(), &info, 1},
        {"256 characters", tooLong.c_str(), &info, 0},
        {"empty path", "", &info, 0},
        {"null path", nullptr, &info, 0},
        {"null record", "/", nullptr, 0},
        {"no such folder", "/no/such/folder/for/jov", &info, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JovGetDiskInfo(c.path, c.info), c.expected) << c.name;
    }
}

TEST(TimeInfoTest, LocalTimeIsReported) {
    const time_t before = time(nullptr);
    TJovTimeInfo info{};
    ASSERT_EQ(JovGetTimeInfo(&info), 1);
    const time_t after = time(nullptr);
    // tm counts years from 1900 and months from 0, while the record holds the calendar values:
    // January 2024 is 124 and 0 in tm, 2024 and 1 in the record.
    auto matches = [&info](time_t t) {
        tm local{};
        localtime_r(&t, &local);
        return info.wYear == local.tm_year + 1900 && info.wMonth == local.tm_mon + 1 &&
               info.wDay == local.tm_mday && info.wHour == local.tm_hour &&
               info.wMinute == local.tm_min && info.wSecond == local.tm_sec;
    };
    bool found = false;
    // The second may roll over during the call, so each second from before to after is accepted.
    for (time_t t = before; t <= after && !found; ++t) {
        found = matches(t);
    }
    EXPECT_TRUE(found) << info.wYear << "-" << info.wMonth << "-" << info.wDay << " " << info.wHour
                       << ":" << info.wMinute << ":" << info.wSecond;
    EXPECT_EQ(JovGetTimeInfo(nullptr), 0);
    EXPECT_EQ(JovSetTimeInfo(nullptr), 0);
}

TEST(HostAddrTest, AddressesOfTheHostAreLocal) {
    uint32_t addrs[16] = {};
    const uint32_t n = JovAddrListGet(addrs, 16);
    // A host may report no addresses, in which case this loop and the block after it check
    // nothing.
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(JovIsLocalHost(addrs[i]), 1) << i;
    }
    if (n > 0) {
        uint32_t first = 0;
        // With room for one entry the result is the number stored, not the number the host has,
        // and the entry is the same one that leads the full list.
        EXPECT_EQ(JovAddrListGet(&first, 1), 1u);
        EXPECT_EQ(first, addrs[0]);
    }
    // inet_addr yields network byte order, which is the form JovIsLocalHost expects.
    EXPECT_EQ(JovIsLocalHost(inet_addr("127.0.0.1")), 1);
    // A documentation address (never sent to): not one of ours.
    EXPECT_EQ(JovIsLocalHost(inet_addr("192.0.2.1")), 0);
    EXPECT_EQ(JovAddrListGet(nullptr, 16), 0u);
    EXPECT_EQ(JovAddrListGet(addrs, 0), 0u);
}

TEST(AdapterInfoTest, NoAdaptersAreReported) {
    TJovEthernetAdapterInfoAll all{};
    // A nonzero start value shows that the call itself clears the count, even though it returns 0.
    all.dwAdapterNum = 7;
    EXPECT_EQ(JovGetEthernetAdapterInfoAll(&all), 0);
    EXPECT_EQ(all.dwAdapterNum, 0u);
    EXPECT_EQ(JovGetEthernetAdapterInfoAll(nullptr), 0);
    TJovEthernetAdapterInfo one{};
    EXPECT_EQ(JovGetEthernetAdapterInfo(0, &one), 0);
}

}  // namespace
