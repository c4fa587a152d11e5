#include <gtest/gtest.h>

#include "compat/clock.h"
#include "jov/jovos.h"

namespace {

TEST(JovClock, TickFollowsTheInjectedClock) {
    compat::TestClock clock(123456);
    EXPECT_EQ(JovTickGet(), 123456u);
    clock.Advance(100);
    EXPECT_EQ(JovTickGet(), 123556u);
    EXPECT_EQ(JovClkRateGet(), 1000u);
}

// The 64-bit clock keeps counting where the 32-bit tick wraps.
TEST(JovClock, SixtyFourBitClockCrossesTheWrap) {
    compat::TestClock clock(0xFFFFFF00ull);
    const uint64_t before = JovTickGet64();
    clock.Advance(0x200);  // the tick wraps to 0x100
    EXPECT_EQ(JovTickGet(), 0x100u);
    const uint64_t after = JovTickGet64();
    EXPECT_EQ(after - before, 0x200u);
    clock.Advance(0xFFFFFFFFull);
    EXPECT_EQ(_JovTickGet64() - after, 0xFFFFFFFFull);
}

}  // namespace
