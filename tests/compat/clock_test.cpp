/*
 * Drives the monotonic time by hand through a scoped test clock, then checks that system time is
 * back once that clock has gone out of scope.
 */
#include "compat/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TestClockReplacesTheSystemClockWhileInstalled) {
    const uint64_t before = compat::MonotonicMs();
    {
        compat::TestClock clock(5000);
        EXPECT_EQ(compat::MonotonicMs(), 5000u);
        clock.Advance(250);
        EXPECT_EQ(compat::MonotonicMs(), 5250u);
        clock.Set(42);
        EXPECT_EQ(compat::MonotonicMs(), 42u);
        // Real waits never see the test clock.
        EXPECT_GE(compat::RealMonotonicMs(), before);
    }
    EXPECT_GE(compat::MonotonicMs(), before);
}

}  // namespace
