// JovAllocMem / JovFreeMem over the size-class pools.
#include "jov/jovmem.h"

#include "jov/jovlog.h"
#include "jovcontext.h"

extern "C" {

void* JovAllocMem(uint32_t size) {
    CJovContext& ctx = JovCtx();
    CJovStack* pool = ctx.SizePoolFor(size);
    if (pool == nullptr) {
        return nullptr;
    }
    void* p = pool->GetStack();
    if (p != nullptr) {
        ctx.m_dwAllocNum.fetch_add(1, std::memory_order_relaxed);
    }
    return p;
}

void JovFreeMem(void* p) {
    if (p == nullptr) {
        return;
    }
    CJovContext& ctx = JovCtx();
    CJovStack* pool = ctx.SizePoolByMagic(JovBlockHeadOf(p)->dwMagic);
    if (pool == nullptr) {
        JovTrcPrintf(1, 1, "MemError : JovFreeMem Find no stack !");
        return;
    }
    ctx.m_dwFreeNum.fetch_add(1, std::memory_order_relaxed);
    pool->ReturnStack(p);
}

BOOL JovSetMemCheck(BOOL flag) {
    return flag != 0 ? 1 : 0;
}

}  // extern "C"
