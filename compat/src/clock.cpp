/*
 * Supplies millisecond time that a process-wide test clock can replace. While the switch is on,
 * MonotonicMs returns the stored value; otherwise it asks the kernel. RealMonotonicMs ignores the
 * switch.
 */
#include "compat/clock.h"

#include <atomic>
#include <cassert>
#include <ctime>

namespace compat {
namespace {
std::atomic<bool> g_testClockOn{false};
std::atomic<uint64_t> g_testClockMs{0};
}  // namespace

uint64_t RealMonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t MonotonicMs() {
    if (g_testClockOn.load(std::memory_order_acquire)) {
        return g_testClockMs.load(std::memory_order_acquire);
    }
    return RealMonotonicMs();
}

TestClock::TestClock(uint64_t startMs) {
    // The value is stored before the switch goes on, so a reader that sees the switch on cannot
    // get a time older than startMs.
    g_testClockMs.store(startMs, std::memory_order_release);
    bool wasOn = g_testClockOn.exchange(true, std::memory_order_acq_rel);
    assert(!wasOn && "only one TestClock at a time");
    (void)wasOn;
}

TestClock::~TestClock() {
    g_testClockOn.store(false, std::memory_order_release);
}

void TestClock::Set(uint64_t ms) {
    g_testClockMs.store(ms, std::memory_order_release);
}

void TestClock::Advance(uint64_t ms) {
    g_testClockMs.fetch_add(ms, std::memory_order_acq_rel);
}

uint64_t TestClock::Now() const {
    return g_testClockMs.load(std::memory_order_acquire);
}

}  // namespace compat
