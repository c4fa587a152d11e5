/*
 * Reads CPU and memory figures from text laid out like /proc/stat and /proc/meminfo, turns two CPU
 * samples into an idle percentage, and gets or sets the system clock as local time. The two
 * readers fill a local record and copy it out only once the needed fields were found, so a failed
 * read leaves the caller's record unchanged.
 */
#include "compat/procinfo.h"

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace compat {

bool ReadCpuTimes(const char* path, CpuTimes* out) {
    if (path == nullptr || out == nullptr) {
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    CpuTimes times;
    bool haveAggregate = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "cpu") != 0) {
            continue;
        }
        // Lines such as "cpu0" only add to the processor count; the times come from the aggregate
        // line.
        if (line.size() > 3 && line[3] >= '0' && line[3] <= '9') {
            ++times.cpus;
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
        // Waiting for I/O counts as idle: idle 700 and iowait 50 give 750.
        times.idle = v[3] + v[4];
        times.total = 0;
        for (uint64_t f : v) {
            times.total += f;
        }
        haveAggregate = true;
    }
    if (!haveAggregate || times.cpus == 0) {
        return false;
    }
    *out = times;
    return true;
}

// Gives 100 when the samples cannot be compared: previous is all zero, the total has not grown, or
// idle went backwards.
uint8_t IdlePercentBetween(const CpuTimes& previous, const CpuTimes& now) {
    double busy = 0.0;
    const bool havePrevious = previous.idle != 0 || previous.total != 0;
    if (havePrevious && now.total > previous.total && now.idle >= previous.idle) {
        const double dIdle = static_cast<double>(now.idle - previous.idle);
        const double dTotal = static_cast<double>(now.total - previous.total);
        // The added half makes the cast below round to nearest: idle 30 out of 80 gives 62.5 + 0.5
        // = 63 busy, so 37 is returned.
        busy = 100.0 - dIdle * 100.0 / dTotal + 0.5;
        // Idle can grow by more than the total if another field falls; without this floor the
        // result could pass 100.
        if (busy < 0.0) {
            busy = 0.0;
        }
    }
    return static_cast<uint8_t>(100 - static_cast<int>(busy));
}

bool ReadMemFigures(const char* path, MemFigures* out) {
    if (path == nullptr || out == nullptr) {
        return false;
    }
    std::ifstream in(path);
    if (!in) {
        return false;
    }
    MemFigures figures;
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
            figures.totalKb = value;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            figures.availKb = value;
            haveAvail = true;
        }
    }
    if (!haveTotal || !haveAvail) {
        return false;
    }
    // Keeps availKb within totalKb, so that total minus available cannot wrap around.
    if (figures.availKb > figures.totalKb) {
        figures.availKb = figures.totalKb;
    }
    *out = figures;
    return true;
}

bool GetLocalTime(LocalTime* out) {
    if (out == nullptr) {
        return false;
    }
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return false;
    }
    out->year = static_cast<uint16_t>(local.tm_year + 1900);
    out->month = static_cast<uint16_t>(local.tm_mon + 1);
    out->day = static_cast<uint16_t>(local.tm_mday);
    out->hour = static_cast<uint16_t>(local.tm_hour);
    out->minute = static_cast<uint16_t>(local.tm_min);
    out->second = static_cast<uint16_t>(local.tm_sec);
    return true;
}

bool SetLocalTime(const LocalTime& when) {
    tm local{};
    local.tm_year = when.year - 1900;
    local.tm_mon = when.month - 1;
    local.tm_mday = when.day;
    local.tm_hour = when.hour;
    local.tm_min = when.minute;
    local.tm_sec = when.second;
    // A negative value lets mktime work out whether daylight saving applies; 0 would shift summer
    // times.
    local.tm_isdst = -1;
    // mktime rewrites its argument, so the original is kept for comparison: 31 April comes back as
    // 1 May and is refused.
    tm check = local;
    const time_t t = mktime(&check);
    // mktime moves fields that are out of range; such a record names no local time.
    if (t == static_cast<time_t>(-1) || check.tm_year != local.tm_year ||
        check.tm_mon != local.tm_mon || check.tm_mday != local.tm_mday ||
        check.tm_hour != local.tm_hour || check.tm_min != local.tm_min ||
        check.tm_sec != local.tm_sec) {
        return false;
    }
    const timespec ts{t, 0};
    return clock_settime(CLOCK_REALTIME, &ts) == 0;
}

}  // namespace compat
