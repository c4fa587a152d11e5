// Serial ports: terminal devices "<prefix><n>" in raw mode, through the shared serial port
// mechanics of compat (time-out record rules, line settings, queues).
#include <mutex>
#include <string>

#include "compat/path_setting.h"
#include "compat/serial.h"
#include "jov/jovos.h"
#include "jov/jovsettings.h"

namespace {

// Read again at each open, so a new prefix affects later opens only; ports already open keep their
// device.
compat::PathSetting g_prefix("/dev/ttyS");

// JovEscapeCommFunction hands its code to compat without translating it, so the two sets of
// constants must be equal. A mismatch stops the build instead of driving the wrong line.
static_assert(JOV_SETRTS == compat::kSetRts && JOV_CLRRTS == compat::kClrRts &&
                  JOV_SETDTR == compat::kSetDtr && JOV_CLRDTR == compat::kClrDtr &&
                  JOV_SETBREAK == compat::kSetBreak && JOV_CLRBREAK == compat::kClrBreak,
              "escape functions keep the Windows values");
// The same holds for JovPurgeComm, whose flags go through unchanged.
static_assert(JOV_PURGE_TXABORT == compat::kPurgeTxAbort &&
                  JOV_PURGE_RXABORT == compat::kPurgeRxAbort &&
                  JOV_PURGE_TXCLEAR == compat::kPurgeTxClear &&
                  JOV_PURGE_RXCLEAR == compat::kPurgeRxClear,
              "purge flags keep the Windows values");

}  // namespace

namespace jov {

void SetSerialDevicePrefix(const char* prefix) {
    g_prefix.Set(prefix);
}

}  // namespace jov

extern "C" {

SERIALHANDLE JovSerialOpen(uint8_t port) {
    return compat::SerialOpen(g_prefix.Get().c_str(), port);
}

BOOL JovSerialClose(SERIALHANDLE h) {
    return compat::SerialClose(h) ? 1 : 0;
}

BOOL JovSerialRead(SERIALHANDLE h, uint8_t* buf, uint32_t len, uint32_t* got) {
    return compat::SerialRead(h, buf, len, got) ? 1 : 0;
}

BOOL JovSerialWrite(SERIALHANDLE h, const uint8_t* buf, uint32_t len, uint32_t* written) {
    return compat::SerialWrite(h, buf, len, written) ? 1 : 0;
}

BOOL JovGetCommTimeouts(SERIALHANDLE h, TJovCommTimeouts* timeouts) {
    // Filled in a local first, so a failed query leaves the caller's structure untouched.
    compat::CommTimeouts t{};
    if (timeouts == nullptr || !compat::SerialGetTimeouts(h, &t)) {
        return 0;
    }
    timeouts->dwReadIntervalTimeout = t.readIntervalTimeout;
    timeouts->dwReadTotalTimeoutMultiplier = t.readTotalTimeoutMultiplier;
    timeouts->dwReadTotalTimeoutConstant = t.readTotalTimeoutConstant;
    timeouts->dwWriteTotalTimeoutMultiplier = t.writeTotalTimeoutMultiplier;
    timeouts->dwWriteTotalTimeoutConstant = t.writeTotalTimeoutConstant;
    return 1;
}

BOOL JovSetCommTimeouts(SERIALHANDLE h, const TJovCommTimeouts* timeouts) {
    if (timeouts == nullptr) {
        return 0;
    }
    // Initialised by position: the order here must follow the field order of compat::CommTimeouts,
    // and a swap of two values of the same type would still compile.
    const compat::CommTimeouts t{
        timeouts->dwReadIntervalTimeout, timeouts->dwReadTotalTimeoutMultiplier,
        timeouts->dwReadTotalTimeoutConstant, timeouts->dwWriteTotalTimeoutMultiplier,
        timeouts->dwWriteTotalTimeoutConstant};
    return compat::SerialSetTimeouts(h, &t) ? 1 : 0;
}

BOOL JovGetCommState(SERIALHANDLE h, TJovCommState* state) {
    compat::CommState s{};
    // The null test comes first, so without a place for the result the port is not queried at all.
    if (state == nullptr || !compat::SerialGetState(h, &s)) {
        return 0;
    }
    state->dwBaudRate = s.baudRate;
    state->byByteSize = s.byteSize;
    state->byParity = s.parity;
    state->byStopBits = s.stopBits;
    return 1;
}

BOOL JovSetCommState(SERIALHANDLE h, const TJovCommState* state) {
    if (state == nullptr) {
        return 0;
    }
    // Also positional. The values are passed on as given, with no range check at this level; the
    // result of SerialSetState decides success.
    const compat::CommState s{state->dwBaudRate, state->byByteSize, state->byParity,
                              state->byStopBits};
    return compat::SerialSetState(h, &s) ? 1 : 0;
}

BOOL JovClearCommError(SERIALHANDLE h, uint32_t* errors, TJovCommStat* stat) {
    compat::CommStat s{};
    // Both pointers are checked before the call, so a bad argument cannot clear the port's error
    // state without the caller receiving it.
    if (errors == nullptr || stat == nullptr || !compat::SerialClearError(h, errors, &s)) {
        return 0;
    }
    // Only the queue counts are copied here; the error bits were written straight to the caller's
    // errors by the call above.
    stat->cbInQue = s.inQueue;
    stat->cbOutQue = s.outQueue;
    return 1;
}

BOOL JovEscapeCommFunction(SERIALHANDLE h, uint32_t func) {
    return compat::SerialEscape(h, func) ? 1 : 0;
}

BOOL JovPurgeComm(SERIALHANDLE h, uint32_t flags) {
    return compat::SerialPurge(h, flags) ? 1 : 0;
}

}  // extern "C"
