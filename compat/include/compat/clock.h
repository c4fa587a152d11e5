#pragma once
// Monotonic millisecond clock with a test clock that can be installed in its place.
#include <cstdint>

namespace compat {

// Milliseconds of CLOCK_MONOTONIC, or the test clock's value while one is installed.
uint64_t MonotonicMs();

// Milliseconds of CLOCK_MONOTONIC, never the test clock. For real waits (semaphores, polls).
uint64_t RealMonotonicMs();

// While an object of this class lives, MonotonicMs() returns its value instead of the system's.
// Only one may be installed at a time.
class TestClock {
public:
    explicit TestClock(uint64_t startMs = 0);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void Set(uint64_t ms);
    void Advance(uint64_t ms);
    uint64_t Now() const;
};

}  // namespace compat
