/*
 * Exercises the counting semaphore from one thread and from several: the bounds of its count, a
 * wait that runs out, its use as a lock, and a wake-up from another thread. The timed wait is
 * measured with the real clock, which an installed test clock does not move.
 */
#include "compat/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "compat/clock.h"

namespace {

TEST(Semaphore, CountStaysWithinZeroAndMaximum) {
    compat::Semaphore sem(1, 2);
    EXPECT_TRUE(sem.Give());
    EXPECT_FALSE(sem.Give()) << "a give above the maximum must fail";
    EXPECT_EQ(sem.Count(), 2);
    EXPECT_TRUE(sem.TryTake());
    EXPECT_TRUE(sem.TryTake());
    EXPECT_FALSE(sem.TryTake());
    EXPECT_FALSE(sem.Take(0));
}

TEST(Semaphore, TimedTakeGivesUpAfterItsTime) {
    compat::Semaphore sem(0, 1);
    const uint64_t start = compat::RealMonotonicMs();
    EXPECT_FALSE(sem.Take(50));
    // Asking for 45 of the 50 ms leaves room for clock rounding.
    EXPECT_GE(compat::RealMonotonicMs() - start, 45u);
}

// Many threads hammer one binary semaphore as a lock; a lost wake-up would hang, a double
// grant would break the counter.
TEST(Semaphore, GuardsACounterAcrossThreads) {
    compat::Semaphore sem(1, 1);
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                ASSERT_TRUE(sem.Take(-1));
                if (inside.fetch_add(1) != 0) {
                    overlap = true;
                }
                // A plain int: just the semaphore keeps the increments apart, so a double grant
                // could lose some.
                ++counter;
                inside.fetch_sub(1);
                ASSERT_TRUE(sem.Give());
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_FALSE(overlap.load());
    EXPECT_EQ(counter, 8 * 20000);
    EXPECT_EQ(sem.Count(), 1);
}

TEST(Semaphore, WaiterWakesOnGive) {
    compat::Semaphore sem(0, 1);
    std::atomic<bool> got{false};
    std::thread waiter([&] { got = sem.Take(10000); });
    // Gives the waiter time to block; if it starts late, the count left by Give still lets it
    // through.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(sem.Give());
    waiter.join();
    EXPECT_TRUE(got.load());
}

}  // namespace
