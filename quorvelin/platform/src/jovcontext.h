#pragma once
// The one context object that holds all state of the platform library.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "jov/jovapi.h"
#include "jov/jovmem.h"
#include "src/jovlogsys.h"
#include "src/jovstack.h"
#include "src/jovtasklist.h"
#include "src/jovtimer.h"

struct CApp;

#define JOV_SIZE_POOL_NUM 17
#define JOV_EVENT_NUM 65535
#define JOV_MODULE_NAME_LEN 256

class JOV_API CJovContext {
public:
    CJovContext();
    ~CJovContext();
    CJovContext(const CJovContext&) = delete;
    CJovContext& operator=(const CJovContext&) = delete;

    // Creates all 19 pools with no blocks, in their fixed order.
    void CreatePools();
    // Frees all 19 pools in the same order.
    void FreePools();
    // Frees the texts of the description tables.
    void FreeDescTables();

    // Size-class pool of the smallest block that holds size bytes, or null above 4 MB.
    CJovStack* SizePoolFor(uint32_t size) {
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
    // Size-class pool whose magic this is, or null.
    CJovStack* SizePoolByMagic(uint32_t magic) {
        // The classes up to 1 MB carry their index + 1 in the top nibble (0x1FFD1FFD ..
        // 0xFFFDFFFD), the 2 MB and 4 MB classes 0x1DDF1DDF and 0x2DDF2DDF.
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

    CJovStack m_tTimerStack;
    CJovStack m_tInstTimerStack;
    CJovStack m_atSizeStack[JOV_SIZE_POOL_NUM];

    CJovLogSys m_tLogSys;
    CJovTaskList m_tTaskList;
    CJovTimerSys m_tTimerSys;

    // Application table: entry i is application i + 1. Set by CreateApp and cleared by QuitApp
    // while any task may look an application up.
    std::atomic<CApp*> m_apApp[JOV_MAX_APP_NUM] = {};
    // Application 1..512, or null.
    CApp* FindApp(uint32_t appId) const {
        return appId >= 1 && appId <= JOV_MAX_APP_NUM
                   ? m_apApp[appId - 1].load(std::memory_order_acquire)
                   : nullptr;
    }

    // Global synchronous send: one reply buffer, filled by the replying application's task.
    SEMHANDLE m_hSyncReplySem = nullptr;
    uint8_t m_abyReplyBuf[32768] = {};
    uint16_t m_wReplyLen = 0;
    uint16_t m_wGlobalSendSeq = 0;

    // Library-wide message statistics.
    std::atomic<uint32_t> dwGloFailPostNode{0};
    std::atomic<uint32_t> dwGloFailPostApp{0};
    std::atomic<uint32_t> dwGloFailDispNode{0};
    std::atomic<uint32_t> m_dwMaxMsgWaiting{0};
    std::atomic<uint32_t> m_dwMaxHandlerMs{0};

    char* m_apAppDesc[JOV_MAX_APP_NUM] = {};
    char* m_apEventDesc[JOV_EVENT_NUM] = {};
    char m_achModuleName[JOV_MODULE_NAME_LEN + 1] = {};

    SEMHANDLE m_hLibLock = nullptr;
    SEMHANDLE m_hCpuLock = nullptr;
    SEMHANDLE m_hClockLock = nullptr;

    std::atomic<uint32_t> m_dwInitd{0};
    std::atomic<uint32_t> m_dwQuit{0};

    // Successful JovAllocMem calls and recognised JovFreeMem calls (counted per thread).
    uint32_t MemAllocCalls() const;
    uint32_t MemFreeCalls() const;
};

// The library's context, built before main (and on first use by anything that runs earlier).
inline CJovContext& JovCtx() {
    static CJovContext ctx;
    return ctx;
}
