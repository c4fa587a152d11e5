#include "src/jovpoolcache.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "src/jovstack.h"

namespace {

// The caches of the threads alive, the pools behind the slots, and the call counts of the
// threads that have ended. Constant-initialised and never destroyed, so a thread that ends
// while the program exits still finds it.
struct TRegistry {
    std::mutex lock;
    TJovPoolCache* pHead = nullptr;
    std::atomic<CJovStack*> apPool[JOV_POOL_CACHE_SLOTS] = {};
    std::atomic<uint32_t> dwRetiredAllocs{0};
    std::atomic<uint32_t> dwRetiredFrees{0};
};
constinit TRegistry g_registry;

thread_local bool t_bEnded = false;

// Blocks of at most this many bytes per class stay with a thread (at least one block).
constexpr uint32_t kCacheBytes = 256 * 1024;
constexpr uint32_t kMaxCached = 64;

// Gives an ending thread's free blocks back to their pools and keeps its call counts.
void Retire(TJovPoolCache& cache) {
    for (uint32_t slot = 0; slot < JOV_POOL_CACHE_SLOTS; ++slot) {
        TJovCacheSlot& s = cache.atSlot[slot];
        if (CJovStack* pool = g_registry.apPool[slot].load(std::memory_order_acquire)) {
            pool->TakeFromCache(s.tList, s.dwEpoch, 0);
        }
    }
    std::lock_guard<std::mutex> lock(g_registry.lock);
    for (TJovPoolCache** link = &g_registry.pHead; *link != nullptr; link = &(*link)->pNext) {
        if (*link == &cache) {
            *link = cache.pNext;
            break;
        }
    }
    g_registry.dwRetiredAllocs.fetch_add(cache.dwAllocs.load(), std::memory_order_relaxed);
    g_registry.dwRetiredFrees.fetch_add(cache.dwFrees.load(), std::memory_order_relaxed);
}

// Owns the calling thread's cache and retires it when the thread ends.
struct CCacheOwner {
    std::unique_ptr<TJovPoolCache> pCache;
    CCacheOwner() = default;
    CCacheOwner(const CCacheOwner&) = delete;
    CCacheOwner& operator=(const CCacheOwner&) = delete;
    ~CCacheOwner() {
        t_bEnded = true;
        t_pJovPoolCache = nullptr;
        if (pCache != nullptr) {
            Retire(*pCache);
        }
    }
};

}  // namespace

constinit thread_local TJovPoolCache* t_pJovPoolCache = nullptr;

TJovPoolCache* JovPoolCacheCreate() {
    if (t_bEnded) {
        return nullptr;
    }
    thread_local CCacheOwner owner;
    if (owner.pCache == nullptr) {
        owner.pCache = std::make_unique<TJovPoolCache>();
        std::lock_guard<std::mutex> lock(g_registry.lock);
        owner.pCache->pNext = g_registry.pHead;
        g_registry.pHead = owner.pCache.get();
    }
    t_pJovPoolCache = owner.pCache.get();
    return t_pJovPoolCache;
}

void JovPoolCacheBind(uint32_t slot, CJovStack* pool) {
    if (slot < JOV_POOL_CACHE_SLOTS) {
        g_registry.apPool[slot].store(pool, std::memory_order_release);
    }
}

uint32_t JovPoolCacheCapacity(uint32_t blockSize) {
    return std::clamp<uint32_t>(kCacheBytes / std::max<uint32_t>(blockSize, 1), 1, kMaxCached);
}

uint32_t JovPoolCacheBatch(uint32_t blockSize) {
    return std::max<uint32_t>(JovPoolCacheCapacity(blockSize) / 2, 1);
}

uint32_t JovPoolCacheFreeNum(uint32_t slot, uint32_t epoch) {
    if (slot >= JOV_POOL_CACHE_SLOTS) {
        return 0;
    }
    uint32_t n = 0;
    std::lock_guard<std::mutex> lock(g_registry.lock);
    for (const TJovPoolCache* c = g_registry.pHead; c != nullptr; c = c->pNext) {
        const TJovCacheSlot& s = c->atSlot[slot];
        if (s.dwEpochSeen.load(std::memory_order_relaxed) == epoch) {
            n += s.dwCount.load(std::memory_order_relaxed);
        }
    }
    return n;
}

void JovPoolCountRetired(bool alloc) {
    (alloc ? g_registry.dwRetiredAllocs : g_registry.dwRetiredFrees)
        .fetch_add(1, std::memory_order_relaxed);
}

namespace {

// A call count: that of the threads that have ended and those of the threads alive.
uint32_t SumCalls(std::atomic<uint32_t> TRegistry::*retired,
                  std::atomic<uint32_t> TJovPoolCache::*counter) {
    std::lock_guard<std::mutex> lock(g_registry.lock);
    uint32_t n = (g_registry.*retired).load(std::memory_order_relaxed);
    for (const TJovPoolCache* c = g_registry.pHead; c != nullptr; c = c->pNext) {
        n += (c->*counter).load(std::memory_order_relaxed);
    }
    return n;
}

}  // namespace

uint32_t JovPoolAllocCalls() {
    return SumCalls(&TRegistry::dwRetiredAllocs, &TJovPoolCache::dwAllocs);
}

uint32_t JovPoolFreeCalls() {
    return SumCalls(&TRegistry::dwRetiredFrees, &TJovPoolCache::dwFrees);
}
