#pragma once
// Blocks of the pools: the header before every block and the free lists they are linked on.
#include <cstddef>
#include <cstdint>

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

// A free list, doubly linked through the block headers, newest at the head.
struct TJovFreeList {
    TJovBlockHead* pHead = nullptr;
    TJovBlockHead* pTail = nullptr;
    uint32_t dwCount = 0;

    void PushHead(TJovBlockHead* head) {
        head->pPrev = nullptr;
        head->pNext = pHead;
        if (pHead != nullptr) {
            pHead->pPrev = head;
        } else {
            pTail = head;
        }
        pHead = head;
        ++dwCount;
    }
    // Unlinks the head and returns it when it carries magic. A head without it means a damaged
    // list: the intact run that ends at the tail is kept (the count follows), *damaged is set
    // and null is returned. An empty list returns null.
    TJovBlockHead* PopHead(uint32_t magic, bool* damaged);
};
