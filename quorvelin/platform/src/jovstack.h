#pragma once
// One block pool: a free list of equal blocks, each behind a header that names its pool.
#include <atomic>
#include <cstdint>

#include "jov/jovapi.h"
#include "src/jovfreelist.h"
#include "src/jovpoolcache.h"

class JOV_API CJovStack {
public:
    CJovStack(uint32_t blockSize, uint32_t magic) : m_dwBlockSize(blockSize), m_dwMagic(magic) {}
    CJovStack(const CJovStack&) = delete;
    CJovStack& operator=(const CJovStack&) = delete;

    // Creates the lock and the empty list, then obtains n blocks for the free list. 1 / 0.
    BOOL CreateStack(uint32_t n);
    // A block's user part, or null.
    void* GetStack();
    // Takes a block back onto the free list.
    void ReturnStack(void* user);
    // The same with the calling thread's cache (JovPoolCacheOfThread) already at hand.
    void* GetStack(TJovPoolCache* cache);
    void ReturnStack(TJovPoolCache* cache, void* user);
    // Gives every block of the free list back to the system and deletes the lock.
    void FreeAll();

    // Free blocks: those of the shared list and those kept by the threads' caches.
    uint32_t FreeNum() const;
    uint32_t TotalNum() const { return m_dwTotal.load(std::memory_order_relaxed); }
    uint32_t BlockSize() const { return m_dwBlockSize; }
    uint32_t Magic() const { return m_dwMagic; }

    // Lets every thread keep a few free blocks of this pool for itself (cache slot slot), so
    // that taking and giving back a block costs no lock. For pools that live as long as the
    // program (those of the library's context).
    void UseThreadCaches(uint32_t slot);

    // The pool's generation: odd from CreateStack to FreeAll, even otherwise.
    uint32_t Epoch() const { return m_dwEpoch.load(std::memory_order_acquire); }
    // Moves up to n blocks of a thread's cache list onto the shared list (all when n is 0);
    // blocks of an earlier generation go back to the system instead.
    void TakeFromCache(TJovFreeList& cache, uint32_t epoch, uint32_t n);
    // Gives every block of a list back to the system (blocks of a generation already freed).
    static void ReleaseList(TJovFreeList& list, uint32_t magic);

private:
    void* NewBlock();
    void* GetShared();
    void ReturnShared(TJovBlockHead* head);
    void* GetCached(TJovPoolCache& cache);
    void ReturnCached(TJovPoolCache& cache, TJovBlockHead* head);
    // What the two above do when the block is not simply taken from or put on the cache list.
    void* GetCachedSlow(TJovCacheSlot& slot);
    void ReturnCachedSlow(TJovCacheSlot& slot, TJovBlockHead* head);
    // Fills an empty cache list from the shared list; a block obtained from the system when the
    // shared list is empty is returned directly. Null with *damaged when the shared list was
    // found damaged before any block was taken.
    void* Refill(TJovFreeList& cache, uint32_t epoch, bool* damaged);

    TJovFreeList m_tShared;  // under m_hLock
    std::atomic<uint32_t> m_dwFreeNum{0};
    std::atomic<uint32_t> m_dwTotal{0};
    std::atomic<uint32_t> m_dwEpoch{0};
    SEMHANDLE m_hLock = nullptr;
    int m_iCacheSlot = -1;
    uint32_t m_dwCacheCap = 0;    // blocks a thread keeps at most
    uint32_t m_dwCacheBatch = 0;  // blocks moved between a cache and the shared list at once
    const uint32_t m_dwBlockSize;
    const uint32_t m_dwMagic;
};

// The usual take and give-back: one block off or onto the calling thread's own list.
inline void* CJovStack::GetCached(TJovPoolCache& cache) {
    TJovCacheSlot& slot = cache.atSlot[m_iCacheSlot];
    TJovBlockHead* head = slot.tList.pHead;
    if (head == nullptr || slot.dwEpoch != Epoch() || head->dwMagic != m_dwMagic) {
        return GetCachedSlow(slot);
    }
    slot.tList.pHead = head->pNext;
    if (head->pNext != nullptr) {
        head->pNext->pPrev = nullptr;
    } else {
        slot.tList.pTail = nullptr;
    }
    slot.dwCount.store(--slot.tList.dwCount, std::memory_order_relaxed);
    head->dwFreeFlag = 0;
    head->pNext = nullptr;
    return head + 1;
}

inline void CJovStack::ReturnCached(TJovPoolCache& cache, TJovBlockHead* head) {
    TJovCacheSlot& slot = cache.atSlot[m_iCacheSlot];
    const uint32_t epoch = Epoch();
    if ((epoch & 1) == 0 || slot.dwEpoch != epoch || head->dwMagic != m_dwMagic ||
        head->dwFreeFlag == 1 || slot.tList.dwCount >= m_dwCacheCap) {
        ReturnCachedSlow(slot, head);
        return;
    }
    head->dwFreeFlag = 1;
    slot.tList.PushHead(head);
    slot.dwCount.store(slot.tList.dwCount, std::memory_order_relaxed);
}

inline void* CJovStack::GetStack(TJovPoolCache* cache) {
    return m_iCacheSlot >= 0 && cache != nullptr ? GetCached(*cache) : GetShared();
}

inline void CJovStack::ReturnStack(TJovPoolCache* cache, void* user) {
    if (user == nullptr) {
        return;
    }
    if (m_iCacheSlot >= 0 && cache != nullptr) {
        ReturnCached(*cache, JovBlockHeadOf(user));
    } else {
        ReturnShared(JovBlockHeadOf(user));
    }
}

inline void* CJovStack::GetStack() {
    return GetStack(m_iCacheSlot >= 0 ? JovPoolCacheOfThread() : nullptr);
}

inline void CJovStack::ReturnStack(void* user) {
    ReturnStack(m_iCacheSlot >= 0 ? JovPoolCacheOfThread() : nullptr, user);
}
