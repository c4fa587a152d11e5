#pragma once
// Per-thread caches of the size-class pools: each thread keeps a few free blocks of every class
// for itself, so that JovAllocMem and JovFreeMem take no lock and touch no shared counter in
// the usual case. Blocks move between a cache and its pool's shared list in batches. The alloc
// and free call counters are kept per thread as well and summed when read.
#include <atomic>
#include <cstdint>

#include "src/jovfreelist.h"

#define JOV_POOL_CACHE_SLOTS 17

class CJovStack;

// One pool's blocks in one thread's cache. The list is the thread's own; the mirrors are read
// by the show commands of other threads.
struct TJovCacheSlot {
    TJovFreeList tList;
    uint32_t dwEpoch = 0;                  // the pool generation the blocks belong to
    std::atomic<uint32_t> dwCount{0};      // tList.dwCount
    std::atomic<uint32_t> dwEpochSeen{0};  // dwEpoch
};

struct TJovPoolCache {
    TJovCacheSlot atSlot[JOV_POOL_CACHE_SLOTS];
    std::atomic<uint32_t> dwAllocs{0};
    std::atomic<uint32_t> dwFrees{0};
    TJovPoolCache* pNext = nullptr;
};

// The calling thread's cache once made (constant-initialised: read without a TLS wrapper).
extern constinit thread_local TJovPoolCache* t_pJovPoolCache;
// Makes the calling thread's cache; null while the thread is ending.
TJovPoolCache* JovPoolCacheCreate();

// The calling thread's cache, made on first use; null while the thread is ending: the pools
// then work on their shared lists alone.
inline TJovPoolCache* JovPoolCacheOfThread() {
    TJovPoolCache* cache = t_pJovPoolCache;
    return cache != nullptr ? cache : JovPoolCacheCreate();
}

// Names the pool behind a cache slot (CJovStack::UseThreadCaches).
void JovPoolCacheBind(uint32_t slot, CJovStack* pool);

// How many blocks of a pool of blockSize bytes a thread keeps at most, and how many move
// between its cache and the shared list at once.
uint32_t JovPoolCacheCapacity(uint32_t blockSize);
uint32_t JovPoolCacheBatch(uint32_t blockSize);

// Free blocks of generation epoch that the threads' caches keep in a slot.
uint32_t JovPoolCacheFreeNum(uint32_t slot, uint32_t epoch);

// The successful JovAllocMem calls and the recognised JovFreeMem calls, counted per thread
// (cache null: a thread that is ending).
void JovPoolCountRetired(bool alloc);
inline void JovPoolCount(TJovPoolCache* cache, bool alloc) {
    if (cache == nullptr) {
        JovPoolCountRetired(alloc);
        return;
    }
    // Only this thread writes its counters.
    std::atomic<uint32_t>& counter = alloc ? cache->dwAllocs : cache->dwFrees;
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
uint32_t JovPoolAllocCalls();
uint32_t JovPoolFreeCalls();
