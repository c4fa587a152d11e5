// Serial ports of the OS layer: terminal devices "<prefix><n>" in raw mode, opened exclusively,
// with the time-out record, line settings, escape functions and purge flags of the Windows
// serial interface. The prefix is "/dev/ttyS" unless a setting changes it.
#include <cstring>
#include <mutex>
#include <string>

#include "compat/path_setting.h"
#include "compat/serial.h"
#include "core/os/ossettings.h"
#include "vopkit/osapi.h"

namespace {

// Shared by all ports but read only when one is opened: a changed prefix affects later opens, not
// handles already held. With the default, port 1 is "/dev/ttyS1".
compat::PathSetting g_prefix("/dev/ttyS");

}  // namespace

void OsSetSerialDevicePrefix(const char* prefix) {
    g_prefix.Set(prefix);
}

extern "C" {

VYK_API OS_SERIAL OsApi_SerialOpen(uint8_t port) {
    return compat::SerialOpen(g_prefix.Get().c_str(), port);
}

VYK_API int OsApi_SerialClose(OS_SERIAL h) {
    return compat::SerialClose(h) ? 1 : 0;
}

VYK_API int OsApi_SerialRead(OS_SERIAL h, uint8_t* buf, uint32_t len, uint32_t* got) {
    return compat::SerialRead(h, buf, len, got) ? 1 : 0;
}

VYK_API int OsApi_SerialWrite(OS_SERIAL h, const uint8_t* buf, uint32_t len, uint32_t* written) {
    return compat::SerialWrite(h, buf, len, written) ? 1 : 0;
}

VYK_API int OsApi_GetCommTimeouts(OS_SERIAL h, TOsCommTimeouts* timeouts) {
    compat::CommTimeouts t{};
    // The null test comes first, so without a record to fill the port is not queried.
    if (timeouts == nullptr || !compat::SerialGetTimeouts(h, &t)) {
        return 0;
    }
    // Initialised by position: the values must follow the member order of TOsCommTimeouts, and
    // swapping two of the same type would still compile.
    const TOsCommTimeouts out{t.readIntervalTimeout, t.readTotalTimeoutMultiplier,
                              t.readTotalTimeoutConstant, t.writeTotalTimeoutMultiplier,
                              t.writeTotalTimeoutConstant};
    // Reached only after a successful query, so a failed call leaves the caller's record as it
    // was.
    std::memcpy(timeouts, &out, sizeof(out));
    return 1;
}

VYK_API int OsApi_SetCommTimeouts(OS_SERIAL h, const TOsCommTimeouts* timeouts) {
    if (timeouts == nullptr) {
        return 0;
    }
    TOsCommTimeouts in;
    std::memcpy(&in, timeouts, sizeof(in));
    // The same positional rule applies in the other direction, here following the member order of
    // compat::CommTimeouts.
    const compat::CommTimeouts t{in.readIntervalTimeout, in.readTotalTimeoutMultiplier,
                                 in.readTotalTimeoutConstant, in.writeTotalTimeoutMultiplier,
                                 in.writeTotalTimeoutConstant};
    return compat::SerialSetTimeouts(h, &t) ? 1 : 0;
}

VYK_API int OsApi_GetCommState(OS_SERIAL h, TOsCommState* state) {
    compat::CommState s{};
    if (state == nullptr || !compat::SerialGetState(h, &s)) {
        return 0;
    }
    // Four values in TOsCommState's member order; a new member there needs a matching one here and
    // in OsApi_SetCommState.
    const TOsCommState out{s.baudRate, s.byteSize, s.parity, s.stopBits};
    std::memcpy(state, &out, sizeof(out));
    return 1;
}

VYK_API int OsApi_SetCommState(OS_SERIAL h, const TOsCommState* state) {
    if (state == nullptr) {
        return 0;
    }
    TOsCommState in;
    // Works from a local copy, so the caller's record is read once and never modified.
    std::memcpy(&in, state, sizeof(in));
    const compat::CommState s{in.baudRate, in.byteSize, in.parity, in.stopBits};
    return compat::SerialSetState(h, &s) ? 1 : 0;
}

VYK_API int OsApi_EscapeCommFunction(OS_SERIAL h, uint32_t func) {
    return compat::SerialEscape(h, func) ? 1 : 0;
}

VYK_API int OsApi_PurgeComm(OS_SERIAL h, uint32_t flags) {
    return compat::SerialPurge(h, flags) ? 1 : 0;
}

VYK_API int OsApi_ClearCommError(OS_SERIAL h, uint32_t* errors, TOsCommStat* stat) {
    compat::CommStat s{};
    // Both pointers are required: if either is null, the port is not asked at all. The error word
    // is handed straight to SerialClearError, whereas the queue counts go through s and reach the
    // caller only on success.
    if (errors == nullptr || stat == nullptr || !compat::SerialClearError(h, errors, &s)) {
        return 0;
    }
    const TOsCommStat out{s.inQueue, s.outQueue};
    std::memcpy(stat, &out, sizeof(out));
    return 1;
}

}  // extern "C"
