// The camera's clock texts, on the C library's UTC calendar (timegm, gmtime_r).
#include "requests/management/time_convert.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Digits at text[*pos] as a number (saturating at 100000); false when there is no digit.
bool Digits(std::string_view text, size_t* pos, int64_t* value) {
    // Kept so that the return value can tell "no digit" from the number 0, which both leave *value
    // at 0.
    const size_t start = *pos;
    *value = 0;
    while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
        // Tested before the multiplication, so the number stops growing at six digits: 12345678
        // gives 123456. The remaining digits are still stepped over, and the later sums in seconds
        // stay far from overflow.
        if (*value < 100000) {
            *value = *value * 10 + (text[*pos] - '0');
        }
        ++*pos;
    }
    return *pos > start;
}

bool InRange(int32_t value, uint32_t low, uint32_t high) {
    // Compared unsigned, as the range checks always were: a negative value is out of range.
    const uint32_t v = static_cast<uint32_t>(value);
    return v >= low && v <= high;
}

}  // namespace

int64_t ZoneOffsetSeconds(std::string_view zone) {
    if (zone.empty() || (zone[0] != '+' && zone[0] != '-')) {
        return 0;
    }
    size_t pos = 1;
    int64_t hours = 0;
    int64_t minutes = 0;
    if (!Digits(zone, &pos, &hours)) {
        return 0;
    }
    if (pos < zone.size() && zone[pos] == ':') {
        ++pos;
        // The result is ignored on purpose of the format: Digits sets minutes to 0 when nothing
        // follows the colon, so "+8:" counts as eight hours.
        Digits(zone, &pos, &minutes);
    }
    // The sign is applied to the sum, so the minutes follow it too: "+05:30" gives 19800 and
    // "-03:30" gives -12600.
    const int64_t offset = hours * 3600 + minutes * 60;
    return zone[0] == '-' ? -offset : offset;
}

std::optional<std::string> DeviceUtcText(const TSystemTimeInfo& local) {
    const int32_t year = local.year;
    const int32_t month = local.month;
    const int32_t day = local.day;
    const int32_t hour = local.hour;
    const int32_t minute = local.minute;
    const int32_t second = local.second;
    if (!InRange(year, 1900, UINT32_MAX) || !InRange(month, 1, 12) || !InRange(day, 1, 31) ||
        !InRange(hour, 0, 23) || !InRange(minute, 0, 59) || !InRange(second, 0, 59)) {
        return std::nullopt;
    }
    tm fields{};
    // The C calendar counts years from 1900 and months from 0.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm also returns -1 when it fails, so the test below covers both a failure and a time
    // before 1970.
    const time_t localValue = timegm(&fields);
    if (localValue < 0) {
        return std::nullopt;
    }
    // Bounded by the field's size, since a zone that fills the field has no terminator.
    const std::string_view zone(local.timezone, strnlen(local.timezone, sizeof(local.timezone)));
    // East of UTC is positive, so the offset is subtracted: 2024-03-01 02:00:00 at "+08:00"
    // becomes 2024-02-29T18:00:00.
    const time_t utcValue = localValue - static_cast<time_t>(ZoneOffsetSeconds(zone));
    tm utc{};
    // The shift can cross 1970 by itself: 1970-01-01 00:30 at "+01:00" gives -1800 and so no text.
    if (utcValue < 0 || gmtime_r(&utcValue, &utc) == nullptr) {
        return std::nullopt;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return std::string(text);
}

void ScanTimeText(std::string_view text, int32_t (&fields)[6]) {
    static constexpr char kSeparators[] = {'-', '-', 'T', ':', ':'};
    size_t pos = 0;
    for (size_t i = 0; i < 6; ++i) {
        if (i > 0) {
            // No blanks are skipped before a separator, so "2024 -03" ends after the year.
            if (pos >= text.size() || text[pos] != kSeparators[i - 1]) {
                return;
            }
            ++pos;
        }
        while (pos < text.size() &&
               (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) {
            ++pos;
        }
        bool negative = false;
        // The separator is already consumed here, so in "2024--3" the second dash is a sign and
        // the month becomes -3.
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
            negative = text[pos] == '-';
            ++pos;
        }
        int64_t value = 0;
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // Growth stops once the value has passed 32 bits, which keeps it within int64_t;
            // further digits are only consumed.
            value = value > INT32_MAX ? value : value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start) {
            return;
        }
        value = negative ? -value : value;
        // Clamped after the sign is applied, so "-2147483648" is kept exactly while "99999999999"
        // becomes INT32_MAX.
        fields[i] = static_cast<int32_t>(value > INT32_MAX   ? INT32_MAX
                                         : value < INT32_MIN ? INT32_MIN
                                                             : value);
    }
}
