#pragma once
// System figures from the kernel: CPU times from /proc/stat, memory from /proc/meminfo, and the
// local wall-clock time.
#include <cstdint>

namespace compat {

// CPU times summed over all processors, in the kernel's clock ticks.
struct CpuTimes {
    uint64_t idle = 0;   // idle and waiting for I/O
    uint64_t total = 0;  // every kind of time
    uint32_t cpus = 0;   // processors listed
};

// Reads the aggregate "cpu" line and counts the "cpuN" lines of a statistics file in the form
// of /proc/stat. False when the file cannot be read or has no aggregate line or no processor.
bool ReadCpuTimes(const char* path, CpuTimes* out);

// Idle percent over the interval between two samples, rounded to the nearest whole percent.
// The idle time is summed over all processors and so is the total, so the share of idle time
// needs no division by the processor count. No earlier sample (all zero), no time passed or
// counters that went back give 100.
uint8_t IdlePercentBetween(const CpuTimes& previous, const CpuTimes& now);

// Memory figures of a file in the form of /proc/meminfo, in KB. Available never exceeds total.
struct MemFigures {
    uint64_t totalKb = 0;
    uint64_t availKb = 0;
};
// False when the file cannot be read or lacks MemTotal or MemAvailable.
bool ReadMemFigures(const char* path, MemFigures* out);

// Local time with whole seconds.
struct LocalTime {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
};
bool GetLocalTime(LocalTime* out);
// Sets the system clock to a local time (needs the right to set the clock). A record that names
// no local time (month 13, 31 April, an hour skipped by a daylight-saving change) is refused.
bool SetLocalTime(const LocalTime& when);

}  // namespace compat
