// JovAllocMem / JovFreeMem over the size-class pools.
#include "jov/jovmem.h"

#include "jov/jovlog.h"
#include "src/jovcontext.h"
#include "src/jovpoolcache.h"

extern "C" {

void* JovAllocMem(uint32_t size) {
    CJovStack* pool = JovCtx().SizePoolFor(size);
    if (pool == nullptr) {
        return nullptr;
    }
    TJovPoolCache* cache = JovPoolCacheOfThread();
    void* p = pool->GetStack(cache);
    if (p != nullptr) {
        JovPoolCount(cache, true);
    }
    return p;
}

void JovFreeMem(void* p) {
    if (p == nullptr) {
        return;
    }
    CJovStack* pool = JovCtx().SizePoolByMagic(JovBlockHeadOf(p)->dwMagic);
    if (pool == nullptr) {
        JovTrcPrintf(1, 1, "MemError : JovFreeMem Find no stack !");
        return;
    }
    TJovPoolCache* cache = JovPoolCacheOfThread();
    JovPoolCount(cache, false);
    pool->ReturnStack(cache, p);
}

BOOL JovSetMemCheck(BOOL flag) {
    return flag != 0 ? 1 : 0;
}

}  // extern "C"
