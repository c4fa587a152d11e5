// System information: idle CPU percent, memory, disk, local time, the host's IPv4 addresses.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "jov/jovsettings.h"
#include "jovcontext.h"
#include "jovcpustats.h"

namespace {

constexpr const char* kDefaultProcStat = "/proc/stat";
constexpr const char* kDefaultProcMeminfo = "/proc/meminfo";

std::mutex g_pathLock;
std::string g_procStatPath = kDefaultProcStat;
std::string g_procMeminfoPath = kDefaultProcMeminfo;

std::string PathOf(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pathLock);
    return path;
}

// Takes the CPU lock for one call when the library has created it.
class CCpuLock {
public:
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

struct TCpuTimes {
    uint64_t qwIdle = 0;   // idle and waiting for I/O, all processors
    uint64_t qwTotal = 0;  // every kind of time, all processors
    uint32_t dwCpus = 0;   // processors listed
};

// Reads the aggregate "cpu" line and counts the "cpuN" lines of the kernel's statistics file.
bool ReadCpuTimes(TCpuTimes* out) {
    std::ifstream in(PathOf(g_procStatPath));
    if (!in) {
        return false;
    }
    bool haveAggregate = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "cpu") != 0) {
            continue;
        }
        if (line.size() > 3 && line[3] >= '0' && line[3] <= '9') {
            ++out->dwCpus;
            continue;
        }
        if (line.size() > 3 && line[3] != ' ') {
            continue;
        }
        // user nice system idle iowait irq softirq steal guest guest_nice: guest time is
        // already counted in user and nice, so the total ends with steal.
        std::istringstream fields(line.substr(3));
        uint64_t v[8] = {};
        for (uint64_t& f : v) {
            if (!(fields >> f)) {
                return false;
            }
        }
        out->qwIdle = v[3] + v[4];
        out->qwTotal = 0;
        for (uint64_t f : v) {
            out->qwTotal += f;
        }
        haveAggregate = true;
    }
    return haveAggregate && out->dwCpus > 0;
}

void RecordIdle(TJovCpuStats& s, uint8_t idle) {
    s.byLastIdle = idle;
    if (idle < s.dwMinIdle) {
        s.dwMinIdle = idle;
    }
    if (idle > s.dwMaxIdle) {
        s.dwMaxIdle = idle;
    }
}

// Resolves the host name to its IPv4 addresses (network byte order), in the resolver's order.
bool HostAddrs(std::vector<uint32_t>* addrs) {
    char name[65] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) {
        return false;
    }
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
            sockaddr_in sin{};
            std::memcpy(&sin, ai->ai_addr, sizeof(sin));
            addrs->push_back(sin.sin_addr.s_addr);
        }
    }
    freeaddrinfo(list);
    return true;
}

uint32_t Clamp32(uint64_t v) {
    return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
}

}  // namespace

TJovCpuStats& JovCpuStats() {
    static TJovCpuStats stats;
    return stats;
}

namespace jov {

void SetProcStatPath(const char* path) {
    std::lock_guard<std::mutex> lock(g_pathLock);
    g_procStatPath = path == nullptr ? kDefaultProcStat : path;
}

void SetProcMeminfoPath(const char* path) {
    std::lock_guard<std::mutex> lock(g_pathLock);
    g_procMeminfoPath = path == nullptr ? kDefaultProcMeminfo : path;
}

void ResetCpuStats() {
    CCpuLock lock;
    JovCpuStats() = TJovCpuStats{};
}

}  // namespace jov

extern "C" {

BOOL JovGetCpuInfo(uint8_t* idlePercent) {
    if (idlePercent == nullptr) {
        return 0;
    }
    CCpuLock lock;
    TJovCpuStats& s = JovCpuStats();
    ++s.dwCalls;
    const uint32_t tick = JovTickGet();
    // A figure younger than 3 s is answered again: a shorter interval says little.
    if (!s.bFirstCall && (tick - s.dwLastTick) / 1000 < 3) {
        JovLog(255, "JovGetCpuInfo in short time interval , reserved IdleCpu percent : %d!\n",
               static_cast<int>(s.byLastIdle));
        *idlePercent = s.byLastIdle;
        ++s.dwReserved;
        return 1;
    }
    TCpuTimes now;
    if (!ReadCpuTimes(&now)) {
        ++s.dwFail;
        return 0;
    }
    // Busy percent over the interval since the last figure. Idle time is summed over all
    // processors and the system time of one processor is total / processors, so
    // Δidle / Δsystem time × 100 / processors is Δidle / Δtotal × 100. No earlier figure, no
    // time passed, or counters that went backwards give 0 (all idle).
    double usage = 0.0;
    const bool havePrev = s.qwPrevIdle != 0 || s.qwPrevSysTime != 0;
    if (havePrev && now.qwTotal > s.qwPrevSysTime && now.qwIdle >= s.qwPrevIdle) {
        const double dIdle = static_cast<double>(now.qwIdle - s.qwPrevIdle);
        const double dTotal = static_cast<double>(now.qwTotal - s.qwPrevSysTime);
        usage = 100.0 - dIdle * 100.0 / dTotal + 0.5;
        if (usage < 0.0) {
            usage = 0.0;
        }
    }
    s.qwPrevIdle = now.qwIdle;
    s.qwPrevSysTime = now.qwTotal;
    const uint8_t idle = static_cast<uint8_t>(100 - static_cast<int>(usage));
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
    std::ifstream in(PathOf(g_procMeminfoPath));
    if (!in) {
        return 0;
    }
    uint64_t total = 0;
    uint64_t avail = 0;
    bool haveTotal = false;
    bool haveAvail = false;
    std::string key;
    uint64_t value = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (!(fields >> key >> value)) {
            continue;
        }
        if (key == "MemTotal:") {
            total = value;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            avail = value;
            haveAvail = true;
        }
    }
    if (!haveTotal || !haveAvail) {
        return 0;
    }
    if (avail > total) {
        avail = total;
    }
    info->dwTotalPhys = Clamp32(total);
    info->dwAvailPhys = Clamp32(avail);
    info->dwUsedPhys = Clamp32(total - avail);
    return 1;
}

BOOL JovGetDiskInfo(const char* path, TJovDiskInfo* info) {
    if (path == nullptr || info == nullptr) {
        return 0;
    }
    const size_t len = strnlen(path, 256);
    if (len < 1 || len > 255) {
        return 0;
    }
    struct statvfs st {};
    if (statvfs(path, &st) != 0) {
        return 0;
    }
    constexpr uint64_t kMb = 1048576;
    const uint64_t totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    const uint64_t freeBytes = static_cast<uint64_t>(st.f_bfree) * st.f_frsize;
    const uint32_t total = Clamp32(totalBytes / kMb);
    const uint32_t freeMb = Clamp32(freeBytes / kMb);
    info->dwTotal = total;
    info->dwFree = freeMb;
    info->dwUsed = total >= freeMb ? total - freeMb : 0;
    return 1;
}

BOOL JovGetTimeInfo(TJovTimeInfo* info) {
    if (info == nullptr) {
        return 0;
    }
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    info->wYear = static_cast<uint16_t>(local.tm_year + 1900);
    info->wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    info->wDay = static_cast<uint16_t>(local.tm_mday);
    info->wHour = static_cast<uint16_t>(local.tm_hour);
    info->wMinute = static_cast<uint16_t>(local.tm_min);
    info->wSecond = static_cast<uint16_t>(local.tm_sec);
    return 1;
}

BOOL JovSetTimeInfo(const TJovTimeInfo* info) {
    if (info == nullptr) {
        return 0;
    }
    tm local{};
    local.tm_year = info->wYear - 1900;
    local.tm_mon = info->wMonth - 1;
    local.tm_mday = info->wDay;
    local.tm_hour = info->wHour;
    local.tm_min = info->wMinute;
    local.tm_sec = info->wSecond;
    local.tm_isdst = -1;
    tm check = local;
    const time_t when = mktime(&check);
    // mktime moves fields that are out of range (month 13, 31 April, an hour skipped by a
    // daylight-saving change); such a record names no local time and is refused.
    if (when == static_cast<time_t>(-1) || check.tm_year != local.tm_year ||
        check.tm_mon != local.tm_mon || check.tm_mday != local.tm_mday ||
        check.tm_hour != local.tm_hour || check.tm_min != local.tm_min ||
        check.tm_sec != local.tm_sec) {
        return 0;
    }
    const timespec ts{when, 0};
    return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 1 : 0;
}

uint32_t JovAddrListGet(uint32_t* addrs, uint16_t maxCount) {
    if (addrs == nullptr || maxCount == 0) {
        return 0;
    }
    std::vector<uint32_t> found;
    if (!HostAddrs(&found)) {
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
    if (ipNetOrder == htonl(INADDR_LOOPBACK)) {
        return 1;
    }
    std::vector<uint32_t> found;
    if (!HostAddrs(&found)) {
        return 0;
    }
    for (uint32_t a : found) {
        if (a == ipNetOrder) {
            return 1;
        }
    }
    return 0;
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
