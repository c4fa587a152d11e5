/*
 * Builds and tears down the state the platform library shares. The constructor fixes each pool's
 * block size and magic and creates two semaphores; CreatePools sets the pools up later, and
 * FreePools empties them in the same order. A reference initialised at load time forces the
 * context into being before main.
 */
#include "src/jovcontext.h"

#include <cstdlib>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "src/jovpoolcache.h"

namespace {
struct TPoolDef {
    uint32_t size;
    uint32_t magic;
};
// The order is part of the lookup: SizePoolFor and SizePoolByMagic compute an index instead of
// searching. A request of 100 bytes needs 7 bits for 99, which gives index 1, the 128-byte class;
// magic 0x2DDF2DDF gives 14 + 2 = 16, the last row.
constexpr TPoolDef kSizePools[JOV_SIZE_POOL_NUM] = {
    {64, 0x1FFD1FFD},      {128, 0x2FFD2FFD},    {256, 0x3FFD3FFD},     {512, 0x4FFD4FFD},
    {1024, 0x5FFD5FFD},    {2048, 0x6FFD6FFD},   {4096, 0x7FFD7FFD},    {8192, 0x8FFD8FFD},
    {16384, 0x9FFD9FFD},   {32768, 0xAFFDAFFD},  {65536, 0xBFFDBFFD},   {131072, 0xCFFDCFFD},
    {262144, 0xDFFDDFFD},  {524288, 0xEFFDEFFD}, {1048576, 0xFFFDFFFD}, {2097152, 0x1DDF1DDF},
    {4194304, 0x2DDF2DDF},
};
#define JOV_POOL(i) \
    { kSizePools[i].size, kSizePools[i].magic }
}  // namespace

CJovContext::CJovContext()
    : m_tTimerStack(48, 0xAEEFAEEF),
      m_tInstTimerStack(sizeof(TJovInstTimerRec), 0xDEEFDEEF),
      m_atSizeStack{JOV_POOL(0),  JOV_POOL(1),  JOV_POOL(2),  JOV_POOL(3),  JOV_POOL(4),
                    JOV_POOL(5),  JOV_POOL(6),  JOV_POOL(7),  JOV_POOL(8),  JOV_POOL(9),
                    JOV_POOL(10), JOV_POOL(11), JOV_POOL(12), JOV_POOL(13), JOV_POOL(14),
                    JOV_POOL(15), JOV_POOL(16)} {
    JovSemBCreate(&m_hLibLock);
    JovSemCCreate(&m_hSyncReplySem, 0, 1);
    // Each size class passes its own index to the thread caches; the two timer pools are left
    // without them.
    for (uint32_t i = 0; i < JOV_SIZE_POOL_NUM; ++i) {
        m_atSizeStack[i].UseThreadCaches(i);
    }
}

CJovContext::~CJovContext() {
    // Texts still held at exit go back with the process; only the lock is released here.
    if (m_hSyncReplySem != nullptr) {
        JovSemDelete(m_hSyncReplySem);
        m_hSyncReplySem = nullptr;
    }
    if (m_hLibLock != nullptr) {
        JovSemDelete(m_hLibLock);
        m_hLibLock = nullptr;
    }
}

void CJovContext::CreatePools() {
    m_tTimerStack.CreateStack(0);
    m_tInstTimerStack.CreateStack(0);
    for (CJovStack& pool : m_atSizeStack) {
        pool.CreateStack(0);
    }
}

void CJovContext::FreePools() {
    m_tTimerStack.FreeAll();
    m_tInstTimerStack.FreeAll();
    for (CJovStack& pool : m_atSizeStack) {
        pool.FreeAll();
    }
}

uint32_t CJovContext::MemAllocCalls() const {
    return JovPoolAllocCalls();
}

uint32_t CJovContext::MemFreeCalls() const {
    return JovPoolFreeCalls();
}

namespace {
// Builds the context before main, as a static object would be.
[[maybe_unused]] const CJovContext& g_ctxAtLoad = JovCtx();
}  // namespace
