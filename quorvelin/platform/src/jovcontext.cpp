#include "jovcontext.h"

#include <cstdlib>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovmem.h"
#include "jov/jovos.h"

namespace {
struct TPoolDef {
    uint32_t size;
    uint32_t magic;
};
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

CJovStack* CJovContext::SizePoolFor(uint32_t size) {
    if (size > JOV_MAX_ALLOC_SIZE) {
        return nullptr;
    }
    if (size <= 64) {
        return &m_atSizeStack[0];
    }
    // Index of the next power of two, counted from 64 = 2^6.
    const int bits = 32 - __builtin_clz(size - 1);
    return &m_atSizeStack[bits - 6];
}

CJovStack* CJovContext::SizePoolByMagic(uint32_t magic) {
    // The classes up to 1 MB carry their index + 1 in the top nibble (0x1FFD1FFD .. 0xFFFDFFFD),
    // the 2 MB and 4 MB classes 0x1DDF1DDF and 0x2DDF2DDF.
    const uint32_t nibble = magic >> 28;
    size_t index = 0;
    if ((magic & 0x0FFF0FFFu) == 0x0FFD0FFDu && nibble >= 1) {
        index = nibble - 1;
    } else if ((magic & 0x0FFF0FFFu) == 0x0DDF0DDFu && (nibble == 1 || nibble == 2)) {
        index = 14 + nibble;
    } else {
        return nullptr;
    }
    CJovStack& pool = m_atSizeStack[index];
    return pool.Magic() == magic ? &pool : nullptr;
}

CJovContext& JovCtx() {
    static CJovContext ctx;
    return ctx;
}

namespace {
// Builds the context before main, as a static object would be.
[[maybe_unused]] const CJovContext& g_ctxAtLoad = JovCtx();
}  // namespace
