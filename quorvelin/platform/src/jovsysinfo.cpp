// System information: idle CPU percent, memory, disk, local time, the host's IPv4 addresses.
#include <sys/statvfs.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "compat/hostaddr.h"
#include "compat/path_setting.h"
#include "compat/procinfo.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovsettings.h"
#include "src/jovcontext.h"
#include "src/jovcpustats.h"

namespace {

// Both readers ask for the path anew with Get at each call, so a path given to SetProcStatPath or
// SetProcMeminfoPath counts from the next reading on.
compat::PathSetting g_procStatPath("/proc/stat");
compat::PathSetting g_procMeminfoPath("/proc/meminfo");

// Takes the CPU lock for one call when the library has created it.
class CCpuLock {
public:
    // The handle is copied once, so the destructor gives back exactly the semaphore taken here
    // even if the context's member has changed meanwhile. While the context has no lock yet, the
    // handle is null and the calls run without mutual exclusion.
    CCpuLock() : m_hLock(JovCtx().m_hCpuLock) {
        if (m_hLock != nullptr) {
            JovSemTake(m_hLock);
        }
    }
    ~CCpuLock() {
        if (m_hLock != nullptr) {
            JovSemGive(m_hLock);
        }
    }
    CCpuLock(const CCpuLock&) = delete;
    CCpuLock& operator=(const CCpuLock&) = delete;

private:
    SEMHANDLE m_hLock;
};

// The two tests are independent rather than if/else, because a single reading can be both the
// lowest and the highest so far.
void RecordIdle(TJovCpuStats& s, uint8_t idle) {
    s.byLastIdle = idle;
    if (idle < s.dwMinIdle) {
        s.dwMinIdle = idle;
    }
    if (idle > s.dwMaxIdle) {
        s.dwMaxIdle = idle;
    }
}

// Saturates instead of cutting off the high bits: 4294967296 becomes 4294967295, where a plain
// cast would give 0.
uint32_t Clamp32(uint64_t v) {
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

}  // namespace

// The record is built on first use and handed out by reference without a lock. Code that reads or
// changes it has to hold CCpuLock, as ResetCpuStats and JovGetCpuInfo do.
TJovCpuStats& JovCpuStats() {
    static TJovCpuStats stats;
    return stats;
}

namespace jov {

void SetProcStatPath(const char* path) {
    g_procStatPath.Set(path);
}

void SetProcMeminfoPath(const char* path) {
    g_procMeminfoPath.Set(path);
}

void ResetCpuStats() {
    CCpuLock lock;
    JovCpuStats() = TJovCpuStats{};
}

}  // namespace jov

extern "C" {

// Answers from the kept figure or takes a new one, and holds the lock throughout because both ways
// change the shared counters. When reading the counters fails, the output, the baseline and the
// last tick stay as they were, so the next call tries again over the longer interval.
BOOL JovGetCpuInfo(uint8_t* idlePercent) {
    if (idlePercent == nullptr) {
        return 0;
    }
    CCpuLock lock;
    TJovCpuStats& s = JovCpuStats();
    ++s.dwCalls;
    // The unsigned difference from the last tick stays right when the tick counter wraps. The
    // division drops the remainder: 2999 ms gives 2 and repeats the old figure, 3000 ms gives 3
    // and takes a new one.
    const uint32_t tick = JovTickGet();
    // A figure younger than 3 s is answered again: a shorter interval says little.
    if (!s.bFirstCall && (tick - s.dwLastTick) / 1000 < 3) {
        JovLog(255, "JovGetCpuInfo in short time interval , reserved IdleCpu percent : %d!\n",
               static_cast<int>(s.byLastIdle));
        *idlePercent = s.byLastIdle;
        ++s.dwReserved;
        return 1;
    }
    compat::CpuTimes now;
    if (!compat::ReadCpuTimes(g_procStatPath.Get().c_str(), &now)) {
        ++s.dwFail;
        return 0;
    }
    // Idle percent over the interval since the last figure; no earlier figure, no time passed,
    // or counters that went backwards give 100 (all idle).
    compat::CpuTimes previous;
    previous.idle = s.qwPrevIdle;
    previous.total = s.qwPrevSysTime;
    const uint8_t idle = compat::IdlePercentBetween(previous, now);
    // The new counters become the baseline only after the percentage has been worked out from the
    // old ones; storing them earlier would leave an interval of zero.
    s.qwPrevIdle = now.idle;
    s.qwPrevSysTime = now.total;
    ++s.dwSuccess;
    RecordIdle(s, idle);
    JovLog(255, "JovGetCpuInfo Idle Cpu percent : %d(%d)!\n", static_cast<int>(idle),
           static_cast<int>(idle));
    s.dwLastTick = tick;
    s.bFirstCall = false;
    *idlePercent = idle;
    return 1;
}

BOOL JovGetMemInfo(TJovMemInfo* info) {
    if (info == nullptr) {
        return 0;
    }
    compat::MemFigures mem;
    if (!compat::ReadMemFigures(g_procMeminfoPath.Get().c_str(), &mem)) {
        return 0;
    }
    const uint64_t total = mem.totalKb;
    const uint64_t avail = mem.availKb;
    info->dwTotalPhys = Clamp32(total);
    info->dwAvailPhys = Clamp32(avail);
    // The subtraction is done in 64 bits before clamping, so the used figure stays exact when the
    // total does not fit. With 5000000000 in total and 1000000000 available, the total is stored
    // as 4294967295 but used as 4000000000.
    info->dwUsedPhys = Clamp32(total - avail);
    return 1;
}

BOOL JovGetDiskInfo(const char* path, TJovDiskInfo* info) {
    if (path == nullptr || info == nullptr) {
        return 0;
    }
    // The scan stops at 256 bytes, so an overlong path is refused without being read to its end;
    // 255 characters are the longest accepted.
    const size_t len = strnlen(path, 256);
    if (len < 1 || len > 255) {
        return 0;
    }
    struct statvfs st {};
    if (statvfs(path, &st) != 0) {
        return 0;
    }
    constexpr uint64_t kMb = 1048576;
    // Block counts are in units of f_frsize and are widened before multiplying. For example,
    // 2621440 blocks of 4096 bytes are 10737418240 bytes, which is 10240 MB after the division.
    const uint64_t totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    const uint64_t freeBytes = static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
    const uint32_t total = Clamp32(totalBytes / kMb);
    const uint32_t freeMb = Clamp32(freeBytes / kMb);
    info->dwTotal = total;
    info->dwFree = freeMb;
    // Used is taken from the rounded figures, so used and free add up to the total: 10240 less
    // 2560 gives 7680. The test keeps the unsigned result from wrapping should free exceed the
    // total.
    info->dwUsed = total >= freeMb ? total - freeMb : 0;
    return 1;
}

BOOL JovGetTimeInfo(TJovTimeInfo* info) {
    compat::LocalTime now{};
    if (info == nullptr || !compat::GetLocalTime(&now)) {
        return 0;
    }
    info->wYear = now.year;
    info->wMonth = now.month;
    info->wDay = now.day;
    info->wHour = now.hour;
    info->wMinute = now.minute;
    info->wSecond = now.second;
    return 1;
}

BOOL JovSetTimeInfo(const TJovTimeInfo* info) {
    if (info == nullptr) {
        return 0;
    }
    // The values are matched by position, so their order here has to follow the fields of
    // LocalTime from year to second.
    const compat::LocalTime when{info->wYear, info->wMonth,  info->wDay,
                                 info->wHour, info->wMinute, info->wSecond};
    return compat::SetLocalTime(when) ? 1 : 0;
}

// Copies at most maxCount addresses and drops the rest silently: three found with room for two
// returns 2. A result of 0 stands alike for bad arguments, a failed query and a host without
// addresses.
uint32_t JovAddrListGet(uint32_t* addrs, uint16_t maxCount) {
    if (addrs == nullptr || maxCount == 0) {
        return 0;
    }
    std::vector<uint32_t> found;
    if (!compat::HostIpv4Addrs(&found)) {
        return 0;
    }
    uint32_t count = 0;
    for (uint32_t a : found) {
        if (count >= maxCount) {
            break;
        }
        addrs[count++] = a;
    }
    return count;
}

BOOL JovIsLocalHost(uint32_t ipNetOrder) {
    return compat::IsLocalHostAddr(ipNetOrder) ? 1 : 0;
}

BOOL JovGetEthernetAdapterInfoAll(TJovEthernetAdapterInfoAll* info) {
    if (info == nullptr) {
        return 0;
    }
    info->dwAdapterNum = 0;
    return 0;
}

BOOL JovGetEthernetAdapterInfo(uint8_t index, TJovEthernetAdapterInfo* info) {
    (void)index;
    (void)info;
    return 0;
}

BOOL JovGetMemInfoEx(void) {
    return 0;
}

BOOL JovSetLogEventDataLength(void) {
    return 0;
}

}  // extern "C"
