/*
 * Exercises the semaphore calls through their return values, 1 for success and 0 for a refusal or
 * an expired wait. The first tests pin down the counts a semaphore starts with and may hold, then
 * five threads compete for three counts. The last two tests read a statistics record shared by the
 * whole process, so they compare against values taken beforehand or put the record right
 * afterwards. Tests that create a semaphore also delete it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "jov/jovos.h"
#include "src/jovsemstats.h"

namespace {

TEST(JovSem, BinaryStartsTakenOnceAndHoldsAtMostOne) {
    SEMHANDLE sem = nullptr;
    ASSERT_EQ(JovSemBCreate(&sem), 1);
    // A fresh binary semaphore holds one count, so a take with no waiting time succeeds and
    // empties it for the timed take that follows.
    EXPECT_EQ(JovSemTakeByTime(sem, 0), 1);
    EXPECT_EQ(JovSemTakeByTime(sem, 20), 0);
    EXPECT_EQ(JovSemGive(sem), 1);
    EXPECT_EQ(JovSemGive(sem), 0) << "a binary semaphore never holds two";
    EXPECT_EQ(JovSemTake(sem), 1);
    EXPECT_EQ(JovSemDelete(sem), 1);
}

TEST(JovSem, CountingRespectsItsMaximum) {
    SEMHANDLE sem = nullptr;
    // It starts at 1 of 3, so two gives fill it and the third is refused. Three takes then empty
    // it, which shows that the refused give added nothing.
    ASSERT_EQ(JovSemCCreate(&sem, 1, 3), 1);
    EXPECT_EQ(JovSemGive(sem), 1);
    EXPECT_EQ(JovSemGive(sem), 1);
    EXPECT_EQ(JovSemGive(sem), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(JovSemTakeByTime(sem, 0), 1);
    }
    EXPECT_EQ(JovSemTakeByTime(sem, 0), 0);
    JovSemDelete(sem);
}

TEST(JovSem, RefusesImpossibleCounts) {
    SEMHANDLE sem = nullptr;
    // In turn: a start above the maximum, a maximum of zero, and a null place for the handle.
    EXPECT_EQ(JovSemCCreate(&sem, 2, 1), 0);
    EXPECT_EQ(JovSemCCreate(&sem, 0, 0), 0);
    EXPECT_EQ(JovSemCCreate(nullptr, 0, 1), 0);
    EXPECT_EQ(JovSemBCreate(nullptr), 0);
    EXPECT_EQ(JovSemTake(nullptr), 0);
    EXPECT_EQ(JovSemTakeByTime(nullptr, 5), 0);
    EXPECT_EQ(JovSemGive(nullptr), 0);
}

// Five threads wait with a time-out; three counts are given; exactly three take one, the other
// two time out and no count is left or lost.
TEST(JovSem, TimedTakesFromSeveralThreads) {
    SEMHANDLE sem = nullptr;
    ASSERT_EQ(JovSemCCreate(&sem, 0, 5), 1);
    std::atomic<int> started{0};
    std::atomic<int> taken{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 5; ++i) {
        threads.emplace_back([&] {
            ++started;
            if (JovSemTakeByTime(sem, 2000)) {
                ++taken;
            } else {
                ++timedOut;
            }
        });
    }
    // The gives follow the threads' start at once; a thread that is not waiting yet takes its
    // count when it comes.
    while (started.load() < 5) {
        std::this_thread::yield();
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(JovSemGive(sem), 1);
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(taken.load(), 3);
    EXPECT_EQ(timedOut.load(), 2);
    // Five takers and three gives must leave zero; a count here would mean that a timed-out taker
    // had missed one.
    EXPECT_EQ(JovSemTakeByTime(sem, 0), 0);
    JovSemDelete(sem);
}

TEST(JovSem, StatisticsCountLiveSemaphoresAndCalls) {
    TJovSemStats& st = JovSemStats();
    const uint32_t live = st.dwLive.load();
    const uint32_t takes = st.dwTake.load();
    const uint32_t gives = st.dwGive.load();
    SEMHANDLE a = nullptr;
    SEMHANDLE b = nullptr;
    JovSemBCreate(&a);
    JovSemCCreate(&b, 0, 2);
    EXPECT_EQ(st.dwLive.load(), live + 2);
    // The peak may stem from an earlier test in the same process, so it is only bounded from
    // below.
    EXPECT_GE(st.dwTop.load(), live + 2);
    JovSemTake(a);
    // This semaphore is empty, so the take fails, yet it is counted: dwTake must rise by two.
    JovSemTakeByTime(b, 0);
    JovSemGive(a);
    EXPECT_EQ(st.dwTake.load(), takes + 2);
    EXPECT_EQ(st.dwGive.load(), gives + 1);
    JovSemDelete(a);
    JovSemDelete(b);
    EXPECT_EQ(st.dwLive.load(), live);
}

TEST(JovSem, DeleteWithNoLiveSemaphoreKeepsTheCountAtZero) {
    TJovSemStats& st = JovSemStats();
    SEMHANDLE sem = nullptr;
    ASSERT_EQ(JovSemBCreate(&sem), 1);
    // Forces the live count to 0 while one semaphore exists. A plain decrement in the delete would
    // then give 4294967295.
    const uint32_t saved = st.dwLive.exchange(0);
    EXPECT_EQ(JovSemDelete(sem), 1) << "the handle is still closed";
    EXPECT_EQ(st.dwLive.load(), 0u) << "the live count must not wrap below zero";
    // The saved count included this semaphore, which is now deleted, hence one less.
    st.dwLive.store(saved - 1);
}

}  // namespace
