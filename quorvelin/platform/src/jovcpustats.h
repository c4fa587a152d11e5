#pragma once
// Statistics and state of JovGetCpuInfo, kept for the show commands. Changed under the CPU lock.
#include <cstdint>

struct TJovCpuStats {
    uint32_t dwCalls = 0;        // calls with a result pointer
    uint32_t dwSuccess = 0;      // calls that computed a new figure
    uint32_t dwFail = 0;         // calls whose system query failed
    uint32_t dwReserved = 0;     // calls answered with the previous figure
    uint32_t dwMinIdle = 100;    // lowest idle percent seen
    uint32_t dwMaxIdle = 0;      // highest idle percent seen
    uint8_t byLastIdle = 100;    // last idle percent computed
    bool bFirstCall = true;      // no figure computed yet
    uint32_t dwLastTick = 0;     // tick of the last computed call
    uint64_t qwPrevIdle = 0;     // idle jiffies, all processors, at the last figure
    uint64_t qwPrevSysTime = 0;  // all jiffies, all processors, at the last figure
};

TJovCpuStats& JovCpuStats();
