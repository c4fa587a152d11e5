#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "jov/jovmem.h"
#include "src/jovcontext.h"

namespace {

class Pools : public ::testing::Test {
protected:
    void SetUp() override { JovCtx().CreatePools(); }
    void TearDown() override { JovCtx().FreePools(); }

    static CJovStack& PoolOfSize(uint32_t blockSize) {
        for (CJovStack& pool : JovCtx().m_atSizeStack) {
            if (pool.BlockSize() == blockSize) {
                return pool;
            }
        }
        ADD_FAILURE() << "no pool of " << blockSize;
        return JovCtx().m_atSizeStack[0];
    }
    static uint32_t BlockSizeOf(void* p) {
        CJovStack* pool = JovCtx().SizePoolByMagic(JovBlockHeadOf(p)->dwMagic);
        return pool == nullptr ? 0 : pool->BlockSize();
    }
};

TEST_F(Pools, EachSizeTakesTheSmallestClassThatHoldsIt) {
    struct Case {
        uint32_t size;
        uint32_t block;
    };
    const Case cases[] = {
        {0, 64},
        {1, 64},
        {64, 64},
        {65, 128},
        {128, 128},
        {129, 256},
        {1000, 1024},
        {4097, 8192},
        {32768, 32768},
        {131072, 131072},
        {131073, 262144},
        {1048577, 2097152},
        {4194303, 4194304},
        {4194304, 4194304},
    };
    for (const Case& c : cases) {
        void* p = JovAllocMem(c.size);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(BlockSizeOf(p), c.block) << "size " << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << "user part keeps 16-byte alignment";
        std::memset(p, 0xA5, c.block);  // the whole block is usable
        JovFreeMem(p);
    }
}

TEST_F(Pools, OneByteOverTheLargestClassIsRefusedAndNotCounted) {
    const uint32_t allocs = JovCtx().MemAllocCalls();
    EXPECT_EQ(JovAllocMem(JOV_MAX_ALLOC_SIZE + 1), nullptr);
    EXPECT_EQ(JovAllocMem(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(JovCtx().MemAllocCalls(), allocs);
}

TEST_F(Pools, FreedBlockIsReusedWithItsContentAndNewBlocksAreZero) {
    auto* a = static_cast<uint8_t*>(JovAllocMem(100));
    ASSERT_NE(a, nullptr);
    std::memset(a, 0x5A, 128);
    JovFreeMem(a);
    auto* again = static_cast<uint8_t*>(JovAllocMem(120));
    EXPECT_EQ(again, a);
    EXPECT_EQ(again[0], 0x5A);
    EXPECT_EQ(again[127], 0x5A);
    auto* fresh = static_cast<uint8_t*>(JovAllocMem(100));
    ASSERT_NE(fresh, nullptr);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(fresh[i], 0) << i;
    }
    JovFreeMem(again);
    JovFreeMem(fresh);
}

TEST_F(Pools, SecondFreeOfABlockIsHarmless) {
    CJovStack& pool = PoolOfSize(256);
    void* p = JovAllocMem(200);
    JovFreeMem(p);
    const uint32_t free1 = pool.FreeNum();
    JovFreeMem(p);
    EXPECT_EQ(pool.FreeNum(), free1) << "the block is on the free list once";
    void* x = JovAllocMem(200);
    void* y = JovAllocMem(200);
    EXPECT_EQ(x, p);
    EXPECT_NE(y, p) << "a block freed twice must not be handed out twice";
    JovFreeMem(x);
    JovFreeMem(y);
}

TEST_F(Pools, ForeignBlockIsNotTakenAndNotCounted) {
    void* timerItem = JovCtx().m_tTimerStack.GetStack();
    ASSERT_NE(timerItem, nullptr);
    const uint32_t frees = JovCtx().MemFreeCalls();
    JovFreeMem(timerItem);
    EXPECT_EQ(JovCtx().MemFreeCalls(), frees);
    EXPECT_EQ(JovCtx().m_tTimerStack.FreeNum(), 0u);
    EXPECT_EQ(JovBlockHeadOf(timerItem)->dwFreeFlag, 0u);
    JovCtx().m_tTimerStack.ReturnStack(timerItem);
    EXPECT_EQ(JovCtx().m_tTimerStack.FreeNum(), 1u);

    // A pool's own give-back refuses a block of another pool.
    void* small = JovAllocMem(10);
    PoolOfSize(128).ReturnStack(small);
    EXPECT_EQ(PoolOfSize(128).FreeNum(), 0u);
    JovFreeMem(small);
}

// A damaged header on the free list: the call that meets it returns null, the intact run that
// ends at the tail is kept, and later calls go on with it.
TEST_F(Pools, DamagedFreeListIsRepairedFromTheTail) {
    struct Case {
        const char* what;
        int damaged;               // index in allocation order: 0 = tail, 2 = head
        std::vector<int> firstOk;  // what the first calls return before the damage is met
        std::vector<int> kept;     // what is handed out after the repair, in order
    };
    const Case cases[] = {
        {"head damaged", 2, {}, {1, 0}},
        {"middle damaged", 1, {2}, {0}},
        {"tail damaged", 0, {2, 1}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CJovStack& pool = PoolOfSize(512);
        void* blocks[3];
        for (void*& b : blocks) {
            b = JovAllocMem(500);
        }
        for (void* b : blocks) {
            JovFreeMem(b);  // the free list is now 2, 1, 0 from the head
        }
        ASSERT_EQ(pool.FreeNum(), 3u);
        JovBlockHeadOf(blocks[c.damaged])->dwMagic = 0xBAD0BAD0;
        for (int i : c.firstOk) {
            EXPECT_EQ(pool.GetStack(), blocks[i]);
        }
        EXPECT_EQ(pool.GetStack(), nullptr);
        EXPECT_EQ(pool.FreeNum(), c.kept.size());
        for (int i : c.kept) {
            EXPECT_EQ(pool.GetStack(), blocks[i]);
        }
        EXPECT_EQ(pool.FreeNum(), 0u);
        void* fresh = pool.GetStack();
        for (void* b : blocks) {
            EXPECT_NE(fresh, b);
        }
        // The pool dropped the damaged block; mended, it goes back with the others so that
        // freeing the pools releases it.
        TJovBlockHead* mended = JovBlockHeadOf(blocks[c.damaged]);
        mended->dwMagic = pool.Magic();
        mended->dwFreeFlag = 0;
        for (void* b : blocks) {
            JovFreeMem(b);
        }
        JovFreeMem(fresh);
        JovCtx().FreePools();
        JovCtx().CreatePools();
    }
}

// Threads take and give back blocks of mixed sizes; a block handed to two threads at once
// would show another thread's mark.
TEST_F(Pools, NoBlockIsHandedToTwoThreadsAtOnce) {
    constexpr int kThreads = 8;
    const uint32_t allocsBefore = JovCtx().MemAllocCalls();
    const uint32_t freesBefore = JovCtx().MemFreeCalls();
    std::atomic<bool> clash{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &clash] {
            std::mt19937 rng(static_cast<unsigned>(t));
            std::vector<uint32_t*> held;
            for (int i = 0; i < 20000; ++i) {
                if (held.size() < 16 && (rng() & 1)) {
                    auto* p = static_cast<uint32_t*>(JovAllocMem(4 + rng() % 2000));
                    ASSERT_NE(p, nullptr);
                    *p = static_cast<uint32_t>(t);
                    held.push_back(p);
                } else if (!held.empty()) {
                    uint32_t* p = held.back();
                    held.pop_back();
                    if (*p != static_cast<uint32_t>(t)) {
                        clash = true;
                    }
                    JovFreeMem(p);
                }
            }
            for (uint32_t* p : held) {
                JovFreeMem(p);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_FALSE(clash.load());
    for (CJovStack& pool : JovCtx().m_atSizeStack) {
        EXPECT_EQ(pool.FreeNum(), pool.TotalNum()) << "pool of " << pool.BlockSize();
    }
    EXPECT_EQ(JovCtx().MemAllocCalls() - allocsBefore, JovCtx().MemFreeCalls() - freesBefore);
}

TEST_F(Pools, FreeAllReleasesFreeBlocksAndLeavesHeldOnesAlone) {
    void* held = JovAllocMem(64);
    std::memset(held, 0x77, 64);
    void* freed = JovAllocMem(64);
    JovFreeMem(freed);
    CJovStack& pool = PoolOfSize(64);
    EXPECT_EQ(pool.TotalNum(), 2u);
    EXPECT_EQ(pool.FreeNum(), 1u);
    JovCtx().FreePools();
    EXPECT_EQ(pool.TotalNum(), 0u);
    EXPECT_EQ(pool.FreeNum(), 0u);
    EXPECT_EQ(JovAllocMem(64), nullptr) << "no pool between stop and start";
    EXPECT_EQ(JovBlockHeadOf(held)->dwMagic, pool.Magic());
    EXPECT_EQ(static_cast<uint8_t*>(held)[63], 0x77);
    std::free(JovBlockHeadOf(held));
    JovCtx().CreatePools();
    void* again = JovAllocMem(64);
    EXPECT_NE(again, nullptr);
    JovFreeMem(again);
}

// A thread that runs the jobs it is given one at a time, so that a test can act on one thread
// across several steps.
class CWorker {
public:
    CWorker() : m_thread([this] { Loop(); }) {}
    ~CWorker() {
        Run(nullptr);
        m_thread.join();
    }
    CWorker(const CWorker&) = delete;
    CWorker& operator=(const CWorker&) = delete;

    // Runs job on the worker and returns once it is done (a null job ends the worker).
    void Run(std::function<void()> job) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_job = std::move(job);
        m_pending = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return !m_pending; });
    }

private:
    void Loop() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_cv.wait(lock, [this] { return m_pending; });
            std::function<void()> job = std::move(m_job);
            if (job) {
                job();
            }
            m_pending = false;
            m_cv.notify_all();
            if (!job) {
                return;
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::function<void()> m_job;
    bool m_pending = false;
    std::thread m_thread;
};

// One thread takes the blocks and another gives them back, round after round: the blocks come
// back to the taker instead of staying with the giver, so the pool stops growing.
TEST_F(Pools, BlocksGivenBackOnAnotherThreadAreTakenAgain) {
    constexpr int kRounds = 20;
    constexpr int kPerRound = 1000;
    CWorker taker;
    CWorker giver;
    std::vector<void*> blocks;
    for (int round = 0; round < kRounds; ++round) {
        taker.Run([&] {
            for (int i = 0; i < kPerRound; ++i) {
                blocks.push_back(JovAllocMem(200));
            }
        });
        giver.Run([&] {
            for (void* p : blocks) {
                JovFreeMem(p);
            }
            blocks.clear();
        });
    }
    CJovStack& pool = PoolOfSize(256);
    EXPECT_LT(pool.TotalNum(), 2u * kPerRound) << "blocks are reused across the threads";
    EXPECT_EQ(pool.FreeNum(), pool.TotalNum());
}

// A thread keeps free blocks of its own. Once the pools are freed and made again, those blocks
// are neither counted nor handed out: the thread's next block is a new one.
TEST_F(Pools, BlocksAThreadKeptAreNotHandedOutAfterTheStop) {
    CWorker worker;
    void* kept = nullptr;
    worker.Run([&] {
        kept = JovAllocMem(100);
        std::memset(kept, 0x3C, 100);
        JovFreeMem(kept);
    });
    CJovStack& pool = PoolOfSize(128);
    EXPECT_EQ(pool.FreeNum(), 1u);
    JovCtx().FreePools();
    EXPECT_EQ(pool.FreeNum(), 0u);
    JovCtx().CreatePools();
    EXPECT_EQ(pool.FreeNum(), 0u) << "the kept block belongs to the pools that were freed";
    uint8_t first = 0xFF;
    worker.Run([&] {
        auto* p = static_cast<uint8_t*>(JovAllocMem(100));
        first = p[0];
        JovFreeMem(p);
    });
    EXPECT_EQ(first, 0) << "a new, zeroed block";
    EXPECT_EQ(pool.TotalNum(), 1u);
    EXPECT_EQ(pool.FreeNum(), 1u);
}

TEST_F(Pools, PreallocatedBlocksWaitOnTheFreeList) {
    CJovStack pool(100, 0x12341234);
    ASSERT_EQ(pool.CreateStack(5), 1);
    EXPECT_EQ(pool.TotalNum(), 5u);
    EXPECT_EQ(pool.FreeNum(), 5u);
    void* p = pool.GetStack();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.FreeNum(), 4u);
    EXPECT_EQ(pool.TotalNum(), 5u);
    pool.ReturnStack(p);
    pool.FreeAll();
}

TEST(MemCheck, ReportsTheFlag) {
    EXPECT_EQ(JovSetMemCheck(0), 0);
    EXPECT_EQ(JovSetMemCheck(5), 1);
}

}  // namespace
