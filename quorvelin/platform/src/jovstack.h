#pragma once
// One block pool: a free list of equal blocks, each behind a header that names its pool.
#include <cstddef>
#include <cstdint>

#include "jov/jovapi.h"

// Header placed right before the user part of every block. Pointer-sized links; padded so the
// user part keeps the 16-byte alignment of the system allocator.
struct alignas(16) TJovBlockHead {
    uint32_t dwMagic;
    uint32_t dwFreeFlag;
    TJovBlockHead* pPrev;
    TJovBlockHead* pNext;
};
static_assert(sizeof(TJovBlockHead) == 32, "block header size");
static_assert(offsetof(TJovBlockHead, dwMagic) == 0, "magic first");
static_assert(offsetof(TJovBlockHead, dwFreeFlag) == 4, "free flag second");
static_assert(offsetof(TJovBlockHead, pPrev) == 8, "previous link");
static_assert(offsetof(TJovBlockHead, pNext) == 16, "next link");

inline TJovBlockHead* JovBlockHeadOf(void* user) {
    return reinterpret_cast<TJovBlockHead*>(static_cast<char*>(user) - sizeof(TJovBlockHead));
}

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
    // Gives every block of the free list back to the system and deletes the lock.
    void FreeAll();

    uint32_t FreeNum() const { return m_dwFreeNum; }
    uint32_t TotalNum() const { return m_dwTotal; }
    uint32_t BlockSize() const { return m_dwBlockSize; }
    uint32_t Magic() const { return m_dwMagic; }

private:
    void* NewBlock();

    uint32_t m_dwFreeNum = 0;
    uint32_t m_dwTotal = 0;
    TJovBlockHead* m_pHead = nullptr;
    TJovBlockHead* m_pTail = nullptr;
    SEMHANDLE m_hLock = nullptr;
    const uint32_t m_dwBlockSize;
    const uint32_t m_dwMagic;
};
