// System figures and device operations of the OS layer: the CPU idle percentage since the
// previous call, memory, local time, the host's IPv4 addresses, and the device operations that
// a PC does not have.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "compat/hostaddr.h"
#include "compat/path_setting.h"
#include "compat/procinfo.h"
#include "compat/thread.h"
#include "core/os/ossettings.h"
#include "vopkit/osapi.h"

namespace {

compat::PathSetting g_procStatPath("/proc/stat");
compat::PathSetting g_procMeminfoPath("/proc/meminfo");

// The CPU sampler's previous sample, process-wide; all zero until the first successful call.
// Calls are serialised so that a sample is read and replaced as one step.
std::mutex g_cpuLock;
compat::CpuTimes g_previousCpu;

constexpr uint32_t kRebootWaitMs = 5000;

uint32_t KbOf(uint64_t kb) {
    // The file gives KB; the figure is the byte count shifted right by 10.
    const uint64_t bytes = kb * 1024;
    const uint64_t figure = bytes >> 10;
    return figure > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(figure);
}

}  // namespace

void OsSetProcStatPath(const char* path) {
    g_procStatPath.Set(path);
}

void OsSetProcMeminfoPath(const char* path) {
    g_procMeminfoPath.Set(path);
}

void OsResetCpuSample() {
    std::lock_guard<std::mutex> lock(g_cpuLock);
    g_previousCpu = compat::CpuTimes{};
}

extern "C" {

VYK_API int OsApi_GetCpuInfo(uint8_t* idlePercent) {
    if (idlePercent == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_cpuLock);
    compat::CpuTimes now;
    if (!compat::ReadCpuTimes(g_procStatPath.Get().c_str(), &now)) {
        return 0;  // the previous sample stays
    }
    // The first call, and a call within the same clock tick as the one before, report 100.
    *idlePercent = compat::IdlePercentBetween(g_previousCpu, now);
    g_previousCpu = now;
    return 1;
}

VYK_API int OsApi_GetMemInfo(TOsMemInfo* info) {
    compat::MemFigures mem;
    if (info == nullptr || !compat::ReadMemFigures(g_procMeminfoPath.Get().c_str(), &mem)) {
        return 0;
    }
    const TOsMemInfo out{KbOf(mem.totalKb), KbOf(mem.totalKb - mem.availKb), KbOf(mem.availKb)};
    std::memcpy(info, &out, sizeof(out));
    return 1;
}

VYK_API int OsApi_GetTimeInfo(TOsTimeInfo* info) {
    compat::LocalTime now{};
    if (info == nullptr || !compat::GetLocalTime(&now)) {
        return 0;
    }
    const TOsTimeInfo out{now.year, now.month, now.day, now.hour, now.minute, now.second};
    std::memcpy(info, &out, sizeof(out));
    return 1;
}

VYK_API int OsApi_SetTimeInfo(const TOsTimeInfo* info) {
    if (info == nullptr) {
        return 0;
    }
    TOsTimeInfo in;
    std::memcpy(&in, info, sizeof(in));
    const compat::LocalTime when{in.year, in.month, in.day, in.hour, in.minute, in.second};
    return compat::SetLocalTime(when) ? 1 : 0;
}

VYK_API uint16_t OsApi_AddrListGet(uint32_t* addrs, uint16_t maxCount) {
    if (addrs == nullptr || maxCount == 0) {
        return 0;
    }
    std::vector<uint32_t> found;
    if (!compat::HostIpv4Addrs(&found)) {
        return 0;
    }
    uint16_t count = 0;
    for (uint32_t a : found) {
        if (count >= maxCount) {
            break;
        }
        std::memcpy(&addrs[count++], &a, sizeof(a));
    }
    return count;
}

// A PC has no logic device.
VYK_API uint8_t OsApi_GetEpldVer(void) {
    return 0;
}

// Nothing is rebooted: the call only takes the time a reboot request would.
VYK_API void OsApi_SysReboot(void) {
    compat::SleepMs(kRebootWaitMs);
}

VYK_API uint8_t OsApi_GetDeviceID(void) {
    return 255;
}

VYK_API void OsApi_CmdFuncEnable(void) {}

VYK_API void OsApi_GetOsVer(void) {}

VYK_API void OsApi_TaskSafe(void) {}

VYK_API void OsApi_TaskUnsafe(void) {}

}  // extern "C"
