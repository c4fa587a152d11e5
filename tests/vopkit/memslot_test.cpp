#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/memslot.h"
#include "core/textpool.h"
#include "support/wait_for.h"
#include "vopkit/vykmemslot.h"

namespace {

struct ClassRow {
    int slotClass;
    size_t count;
    size_t bytes;
};

constexpr std::array<ClassRow, 3> kClasses{{{1, 16, 40960}, {2, 64, 4096}, {3, 256, 1024}}};

// The pools are started for each test and released afterwards.
class MemSlotTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CMemeryManager::Init(), 1); }
    void TearDown() override { CMemeryManager::Release(); }

    // Takes slots of the class until none is left; the indices in the order taken.
    static std::vector<int> TakeAll(int slotClass) {
        std::vector<int> taken;
        for (;;) {
            int index = 12345;
            CMemeryManager::LockSlot(slotClass, &index);
            if (index < 0) {
                EXPECT_EQ(index, -1);
                return taken;
            }
            taken.push_back(index);
        }
    }

    static void GiveBackAll(int slotClass, const std::vector<int>& indices) {
        for (int index : indices) {
            TMemLockInfo info{index, -1, slotClass, slotClass};
            CMemeryManager::unlock(&info);
        }
    }

    static size_t FreeCount(int slotClass) {
        const std::vector<int> taken = TakeAll(slotClass);
        GiveBackAll(slotClass, taken);
        return taken.size();
    }
};

// Each class hands out exactly its slots, in index order, each with a buffer of the class's
// full size; then it is exhausted while the other classes still serve.
TEST_F(MemSlotTest, ClassesHandOutTheirSlotsInOrderUntilExhausted) {
    size_t total = 0;
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.slotClass);
        EXPECT_EQ(CMemeryManager::SlotSize(row.slotClass), row.bytes);
        EXPECT_EQ(CMemeryManager::SlotCount(row.slotClass), row.count);

        const std::vector<int> taken = TakeAll(row.slotClass);
        ASSERT_EQ(taken.size(), row.count);
        std::set<char*> buffers;
        for (size_t i = 0; i < taken.size(); ++i) {
            EXPECT_EQ(taken[i], static_cast<int>(i));
            TMemLockInfo info{taken[i], taken[i], row.slotClass, row.slotClass};
            char* send = CMemeryManager::GetSendMem(&info);
            ASSERT_NE(send, nullptr);
            EXPECT_EQ(CMemeryManager::GetRcvMem(&info), send);
            std::memset(send, 0x5A, row.bytes);  // the whole slot is the caller's
            buffers.insert(send);
        }
        EXPECT_EQ(buffers.size(), row.count);
        total += row.count * row.bytes;

        for (const ClassRow& other : kClasses) {
            if (other.slotClass != row.slotClass) {
                EXPECT_EQ(FreeCount(other.slotClass), other.count) << other.slotClass;
            }
        }
        GiveBackAll(row.slotClass, taken);
    }
    EXPECT_EQ(total, 1179648u);
}

// A give-back makes exactly that slot available again; its old bytes stay in it.
TEST_F(MemSlotTest, GiveBackMakesTheSlotAvailableAgain) {
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.slotClass);
        std::vector<int> taken = TakeAll(row.slotClass);
        ASSERT_EQ(taken.size(), row.count);
        const int middle = static_cast<int>(row.count / 2);

        TMemLockInfo held{middle, -1, row.slotClass, row.slotClass};
        std::strcpy(CMemeryManager::GetSendMem(&held), "abcdef");
        CMemeryManager::unlock(&held);

        int index = -1;
        CMemeryManager::LockSlot(row.slotClass, &index);
        ASSERT_EQ(index, middle);
        TMemLockInfo again{index, -1, row.slotClass, row.slotClass};
        char* buffer = CMemeryManager::GetSendMem(&again);
        std::strcpy(buffer, "xy");
        EXPECT_EQ(std::memcmp(buffer, "xy\0def", 7), 0);

        CMemeryManager::LockSlot(row.slotClass, &index);
        EXPECT_EQ(index, -1);
        GiveBackAll(row.slotClass, taken);
        EXPECT_EQ(FreeCount(row.slotClass), row.count);
    }
}

// The slot pair of a call: send slot first, then the receive slot, both of the given classes.
TEST_F(MemSlotTest, LockTakesSendThenReceiveSlot) {
    std::vector<int> taken = TakeAll(1);
    TMemLockInfo last{taken.back(), -1, 1, 1};
    CMemeryManager::unlock(&last);  // one class-1 slot left
    taken.pop_back();

    TMemLockInfo info{};
    CMemeryManager::lock(1, 1, &info);
    EXPECT_EQ(info.sendType, 1);
    EXPECT_EQ(info.rcvType, 1);
    EXPECT_EQ(info.sendIndex, 15);
    EXPECT_EQ(info.rcvIndex, -1);
    EXPECT_NE(CMemeryManager::GetSendMem(&info), nullptr);
    EXPECT_EQ(CMemeryManager::GetRcvMem(&info), nullptr);
    CMemeryManager::unlock(&info);
    EXPECT_EQ(FreeCount(1), 1u);

    TMemLockInfo mixed{};
    CMemeryManager::lock(2, 3, &mixed);
    EXPECT_EQ(mixed.sendIndex, 0);
    EXPECT_EQ(mixed.rcvIndex, 0);
    EXPECT_EQ(FreeCount(2), 63u);
    EXPECT_EQ(FreeCount(3), 255u);
    CMemeryManager::unlock(&mixed);
    EXPECT_EQ(FreeCount(2), 64u);
    EXPECT_EQ(FreeCount(3), 256u);
    GiveBackAll(1, taken);
}

// A class outside 1..3 gets no slot and costs none; its records have no buffer, and giving
// them back frees nothing.
TEST_F(MemSlotTest, ClassOutsideOneToThreeIsRefusedAndNothingIsLost) {
    for (int bad : {0, 4, 7, -1}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CMemeryManager::SlotSize(bad), 0u);
        EXPECT_EQ(CMemeryManager::SlotCount(bad), 0u);
        int index = 5;
        CMemeryManager::LockSlot(bad, &index);
        EXPECT_EQ(index, -1);

        TMemLockInfo info{};
        CMemeryManager::lock(bad, bad, &info);
        EXPECT_EQ(info.sendIndex, -1);
        EXPECT_EQ(info.rcvIndex, -1);

        TMemLockInfo forged{0, 0, bad, bad};
        EXPECT_EQ(CMemeryManager::GetSendMem(&forged), nullptr);
        EXPECT_EQ(CMemeryManager::GetRcvMem(&forged), nullptr);
    }
    for (const ClassRow& row : kClasses) {
        EXPECT_EQ(FreeCount(row.slotClass), row.count) << row.slotClass;
    }

    // Slot 0 of every class is held; a give-back naming a bad class must not free any of them.
    std::array<int, 3> held{};
    for (size_t c = 0; c < 3; ++c) {
        CMemeryManager::LockSlot(static_cast<int>(c) + 1, &held[c]);
        ASSERT_EQ(held[c], 0);
    }
    for (int bad : {0, 4, 7, -1}) {
        TMemLockInfo info{0, 0, bad, bad};
        CMemeryManager::unlock(&info);
    }
    for (const ClassRow& row : kClasses) {
        EXPECT_EQ(FreeCount(row.slotClass), row.count - 1) << row.slotClass;
    }
}

// Records that name no slot, or an index outside the class, give nothing back and have no
// buffer.
TEST_F(MemSlotTest, IndicesOutsideTheClassNameNoSlot) {
    const std::vector<int> large = TakeAll(1);
    struct Row {
        int slotClass;
        int index;
    };
    for (const Row& row : {Row{1, -1}, Row{1, 16}, Row{2, 64}, Row{3, 256}, Row{3, -2}}) {
        SCOPED_TRACE(row.index);
        TMemLockInfo info{row.index, row.index, row.slotClass, row.slotClass};
        EXPECT_EQ(CMemeryManager::GetSendMem(&info), nullptr);
        EXPECT_EQ(CMemeryManager::GetRcvMem(&info), nullptr);
        CMemeryManager::unlock(&info);
    }
    EXPECT_EQ(FreeCount(1), 0u);
    EXPECT_EQ(FreeCount(2), 64u);
    EXPECT_EQ(FreeCount(3), 256u);
    GiveBackAll(1, large);
}

// Giving back the same record twice is harmless, even after another call has taken the slots.
TEST_F(MemSlotTest, DoubleGiveBackFreesNoOtherCallsSlot) {
    TMemLockInfo first{};
    CMemeryManager::lock(2, 2, &first);
    ASSERT_EQ(first.sendIndex, 0);
    ASSERT_EQ(first.rcvIndex, 1);
    CMemeryManager::unlock(&first);
    EXPECT_EQ(first.sendIndex, -1);
    EXPECT_EQ(first.rcvIndex, -1);

    TMemLockInfo second{};
    CMemeryManager::lock(2, 2, &second);
    ASSERT_EQ(second.sendIndex, 0);
    ASSERT_EQ(second.rcvIndex, 1);

    CMemeryManager::unlock(&first);
    EXPECT_EQ(FreeCount(2), 62u);
    CMemeryManager::unlock(&second);
    CMemeryManager::unlock(&second);
    EXPECT_EQ(FreeCount(2), 64u);
}

// Released pools hand out nothing; a new start has every slot free; starting and releasing
// twice in a row is harmless.
TEST_F(MemSlotTest, ReleaseAndRestart) {
    TMemLockInfo held{};
    CMemeryManager::lock(3, 3, &held);
    char* const before = CMemeryManager::GetSendMem(&held);
    ASSERT_NE(before, nullptr);

    // A second start while running keeps the pools and the slots that are held.
    EXPECT_EQ(CMemeryManager::Init(), 1);
    EXPECT_EQ(CMemeryManager::GetSendMem(&held), before);
    EXPECT_EQ(FreeCount(3), 254u);

    const std::vector<int> large = TakeAll(1);
    ASSERT_EQ(large.size(), 16u);
    EXPECT_EQ(CMemeryManager::Release(), 1);
    EXPECT_EQ(CMemeryManager::Release(), 1);
    EXPECT_FALSE(CMemeryManager::IsReady());
    for (const ClassRow& row : kClasses) {
        EXPECT_EQ(FreeCount(row.slotClass), 0u) << row.slotClass;
    }
    EXPECT_EQ(CMemeryManager::GetSendMem(&held), nullptr);

    EXPECT_EQ(CMemeryManager::Init(), 1);
    EXPECT_TRUE(CMemeryManager::IsReady());
    for (const ClassRow& row : kClasses) {
        EXPECT_EQ(FreeCount(row.slotClass), row.count) << row.slotClass;
    }
}

TEST(MemSlotNotStarted, NothingIsHandedOutBeforeInit) {
    EXPECT_FALSE(CMemeryManager::IsReady());
    TMemLockInfo info{};
    CMemeryManager::lock(1, 3, &info);
    EXPECT_EQ(info.sendIndex, -1);
    EXPECT_EQ(info.rcvIndex, -1);
    CMemeryManager::Release();
}

// 64 threads take and give back slot pairs of every class at once. While a thread holds a pair
// it owns both slots in a shared table and fills both buffers with its own mark; another
// holder of the same slot would show in the table or in the bytes.
TEST_F(MemSlotTest, ManyThreadsNeverShareASlotAndLoseNone) {
    constexpr int kThreads = 64;
    // Pairs of every class handed out before the threads stop: a count of work, however long
    // the machine takes for it.
    constexpr long kPairs = 50000;

    std::array<std::vector<std::atomic<int>>, 3> owner;
    for (size_t c = 0; c < 3; ++c) {
        owner[c] = std::vector<std::atomic<int>>(kClasses[c].count);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::array<std::atomic<long>, 3> pairs{};

    auto claim = [&](int slotClass, int index, int me) {
        int expected = 0;
        if (!owner[slotClass - 1][index].compare_exchange_strong(expected, me)) {
            faults.fetch_add(1);
        }
    };
    auto unclaim = [&](int slotClass, int index, int me) {
        int expected = me;
        if (!owner[slotClass - 1][index].compare_exchange_strong(expected, 0)) {
            faults.fetch_add(1);
        }
    };
    auto check = [&](const char* buffer, const std::vector<char>& mark, size_t bytes) {
        if (std::memcmp(buffer, mark.data(), bytes) != 0) {
            faults.fetch_add(1);
        }
    };

    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
        threads.emplace_back([&, me = t] {
            const std::vector<char> mark(kClasses[0].bytes, static_cast<char>(me));
            while (!stop.load(std::memory_order_relaxed)) {
                for (const ClassRow& row : kClasses) {
                    TMemLockInfo info{};
                    CMemeryManager::lock(row.slotClass, row.slotClass, &info);
                    char* send = CMemeryManager::GetSendMem(&info);
                    char* rcv = CMemeryManager::GetRcvMem(&info);
                    if (send != nullptr && rcv != nullptr) {
                        claim(row.slotClass, info.sendIndex, me);
                        claim(row.slotClass, info.rcvIndex, me);
                        std::memset(send, me, row.bytes);
                        std::memset(rcv, me, row.bytes);
                        std::this_thread::yield();
                        check(send, mark, row.bytes);
                        check(rcv, mark, row.bytes);
                        unclaim(row.slotClass, info.sendIndex, me);
                        unclaim(row.slotClass, info.rcvIndex, me);
                        pairs[row.slotClass - 1].fetch_add(1);
                    }
                    CMemeryManager::unlock(&info);
                }
            }
        });
    }
    EXPECT_TRUE(testsupport::WaitFor([&] {
        return std::all_of(pairs.begin(), pairs.end(), [](const auto& p) { return p >= kPairs; });
    }));
    stop.store(true);
    for (std::thread& t : threads) {
        t.join();
    }

    EXPECT_EQ(faults.load(), 0);
    for (const ClassRow& row : kClasses) {
        EXPECT_GE(pairs[row.slotClass - 1].load(), kPairs) << row.slotClass;
        EXPECT_EQ(FreeCount(row.slotClass), row.count) << row.slotClass;
    }
}

// The builder's text pool holds 64 texts; a full pool refuses until it is freed.
TEST(TextPool, SixtyFourTextsThenFullUntilFreed) {
    TTempStrPool pool;
    std::set<char*> texts;
    for (size_t i = 0; i < kTempStrCount; ++i) {
        char* text = Alloc_TempStr(pool, 10);
        ASSERT_NE(text, nullptr) << i;
        EXPECT_EQ(text[0], '\0');
        std::memset(text, 'a', 10);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), kTempStrCount);
    EXPECT_EQ(Alloc_TempStr(pool, 10), nullptr);

    Free_TempStr(pool);
    for (const auto& entry : pool) {
        EXPECT_EQ(entry, nullptr);
    }
    char* text = Alloc_TempStr(pool, 512);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, pool[0].get());
}

TEST(TextPool, NonPositiveSizeTakesNoEntry) {
    TTempStrPool pool;
    EXPECT_EQ(Alloc_TempStr(pool, 0), nullptr);
    EXPECT_EQ(Alloc_TempStr(pool, -1), nullptr);
    EXPECT_EQ(pool[0], nullptr);
    EXPECT_NE(Alloc_TempStr(pool, 1), nullptr);
}

}  // namespace
