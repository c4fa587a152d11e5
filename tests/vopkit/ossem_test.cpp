// Semaphores of the OS layer: timed takes, the maximum and waiting for a give.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vopkit/osapi.h"

namespace {

using Clock = std::chrono::steady_clock;

// Counts on the steady clock, so a change of the system time does not disturb it. Fractions are
// cut off: 49.9 ms gives 49.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Deletes the semaphore at the end of a test.
class Sem {
public:
    Sem() = default;
    ~Sem() {
        // The handle is still null when creation failed or was not reached.
        if (sem_ != nullptr) {
            OsApi_SemDelete(sem_);
        }
    }
    // A copy would delete the same semaphore twice.
    Sem(const Sem&) = delete;
    Sem& operator=(const Sem&) = delete;
    // For the create calls, which store the new handle through it. Use it once per object, since a
    // second create would overwrite a handle that still has to be deleted.
    OS_SEM* Out() { return &sem_; }
    OS_SEM Get() const { return sem_; }

private:
    OS_SEM sem_ = nullptr;
};

TEST(OsSem, TimedTakeOfATakenBinarySemaphore) {
    Sem sem;
    ASSERT_EQ(OsApi_SemBCreate(sem.Out()), 1);
    // Succeeds without a give, so a binary semaphore starts out available; from here on it is
    // taken.
    ASSERT_EQ(OsApi_SemTake(sem.Get()), 1);

    auto start = Clock::now();
    EXPECT_EQ(OsApi_SemTakeByTime(sem.Get(), 0), 0);
    EXPECT_LT(MsSince(start), 1000) << "a zero time-out returns at once";

    start = Clock::now();
    EXPECT_EQ(OsApi_SemTakeByTime(sem.Get(), 50), 0);
    // The bound of 40 ms tolerates a 50 ms wait that ends slightly early.
    EXPECT_GE(MsSince(start), 40) << "the time-out is waited out";

    EXPECT_EQ(OsApi_SemGive(sem.Get()), 1);
    EXPECT_EQ(OsApi_SemTakeByTime(sem.Get(), 0), 1);
}

TEST(OsSem, GivesStopAtTheMaximum) {
    struct Row {
        uint32_t initial;
        uint32_t maximum;
    };
    constexpr Row kRows[] = {{1, 1}, {0, 3}, {2, 2}};
    for (const Row& row : kRows) {
        Sem sem;
        ASSERT_EQ(OsApi_SemCCreate(sem.Out(), row.initial, row.maximum), 1);
        // Fills the semaphore to its maximum: {0, 3} needs three gives, {1, 1} and {2, 2} need
        // none.
        for (uint32_t i = row.initial; i < row.maximum; ++i) {
            EXPECT_EQ(OsApi_SemGive(sem.Get()), 1);
        }
        EXPECT_EQ(OsApi_SemGive(sem.Get()), 0) << "above the maximum " << row.maximum;
        // Exactly maximum takes must succeed without waiting. One more success afterwards would
        // mean the refused give had been counted.
        for (uint32_t i = 0; i < row.maximum; ++i) {
            EXPECT_EQ(OsApi_SemTakeByTime(sem.Get(), 0), 1);
        }
        EXPECT_EQ(OsApi_SemTakeByTime(sem.Get(), 0), 0) << "the failed give added nothing";
    }
}

TEST(OsSem, TakeWaitsForAGiveFromAnotherThread) {
    Sem sem;
    ASSERT_EQ(OsApi_SemCCreate(sem.Out(), 0, 1), 1);
    std::atomic<bool> taken{false};
    // The take has no time-out, so the thread ends after the give below and the join depends on
    // that give.
    std::thread waiter([&] { taken = OsApi_SemTake(sem.Get()) == 1; });
    OsApi_TaskDelay(30);
    EXPECT_FALSE(taken.load());
    EXPECT_EQ(OsApi_SemGive(sem.Get()), 1);
    waiter.join();
    EXPECT_TRUE(taken.load());
}

TEST(OsSem, BadArgumentsAreRefused) {
    OS_SEM sem = nullptr;
    EXPECT_EQ(OsApi_SemBCreate(nullptr), 0);
    EXPECT_EQ(OsApi_SemCCreate(nullptr, 0, 1), 0);
    // An initial count above the maximum is refused, and so is a maximum of 0 on the next line.
    EXPECT_EQ(OsApi_SemCCreate(&sem, 2, 1), 0);
    EXPECT_EQ(OsApi_SemCCreate(&sem, 0, 0), 0);
    // The refused creates left the caller's handle untouched.
    EXPECT_EQ(sem, nullptr);
    EXPECT_EQ(OsApi_SemTake(nullptr), 0);
    EXPECT_EQ(OsApi_SemTakeByTime(nullptr, 0), 0);
    EXPECT_EQ(OsApi_SemGive(nullptr), 0);
    EXPECT_EQ(OsApi_SemDelete(nullptr), 0);
    EXPECT_EQ(OsApi_SemEffectiveGive(), 1);
    EXPECT_EQ(OsApi_SemEffectiveTake(), 1);
}

}  // namespace
