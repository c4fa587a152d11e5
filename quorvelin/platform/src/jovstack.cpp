// Block pools: constant-time take and give-back under one lock per pool. Blocks stay on the
// free list for reuse until the pool is freed.
#include "jovstack.h"

#include <cstdlib>
#include <cstring>

#include "jov/jovlog.h"
#include "jov/jovos.h"

static_assert(alignof(std::max_align_t) >= 16, "system blocks must be 16-byte aligned");

BOOL CJovStack::CreateStack(uint32_t n) {
    if (!JovSemBCreate(&m_hLock)) {
        return 0;
    }
    m_dwFreeNum = 0;
    m_dwTotal = 0;
    m_pHead = nullptr;
    m_pTail = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        void* user = NewBlock();
        if (user == nullptr) {
            JovLog(1, "CJovStack::CreateStack malloc error!\n");
            FreeAll();
            return 0;
        }
        ++m_dwTotal;
        ReturnStack(user);
    }
    return 1;
}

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

void* CJovStack::GetStack() {
    if (m_hLock == nullptr || !JovSemTake(m_hLock)) {
        return nullptr;
    }
    if (m_pHead != nullptr) {
        TJovBlockHead* head = m_pHead;
        m_pHead = head->pNext;
        if (m_pHead != nullptr) {
            m_pHead->pPrev = nullptr;
        } else {
            m_pTail = nullptr;
        }
        if (head->dwMagic == m_dwMagic) {
            head->dwFreeFlag = 0;
            head->pPrev = nullptr;
            head->pNext = nullptr;
            --m_dwFreeNum;
            JovSemGive(m_hLock);
            return head + 1;
        }
        // The list is damaged: keep the intact run that ends at the tail.
        m_dwFreeNum = 0;
        if (m_pTail != nullptr && m_pTail->dwMagic == m_dwMagic) {
            TJovBlockHead* node = m_pTail;
            m_dwFreeNum = 1;
            node->pNext = nullptr;
            while (node->pPrev != nullptr && node->pPrev->dwMagic == m_dwMagic) {
                node = node->pPrev;
                ++m_dwFreeNum;
            }
            node->pPrev = nullptr;
            m_pHead = node;
        } else {
            m_pHead = nullptr;
            m_pTail = nullptr;
        }
        JovSemGive(m_hLock);
        JovLog(1, "GetStack() TopNode's header.flag is illegal\n");
        return nullptr;
    }
    void* user = NewBlock();
    if (user == nullptr) {
        JovSemGive(m_hLock);
        JovLog(1, "GetStack() malloc failure\n");
        return nullptr;
    }
    ++m_dwTotal;
    JovSemGive(m_hLock);
    return user;
}

void CJovStack::ReturnStack(void* user) {
    if (user == nullptr || m_hLock == nullptr) {
        return;
    }
    TJovBlockHead* head = JovBlockHeadOf(user);
    if (!JovSemTake(m_hLock)) {
        return;
    }
    if (head->dwMagic != m_dwMagic) {
        JovSemGive(m_hLock);
        JovLog(1, "ReturnStack() header.flag is illegal\n");
        return;
    }
    if (head->dwFreeFlag == 1) {
        JovSemGive(m_hLock);
        return;
    }
    head->dwFreeFlag = 1;
    head->pPrev = nullptr;
    head->pNext = m_pHead;
    if (m_pHead != nullptr) {
        m_pHead->pPrev = head;
    } else {
        m_pTail = head;
    }
    m_pHead = head;
    ++m_dwFreeNum;
    JovSemGive(m_hLock);
}

void CJovStack::FreeAll() {
    if (m_hLock == nullptr) {
        return;
    }
    JovSemTake(m_hLock);
    TJovBlockHead* node = m_pHead;
    while (node != nullptr && node->dwMagic == m_dwMagic) {
        TJovBlockHead* next = node->pNext;
        std::free(node);
        node = next;
    }
    m_pHead = nullptr;
    m_pTail = nullptr;
    m_dwFreeNum = 0;
    m_dwTotal = 0;
    SEMHANDLE lock = m_hLock;
    m_hLock = nullptr;
    JovSemGive(lock);
    JovSemDelete(lock);
}
