// System figures of the OS layer: the CPU idle percentage from statistics files written by the
// test, memory figures, local time, the host's addresses and the device stubs.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "core/os/ossettings.h"
#include "support/temp_dir.h"
#include "vopkit/osapi.h"

namespace {

// A /proc/stat with two processors; idle and total are summed over both.
std::string StatText(uint64_t idle, uint64_t busy) {
    // user nice system idle iowait irq softirq steal guest guest_nice
    return "cpu  " + std::to_string(busy) + " 0 0 " + std::to_string(idle) +
           " 0 0 0 0 0 0\n"
           "cpu0 1 0 0 1 0 0 0 0 0 0\n"
           "cpu1 1 0 0 1 0 0 0 0 0 0\n"
           "intr 1 2 3\n";
}

// The statistics path and the previous CPU sample are process-wide state in the layer. The sample
// is cleared before and after each test, so the order of the tests has no influence.
class OsCpuInfo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        OsResetCpuSample();
    }
    void TearDown() override {
        OsSetProcStatPath(nullptr);
        OsResetCpuSample();
    }
    // Rewrites the same file and points the layer at it, which acts as the next reading of the
    // counters. The values are running totals, so a test passes sums and not the change.
    void Stat(uint64_t idle, uint64_t busy) {
        OsSetProcStatPath(dir_.Write("stat", StatText(idle, busy)).c_str());
    }
    // Returns the percentage, or -1 when the call fails. The start value 0xEE is 238, so a call
    // that succeeds without storing a result stands out as more than 100.
    int Idle() {
        uint8_t idle = 0xEE;
        return OsApi_GetCpuInfo(&idle) == 1 ? idle : -1;
    }

    testsupport::TempDir dir_;
};

TEST_F(OsCpuInfo, IdlePercentComesFromTheChangeSinceThePreviousCall) {
    struct Row {
        uint64_t dIdle;
        uint64_t dBusy;
        int idle;
    };
    // Each row is one interval after the sample before it.
    constexpr Row kRows[] = {
        {500, 500, 50},               // half idle
        {0, 1000, 0},                 // all busy
        {1000, 0, 100},               // all idle
        {666, 334, 67},               // rounded to the nearest percent
        {334, 666, 33}, {0, 0, 100},  // no time passed
    };
    // The totals start at 80 % idle, so using them instead of the change would show: the first row
    // would give 8500 / 11000, about 77, and not 500 / 1000 = 50.
    uint64_t idle = 8000;
    uint64_t busy = 2000;
    Stat(idle, busy);
    // With no earlier sample to compare against, the result is 100, whatever the file holds.
    EXPECT_EQ(Idle(), 100) << "the first call";
    for (const Row& row : kRows) {
        idle += row.dIdle;
        busy += row.dBusy;
        Stat(idle, busy);
        EXPECT_EQ(Idle(), row.idle) << "idle +" << row.dIdle << ", busy +" << row.dBusy;
    }
}

TEST_F(OsCpuInfo, FailedReadKeepsThePreviousSample) {
    Stat(1000, 1000);
    ASSERT_EQ(Idle(), 100);
    OsSetProcStatPath(dir_.Add("missing").c_str());
    EXPECT_EQ(Idle(), -1);
    OsSetProcStatPath(dir_.Write("stat", "cpu  1 2 3\n").c_str());
    EXPECT_EQ(Idle(), -1) << "a line with too few fields";
    // Against the sample of 1000 and 1000, idle grew by 250 and busy by 750, which gives 250 /
    // 1000 = 25 %. The two failed reads in between must not have replaced that sample.
    Stat(1250, 1750);
    EXPECT_EQ(Idle(), 25) << "measured from the last good sample";
    EXPECT_EQ(OsApi_GetCpuInfo(nullptr), 0);
}

TEST_F(OsCpuInfo, MachineStatisticsGiveAPercent) {
    // Null selects the machine's own statistics, whose exact values cannot be predicted, so the
    // second call is checked for its range.
    OsSetProcStatPath(nullptr);
    EXPECT_EQ(Idle(), 100);
    OsApi_TaskDelay(20);
    const int idle = Idle();
    EXPECT_GE(idle, 0);
    EXPECT_LE(idle, 100);
}

TEST(OsMemInfo, FiguresComeFromTheMeminfoFile) {
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    OsSetProcMeminfoPath(dir.Write("meminfo",
                                   "MemTotal:        2048000 kB\n"
                                   "MemFree:          100000 kB\n"
                                   "MemAvailable:     512000 kB\n"
                                   "Buffers:           10000 kB\n")
                             .c_str());
    TOsMemInfo info{};
    ASSERT_EQ(OsApi_GetMemInfo(&info), 1);
    EXPECT_EQ(info.totalKB, 2048000u);
    // Used is total minus available: 2048000 - 512000 = 1536000. MemFree and Buffers do not enter
    // into it.
    EXPECT_EQ(info.usedKB, 1536000u);
    EXPECT_EQ(info.freeKB, 512000u);

    // Without MemAvailable the free and used figures cannot be formed, so the call fails.
    OsSetProcMeminfoPath(dir.Write("meminfo", "MemTotal: 2048000 kB\n").c_str());
    EXPECT_EQ(OsApi_GetMemInfo(&info), 0) << "no available figure";
    EXPECT_EQ(OsApi_GetMemInfo(nullptr), 0);

    // Back to the system's own file, which also keeps the deleted test file from being used later.
    OsSetProcMeminfoPath(nullptr);
    ASSERT_EQ(OsApi_GetMemInfo(&info), 1);
    EXPECT_GT(info.totalKB, 0u);
    EXPECT_EQ(info.usedKB + info.freeKB, info.totalKB);
}

TEST(OsTimeInfo, LocalTimeIsReported) {
    TOsTimeInfo info{};
    const time_t before = time(nullptr);
    ASSERT_EQ(OsApi_GetTimeInfo(&info), 1);
    const time_t after = time(nullptr);
    tm t{};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    t.tm_year = info.year - 1900;
    t.tm_mon = info.month - 1;
    t.tm_mday = info.day;
    t.tm_hour = info.hour;
    t.tm_min = info.minute;
    t.tm_sec = info.second;
    // Lets mktime decide whether daylight saving applies. In the hour that occurs twice it may
    // choose the other one, which is why the bounds allow 3600 s plus 5.
    t.tm_isdst = -1;
    const time_t reported = mktime(&t);
    // Within a few seconds of the clock (a daylight-saving hour aside).
    EXPECT_GE(reported, before - 3605);
    EXPECT_LE(reported, after + 3605);
    EXPECT_GE(info.month, 1);
    EXPECT_LE(info.month, 12);
    EXPECT_LT(info.hour, 24);
    EXPECT_LT(info.minute, 60);
    EXPECT_EQ(OsApi_GetTimeInfo(nullptr), 0);
    // The clock itself is never set by a test.
    EXPECT_EQ(OsApi_SetTimeInfo(nullptr), 0);
}

TEST(OsAddrList, AddressesOfTheHostNameInResolverOrder) {
    uint32_t addrs[16] = {};
    EXPECT_EQ(OsApi_AddrListGet(nullptr, 16), 0);
    EXPECT_EQ(OsApi_AddrListGet(addrs, 0), 0);
    // The result is the number of addresses stored, and 0 when the name does not resolve.
    const uint16_t all = OsApi_AddrListGet(addrs, 16);
    if (all == 0) {
        GTEST_SKIP() << "the host name does not resolve here";
    }
    uint32_t first = 0;
    // With room for one address the list is cut to its first entry, and the count is that of the
    // stored addresses.
    EXPECT_EQ(OsApi_AddrListGet(&first, 1), 1);
    EXPECT_EQ(first, addrs[0]);
}

TEST(OsDevice, StubsOfAPc) {
    EXPECT_EQ(OsApi_GetEpldVer(), 0);
    EXPECT_EQ(OsApi_GetDeviceID(), 255);
    OsApi_CmdFuncEnable();
    OsApi_GetOsVer();
    OsApi_TaskSafe();
    OsApi_TaskUnsafe();
    const auto start = std::chrono::steady_clock::now();
    // Blocks for about five seconds and then returns; the machine is not restarted.
    OsApi_SysReboot();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    EXPECT_GE(waited, 4900) << "the reboot request takes about five seconds";
}

}  // namespace
