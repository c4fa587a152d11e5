// Show commands of the OS layer and the pools: block pools, semaphores, sockets and the CPU
// query.
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovshow.h"
#include "src/jovcontext.h"
#include "src/jovcpustats.h"
#include "src/jovsemstats.h"

namespace {

// Names of the size-class pools, smallest first.
constexpr const char* kSizeNames[JOV_SIZE_POOL_NUM] = {
    "64BYTE",   "128BYTE",  "256BYTE", "512BYTE", "1KBYTE",  "2KBYTE",
    "4KBYTE",   "8KBYTE",   "16KBYTE", "32KBYTE", "64KBYTE", "128KBYTE",
    "256KBYTE", "512KBYTE", "1MBYTE",  "2MBYTE",  "4MBYTE",
};

// Takes the CPU lock, when the library has made it, for reading the CPU statistics.
class CCpuStatsLock {
public:
    // The handle is read once, so constructor and destructor act on the same semaphore even if the
    // context changes in between. With a null handle both do nothing and the statistics are read
    // unlocked.
    CCpuStatsLock() : m_hLock(JovCtx().m_hCpuLock) {
        if (m_hLock != nullptr) {
            JovSemTake(m_hLock);
        }
    }
    ~CCpuStatsLock() {
        if (m_hLock != nullptr) {
            JovSemGive(m_hLock);
        }
    }
    // A copy would give the semaphore back a second time.
    CCpuStatsLock(const CCpuStatsLock&) = delete;
    CCpuStatsLock& operator=(const CCpuStatsLock&) = delete;

private:
    SEMHANDLE m_hLock;
};

}  // namespace

extern "C" {

// The pools are not locked while they are printed, so Free and Total of one line are separate
// snapshots and may disagree while other threads allocate. Free also includes the blocks that
// threads keep in their own caches, because CJovStack::FreeNum adds them.
void JovMemShow(void) {
    CJovContext& ctx = JovCtx();
    JovPrintf(1, 0, "Jov System Stack Info\n");
    JovPrintf(1, 0, "  TimerStackNum Free %d, Total %d\n",
              static_cast<int>(ctx.m_tTimerStack.FreeNum()),
              static_cast<int>(ctx.m_tTimerStack.TotalNum()));
    JovPrintf(1, 0, "  InstTimeStackNum Free %d, Total %d\n",
              static_cast<int>(ctx.m_tInstTimerStack.FreeNum()),
              static_cast<int>(ctx.m_tInstTimerStack.TotalNum()));
    JovPrintf(1, 0, "Jov: call <JovAllocMem> times %d <JovFreeMem> times %d\n",
              static_cast<int>(ctx.MemAllocCalls()), static_cast<int>(ctx.MemFreeCalls()));
    // The index ties kSizeNames to m_atSizeStack, so both must keep the same order, smallest size
    // first.
    for (int i = 0; i < JOV_SIZE_POOL_NUM; ++i) {
        const CJovStack& pool = ctx.m_atSizeStack[i];
        JovPrintf(1, 0, "  %sStackNum Free %d, Total %d\n", kSizeNames[i],
                  static_cast<int>(pool.FreeNum()), static_cast<int>(pool.TotalNum()));
    }
}

// Each counter is loaded on its own, so takes and gives that happen during the call can make the
// four figures disagree slightly.
void JovSemCountShow(void) {
    const TJovSemStats& s = JovSemStats();
    JovPrintf(1, 0, "print sem count:\n");
    JovPrintf(1, 0, "-----------------------\n");
    JovPrintf(1, 0, "sem count=%d, top sem count=%d\n", static_cast<int>(s.dwLive.load()),
              static_cast<int>(s.dwTop.load()));
    JovPrintf(1, 0, "sem take count=%d, sem give count=%d\n", static_cast<int>(s.dwTake.load()),
              static_cast<int>(s.dwGive.load()));
}

void JovSocketInfoShow(void) {
    JovPrintf(1, 0, "print socket info:\n");
    JovPrintf(1, 0, "-----------------------\n");
    // The longest time in milliseconds that one SockRecv call has spent in recv, failed receives
    // included.
    JovPrintf(1, 0, "top recv interval=%d\n",
              static_cast<int>(JovSockStats().dwTopRecvInterval.load()));
}

void JovCpuShow(void) {
    uint8_t idle = 0;
    // A failed query only drops the percentage line; the counters below are printed either way.
    if (JovGetCpuInfo(&idle)) {
        JovPrintf(1, 0, "Last Idle Cpu percent : %d\n", static_cast<int>(idle));
    }
    TJovCpuStats s;
    {
        // The lock covers just the copy, so the figures belong together and the printing does not
        // hold up other users of the lock.
        CCpuStatsLock lock;
        s = JovCpuStats();
    }
    JovPrintf(1, 0, "g_dwJovGetCpuNum : %d\n", static_cast<int>(s.dwCalls));
    JovPrintf(1, 0, "g_dwJovGetCpuSuccessNum : %d\n", static_cast<int>(s.dwSuccess));
    JovPrintf(1, 0, "g_dwJovGetCpuFailedNum : %d\n", static_cast<int>(s.dwFail));
    JovPrintf(1, 0, "g_dwJovGetCpuReturnLittleInterval : %d\n", static_cast<int>(s.dwReserved));
    JovPrintf(1, 0, "g_dwMinIdleCpu : %d\n", static_cast<int>(s.dwMinIdle));
    JovPrintf(1, 0, "g_dwMaxIdleCpu : %d\n", static_cast<int>(s.dwMaxIdle));
}

}  // extern "C"
