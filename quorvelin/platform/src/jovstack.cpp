// Block pools: constant-time take and give-back. A pool keeps its free blocks on a shared list
// under its lock; the size-class pools also let every thread keep a few free blocks of its own
// (jovpoolcache), so that the usual take and give-back need no lock. Blocks stay free for reuse
// until the pool is freed.
#include "src/jovstack.h"

#include <cstdlib>
#include <cstring>

#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "src/jovpoolcache.h"

// User data starts one header after the malloc address, so it keeps this alignment only while
// sizeof(TJovBlockHead) is a multiple of 16.
static_assert(alignof(std::max_align_t) >= 16, "system blocks must be 16-byte aligned");

namespace {

// Holds a pool lock for one scope; false when it could not be taken.
class CPoolLock {
public:
    // The result must be tested before the pool is touched; a failed take also keeps the
    // destructor from giving back a semaphore it does not hold.
    explicit CPoolLock(SEMHANDLE lock) : m_hLock(lock), m_bHeld(JovSemTake(lock) != 0) {}
    ~CPoolLock() {
        if (m_bHeld) {
            JovSemGive(m_hLock);
        }
    }
    CPoolLock(const CPoolLock&) = delete;
    CPoolLock& operator=(const CPoolLock&) = delete;
    explicit operator bool() const { return m_bHeld; }

private:
    SEMHANDLE m_hLock;
    bool m_bHeld;
};

// An odd epoch marks a living pool, an even one a freed pool.
bool Alive(uint32_t epoch) {
    return (epoch & 1) != 0;
}

void LogDamaged() {
    JovLog(1, "GetStack() TopNode's header.flag is illegal\n");
}

// Clearing the flag marks the block as in use, otherwise its next return would be ignored as a
// double free. The contents are left as the last user wrote them; only blocks fresh from NewBlock
// are zeroed.
void* HandOut(TJovBlockHead* head) {
    head->dwFreeFlag = 0;
    head->pPrev = nullptr;
    head->pNext = nullptr;
    return head + 1;
}

}  // namespace

// Null with *damaged unchanged means the list was empty; null with *damaged set means the head's
// magic was wrong. The function never clears *damaged, so callers start it at false.
TJovBlockHead* TJovFreeList::PopHead(uint32_t magic, bool* damaged) {
    TJovBlockHead* head = pHead;
    if (head == nullptr) {
        return nullptr;
    }
    pHead = head->pNext;
    if (pHead != nullptr) {
        pHead->pPrev = nullptr;
    } else {
        pTail = nullptr;
    }
    if (head->dwMagic == magic) {
        --dwCount;
        return head;
    }
    // Damaged: keep the intact run that ends at the tail.
    *damaged = true;
    // The old count is useless once blocks are dropped, so it is rebuilt by walking back from the
    // tail. With a bad head H in H, A, X, B, C and X bad as well, the walk counts C and B and
    // stops at X: the list becomes B, C with a count of 2.
    dwCount = 0;
    if (pTail != nullptr && pTail->dwMagic == magic) {
        TJovBlockHead* node = pTail;
        dwCount = 1;
        node->pNext = nullptr;
        while (node->pPrev != nullptr && node->pPrev->dwMagic == magic) {
            node = node->pPrev;
            ++dwCount;
        }
        node->pPrev = nullptr;
        pHead = node;
    } else {
        pHead = nullptr;
        pTail = nullptr;
    }
    return nullptr;
}

// The block size and magic must be set before this call. With n = 0 the pool starts empty and
// grows on demand. If a block cannot be allocated, FreeAll undoes the blocks and the lock made so
// far.
BOOL CJovStack::CreateStack(uint32_t n) {
    if (!JovSemBCreate(&m_hLock)) {
        return 0;
    }
    m_tShared = TJovFreeList{};
    m_dwFreeNum.store(0);
    m_dwTotal.store(0);
    // The epoch must be odd before the loop, because ReturnShared ignores blocks of a pool that is
    // not alive. It also differs from the previous generation, which exposes stale thread caches:
    // after a freed epoch of 4 comes (4 + 2) | 1 = 7.
    m_dwEpoch.store((m_dwEpoch.load() + 2) | 1u, std::memory_order_release);
    for (uint32_t i = 0; i < n; ++i) {
        void* user = NewBlock();
        if (user == nullptr) {
            JovLog(1, "CJovStack::CreateStack malloc error!\n");
            FreeAll();
            return 0;
        }
        m_dwTotal.fetch_add(1, std::memory_order_relaxed);
        // NewBlock leaves the free flag at 0, so the block goes through the normal return path and
        // is counted as free there.
        ReturnShared(JovBlockHeadOf(user));
    }
    return 1;
}

// A slot number out of range changes nothing.
void CJovStack::UseThreadCaches(uint32_t slot) {
    if (slot < JOV_POOL_CACHE_SLOTS) {
        m_iCacheSlot = static_cast<int>(slot);
        m_dwCacheCap = JovPoolCacheCapacity(m_dwBlockSize);
        m_dwCacheBatch = JovPoolCacheBatch(m_dwBlockSize);
        JovPoolCacheBind(slot, this);
    }
}

// The caller adds the block to m_dwTotal; nothing is counted here.
void* CJovStack::NewBlock() {
    void* raw = std::malloc(sizeof(TJovBlockHead) + m_dwBlockSize);
    if (raw == nullptr) {
        return nullptr;
    }
    auto* head = static_cast<TJovBlockHead*>(raw);
    head->dwMagic = m_dwMagic;
    head->dwFreeFlag = 0;
    head->pPrev = nullptr;
    head->pNext = nullptr;
    void* user = head + 1;
    std::memset(user, 0, m_dwBlockSize);
    return user;
}

// An empty list makes the pool grow by one block. Null means the pool is freed, the lock or malloc
// failed, or the head was damaged.
void* CJovStack::GetShared() {
    if (!Alive(Epoch())) {
        return nullptr;
    }
    void* user = nullptr;
    bool damaged = false;
    {
        CPoolLock lock(m_hLock);
        if (!lock) {
            return nullptr;
        }
        if (TJovBlockHead* head = m_tShared.PopHead(m_dwMagic, &damaged)) {
            m_dwFreeNum.store(m_tShared.dwCount, std::memory_order_relaxed);
            return HandOut(head);
        }
        m_dwFreeNum.store(m_tShared.dwCount, std::memory_order_relaxed);
        // Damage fails this call instead of growing the pool; the next call can use the run that
        // PopHead saved.
        if (!damaged) {
            user = NewBlock();
            if (user != nullptr) {
                m_dwTotal.fetch_add(1, std::memory_order_relaxed);
            }
        }
    }
    // Logging waits until the lock is released.
    if (damaged) {
        LogDamaged();
    } else if (user == nullptr) {
        JovLog(1, "GetStack() malloc failure\n");
    }
    return user;
}

void CJovStack::ReturnShared(TJovBlockHead* head) {
    if (!Alive(Epoch())) {
        return;
    }
    bool foreign = false;
    {
        CPoolLock lock(m_hLock);
        if (!lock) {
            return;
        }
        // The magic is checked first, since the flag of a foreign header means nothing. Testing
        // and setting the flag under the lock lets only one of two threads returning the same
        // block put it on the list.
        if (head->dwMagic != m_dwMagic) {
            foreign = true;
        } else if (head->dwFreeFlag != 1) {
            head->dwFreeFlag = 1;
            m_tShared.PushHead(head);
            m_dwFreeNum.store(m_tShared.dwCount, std::memory_order_relaxed);
        }
    }
    if (foreign) {
        JovLog(1, "ReturnStack() header.flag is illegal\n");
    }
}

void* CJovStack::GetCachedSlow(TJovCacheSlot& slot) {
    const uint32_t epoch = Epoch();
    if (!Alive(epoch)) {
        return nullptr;
    }
    // The cached blocks come from an earlier generation, so they go back to the system before the
    // slot joins the current one.
    if (slot.dwEpoch != epoch) {
        ReleaseList(slot.tList, m_dwMagic);
        slot.dwEpoch = epoch;
        slot.dwEpochSeen.store(epoch, std::memory_order_relaxed);
    }
    bool damaged = false;
    if (slot.tList.pHead == nullptr) {
        void* fresh = Refill(slot.tList, epoch, &damaged);
        slot.dwCount.store(slot.tList.dwCount, std::memory_order_relaxed);
        if (damaged) {
            LogDamaged();
        }
        // A fresh block goes straight to the caller without entering the cache. Null with a filled
        // cache means that shared blocks were moved, and one is popped below.
        if (fresh != nullptr || slot.tList.pHead == nullptr) {
            return fresh;
        }
        // Refill may move some blocks and then meet a damaged one; that was logged above, so the
        // flag is reset for the cache's own pop.
        damaged = false;
    }
    TJovBlockHead* head = slot.tList.PopHead(m_dwMagic, &damaged);
    slot.dwCount.store(slot.tList.dwCount, std::memory_order_relaxed);
    if (head == nullptr) {
        if (damaged) {
            LogDamaged();
        }
        return nullptr;
    }
    return HandOut(head);
}

void CJovStack::ReturnCachedSlow(TJovCacheSlot& slot, TJovBlockHead* head) {
    const uint32_t epoch = Epoch();
    if (!Alive(epoch)) {
        return;
    }
    if (head->dwMagic != m_dwMagic) {
        JovLog(1, "ReturnStack() header.flag is illegal\n");
        return;
    }
    if (head->dwFreeFlag == 1) {
        return;  // freed twice: it is free once
    }
    if (slot.dwEpoch != epoch) {
        ReleaseList(slot.tList, m_dwMagic);
        slot.dwEpoch = epoch;
        slot.dwEpochSeen.store(epoch, std::memory_order_relaxed);
    }
    // A full cache first hands one batch to the shared list. With a capacity of 32 and a batch of
    // 16, for example, it drops to 16 and ends at 17 with this block.
    if (slot.tList.dwCount >= m_dwCacheCap) {
        TakeFromCache(slot.tList, epoch, m_dwCacheBatch);
    }
    head->dwFreeFlag = 1;
    slot.tList.PushHead(head);
    slot.dwCount.store(slot.tList.dwCount, std::memory_order_relaxed);
}

// Moves up to one batch from the shared list into the cache. Only when that yields nothing and no
// damage is found does it return one new block. Null is therefore no proof of failure: the caller
// must look at the cache.
void* CJovStack::Refill(TJovFreeList& cache, uint32_t epoch, bool* damaged) {
    void* user = nullptr;
    {
        CPoolLock lock(m_hLock);
        // FreeAll changes the epoch under this lock, so the value the caller read earlier is
        // compared again here.
        if (!lock || Epoch() != epoch) {
            return nullptr;
        }
        const uint32_t want = m_dwCacheBatch;
        for (uint32_t moved = 0; moved < want; ++moved) {
            TJovBlockHead* head = m_tShared.PopHead(m_dwMagic, damaged);
            if (head == nullptr) {
                break;
            }
            cache.PushHead(head);
        }
        m_dwFreeNum.store(m_tShared.dwCount, std::memory_order_relaxed);
        if (cache.pHead != nullptr || *damaged) {
            return nullptr;
        }
        user = NewBlock();
        if (user != nullptr) {
            m_dwTotal.fetch_add(1, std::memory_order_relaxed);
        }
    }
    if (user == nullptr) {
        JovLog(1, "GetStack() malloc failure\n");
    }
    return user;
}

// Moves up to n blocks, or all of them when n is 0, to the shared list. The caller must refresh
// the slot's dwCount afterwards.
void CJovStack::TakeFromCache(TJovFreeList& cache, uint32_t epoch, uint32_t n) {
    if (cache.pHead == nullptr) {
        return;
    }
    if (epoch == Epoch() && Alive(epoch)) {
        CPoolLock lock(m_hLock);
        if (lock && epoch == Epoch()) {
            bool damaged = false;
            for (uint32_t moved = 0; n == 0 || moved < n; ++moved) {
                TJovBlockHead* head = cache.PopHead(m_dwMagic, &damaged);
                if (head == nullptr) {
                    break;
                }
                m_tShared.PushHead(head);
            }
            m_dwFreeNum.store(m_tShared.dwCount, std::memory_order_relaxed);
            return;
        }
    }
    // The generation the blocks belong to has been freed.
    ReleaseList(cache, m_dwMagic);
}

void CJovStack::ReleaseList(TJovFreeList& list, uint32_t magic) {
    TJovBlockHead* node = list.pHead;
    // The walk ends at the first wrong magic, because the links in a damaged header cannot be
    // followed; the blocks behind it are abandoned.
    while (node != nullptr && node->dwMagic == magic) {
        // The link must be read before free, as the header is part of the freed memory.
        TJovBlockHead* next = node->pNext;
        std::free(node);
        node = next;
    }
    list = TJovFreeList{};
}

// Frees only blocks that are on a list. Blocks still in use stay allocated, and ReturnShared
// ignores them while the pool is freed. A second call finds an even epoch and does nothing.
void CJovStack::FreeAll() {
    const uint32_t epoch = Epoch();
    if (!Alive(epoch)) {
        return;
    }
    JovSemTake(m_hLock);
    ReleaseList(m_tShared, m_dwMagic);
    m_dwFreeNum.store(0);
    m_dwTotal.store(0);
    const uint32_t freed = epoch + 1;
    m_dwEpoch.store(freed, std::memory_order_release);
    // The member is cleared while the lock is still held; the local copy is then used to give and
    // delete it.
    SEMHANDLE lock = m_hLock;
    m_hLock = nullptr;
    JovSemGive(lock);
    JovSemDelete(lock);
    // The free blocks this thread keeps go too; those of other threads go back to the system
    // when their thread next uses the pool or ends.
    if (m_iCacheSlot >= 0) {
        if (TJovPoolCache* cache = JovPoolCacheOfThread()) {
            TJovCacheSlot& slot = cache->atSlot[m_iCacheSlot];
            ReleaseList(slot.tList, m_dwMagic);
            slot.dwEpoch = freed;
            slot.dwEpochSeen.store(freed, std::memory_order_relaxed);
            slot.dwCount.store(0, std::memory_order_relaxed);
        }
    }
}

// The two parts are read one after the other without the lock, so a batch moving between shared
// list and cache meanwhile may be counted twice or missed.
uint32_t CJovStack::FreeNum() const {
    uint32_t n = m_dwFreeNum.load(std::memory_order_relaxed);
    if (m_iCacheSlot >= 0) {
        n += JovPoolCacheFreeNum(static_cast<uint32_t>(m_iCacheSlot), Epoch());
    }
    return n;
}
