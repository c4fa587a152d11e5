// The clock texts of the time requests: zone offsets and reading a time text back.
#include "requests/management/time_convert.h"

#include <gtest/gtest.h>

#include <string>

// Tables of texts check the zone parser and the time scanner, and a few local times check the
// conversion to a UTC text. A zone counts from its sign and hour digits; without either the offset
// is 0.
TEST(TimeConvert, ZoneOffsets) {
    const struct {
        const char* zone;
        int64_t seconds;
    } cases[] = {
        {"+08:00", 8 * 3600},
        {"-05:30", -(5 * 3600 + 30 * 60)},
        {"+05:45", 5 * 3600 + 45 * 60},
        {"-00:45", -45 * 60},
        {"+8", 8 * 3600},
        {"+14:00", 14 * 3600},
        {"UTC", 0},
        {"", 0},
        {"+", 0},
        {"08:00", 0},
        {"+:30", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZoneOffsetSeconds(c.zone), c.seconds) << c.zone;
    }
}

TEST(TimeConvert, TimeTextsAreScannedAsFarAsTheyMatch) {
    // Blanks and a sign may stand before a number, and one too large is held at INT32_MAX.
    const struct {
        const char* text;
        int32_t fields[6];
    } cases[] = {
        {"2026-07-01T08:09:10", {2026, 7, 1, 8, 9, 10}},   {"2026-07x", {2026, 7, -1, -1, -1, -1}},
        {" 2026- 7-+1T1:2:3", {2026, 7, 1, 1, 2, 3}},      {"-5-1-1T0:0:0", {-5, 1, 1, 0, 0, 0}},
        {"99999999999-1", {INT32_MAX, 1, -1, -1, -1, -1}}, {"", {-1, -1, -1, -1, -1, -1}},
        {"2026 07", {2026, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        // Fields behind the first mismatch keep this -1: "2026-07x" fills two and leaves four.
        int32_t fields[6] = {-1, -1, -1, -1, -1, -1};
        ScanTimeText(c.text, fields);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(fields[i], c.fields[i]) << c.text << " field " << i;
        }
    }
}

// A zone without a sign shifts by nothing; the fields are checked before anything is converted.
TEST(TimeConvert, UtcTextOfLocalTimes) {
    // 2026 has no 29 February, so the day rolls over to 1 March.
    TSystemTimeInfo t{"UTC", 2026, 2, 29, 12, 0, 0};
    EXPECT_EQ(DeviceUtcText(t), "2026-03-01T12:00:00");
    t = {"+14:00", 1970, 1, 1, 14, 0, 0};
    EXPECT_EQ(DeviceUtcText(t), "1970-01-01T00:00:00");
    // One second earlier than the case above gives -1 seconds since 1970, which yields no text.
    t = {"+14:00", 1970, 1, 1, 13, 59, 59};
    EXPECT_EQ(DeviceUtcText(t), std::nullopt);
    t = {"-12:00", 9999, 12, 31, 23, 59, 59};
    EXPECT_EQ(DeviceUtcText(t), "10000-01-01T11:59:59");
}
