// Task priorities on the library's scale and task affinity.
#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <thread>

#include "jov/jovos.h"
#include "jov_os_fixtures.h"

namespace {

// Each range collapses to its lower bound: 119 goes in and 100 is read back, 255 goes in and 200
// is read back.
struct TPriRow {
    uint8_t priority;
    uint8_t readBack;
};

// Each boundary of the scale and what the task reports afterwards.
constexpr TPriRow kRows[] = {{49, 0},    {50, 50},   {99, 50},   {100, 100}, {119, 100}, {120, 120},
                             {149, 120}, {150, 150}, {199, 150}, {200, 200}, {255, 200}};

// Rows more urgent than normal need the right to lower a niceness.
bool NeedsPrivilege(const TPriRow& row) {
    // The five rows from 49 to 119 read back 0, 50 or 100 and need the right; the first row that
    // runs for everyone is 120.
    return row.readBack < 120;
}

TEST(PriorityTest, CreateMapsEachRangeOfTheScale) {
    const bool privileged = CanRaiseUrgency();
    for (const TPriRow& row : kRows) {
        // Skipping row by row keeps the six rows from 120 to 255 tested in an unprivileged
        // process.
        if (NeedsPrivilege(row) && !privileged) {
            continue;
        }
        // A new task for each row sends the value through creation; changing an existing task is
        // the next test's job.
        CParkedTask task(row.priority);
        ASSERT_NE(task.Handle(), nullptr) << int(row.priority);
        EXPECT_EQ(task.Priority(), row.readBack) << "created with " << int(row.priority);
    }
    // The skip comes after the loop, so the rows that could run have been checked, and a failure
    // among them still fails the test.
    if (!privileged) {
        GTEST_SKIP() << "rows above normal urgency need the right to lower a niceness";
    }
}

TEST(PriorityTest, SetMapsEachRangeOfTheScale) {
    const bool privileged = CanRaiseUrgency();
    // One task takes all the rows. It starts at the level of the first row that will run, 0 or
    // 120, so the first set does not have to raise its urgency.
    CParkedTask task(privileged ? 0 : 120);
    ASSERT_NE(task.Handle(), nullptr);
    // From the most urgent to the least, so that an unprivileged process only ever raises the
    // niceness.
    for (const TPriRow& row : kRows) {
        if (NeedsPrivilege(row) && !privileged) {
            continue;
        }
        EXPECT_EQ(JovTaskSetPriority(task.Handle(), row.priority), 1) << int(row.priority);
        EXPECT_EQ(task.Priority(), row.readBack) << "set to " << int(row.priority);
    }
    if (!privileged) {
        GTEST_SKIP() << "rows above normal urgency need the right to lower a niceness";
    }
}

TEST(PriorityTest, NormalThreadReads120) {
    errno = 0;
    // A new thread inherits its creator's niceness on Linux, so 120 can be expected only from
    // niceness 0. A result of -1, error or real value, skips as well.
    if (getpriority(PRIO_PROCESS, 0) != 0) {
        GTEST_SKIP() << "the test process itself does not run at normal niceness";
    }
    // No uint8_t equals -1, so a failed read cannot pass for a priority. The join below makes the
    // thread's write visible here.
    int pri = -1;
    std::thread plain([&pri] {
        TASKHANDLE self = JovTaskSelfHandle();
        uint8_t p = 0;
        if (JovTaskGetPriority(self, &p) == 1) {
            pri = p;
        }
        JovTaskHandleClose(self);
    });
    plain.join();
    EXPECT_EQ(pri, 120);
}

TEST(PriorityTest, GetRefusesNullArguments) {
    CParkedTask task(120);
    uint8_t pri = 0;
    EXPECT_EQ(JovTaskGetPriority(task.Handle(), nullptr), 0);
    EXPECT_EQ(JovTaskGetPriority(nullptr, &pri), 0);
}

class AffinityTest : public JovScreenTest {};

TEST_F(AffinityTest, CpuIdAndTypeRules) {
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof(process), &process), 0);
    // Id 32 below pins the task to CPU 0, which the kernel refuses when that CPU is outside the
    // allowed set.
    if (!CPU_ISSET(0, &process)) {
        GTEST_SKIP() << "CPU 0 is not available to this process";
    }
    CParkedTask task(120);
    ASSERT_NE(task.Handle(), nullptr);
    // Asks the kernel by thread id instead of the library. The set is cleared first, so a failed
    // call yields an empty set.
    auto affinity = [&task] {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(static_cast<pid_t>(task.Id()), sizeof(set), &set);
        return set;
    };
    const cpu_set_t before = affinity();

    EXPECT_EQ(JovTaskSetAffinity(task.Handle(), 33, 1), 0);
    EXPECT_TRUE(ScreenShows("jov:JovTaskSetAffinity set dwCpuId is too big! dwCpuId=33\n"))
        << Screen();
    cpu_set_t now = affinity();
    EXPECT_TRUE(CPU_EQUAL(&now, &before)) << "a refused id changes nothing";

    // 32 wraps to bit 0.
    EXPECT_EQ(JovTaskSetAffinity(task.Handle(), 32, 1), 1);
    now = affinity();
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(0, &now));

    // The mask must stay at CPU 0 alone, which shows that the type is checked before id 1 is
    // applied.
    EXPECT_EQ(JovTaskSetAffinity(task.Handle(), 1, 2), 0);
    EXPECT_TRUE(ScreenShows("jov:JovTaskSetAffinity set tasktype error! byTaskType=2\n"))
        << Screen();
    now = affinity();
    EXPECT_EQ(CPU_COUNT(&now), 1) << "a refused type changes nothing";
    EXPECT_TRUE(CPU_ISSET(0, &now));

    // The test process itself was never touched.
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&after, &process));
}

}  // namespace
