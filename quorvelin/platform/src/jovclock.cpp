// Millisecond clocks: the 32-bit tick and a 64-bit clock that keeps counting across its wrap.
#include "compat/clock.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"

namespace {
struct TClock64 {
    uint32_t dwLast = 0;
    uint64_t qwValue = 0;
    bool bStarted = false;
};
TClock64 g_clock64;
}  // namespace

extern "C" {

uint32_t JovTickGet(void) {
    return static_cast<uint32_t>(compat::MonotonicMs());
}

// Advances the shared g_clock64, so JovTickGet64 calls it under the clock lock once that lock
// exists. The first call starts the value at the current tick.
uint64_t _JovTickGet64(void) {
    const uint32_t tick = JovTickGet();
    if (!g_clock64.bStarted) {
        g_clock64.bStarted = true;
        g_clock64.dwLast = tick;
        g_clock64.qwValue = tick;
        return g_clock64.qwValue;
    }
    // The 32-bit subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 it adds 32.
    // Readings must be less than 2^32 ms, about 49.7 days, apart, or whole wraps are lost.
    g_clock64.qwValue += static_cast<uint32_t>(tick - g_clock64.dwLast);
    g_clock64.dwLast = tick;
    return g_clock64.qwValue;
}

uint64_t JovTickGet64(void) {
    SEMHANDLE lock = JovCtx().m_hClockLock;
    if (lock == nullptr) {
        return _JovTickGet64();
    }
    JovSemTake(lock);
    const uint64_t value = _JovTickGet64();
    JovSemGive(lock);
    return value;
}

uint32_t JovClkRateGet(void) {
    return 1000;
}

}  // extern "C"
