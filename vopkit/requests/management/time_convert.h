#pragma once
// The camera's clock texts: the zone offset, the time a set request carries for a local time,
// and reading a time text back into its fields.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vopkit/vyktime.h"

// The zone's offset east of UTC in seconds: "+hh:mm" or "-hh:mm" (the minutes may be left out);
// 0 for a text that starts with neither sign or has no hours.
int64_t ZoneOffsetSeconds(std::string_view zone);

// The time "YYYY-MM-DDTHH:MM:SS" in UTC for the record's local time in its zone, by calendar
// arithmetic that does not depend on the computer's own zone; a day beyond the month's end
// rolls into the next month. Nothing when a field is out of range (year before 1900, month
// 1 to 12, day 1 to 31, hour 0 to 23, minute and second 0 to 59) or the time, before or after
// the shift, lies before 1970.
std::optional<std::string> DeviceUtcText(const TSystemTimeInfo& local);

// Reads "%d-%d-%dT%d:%d:%d" as the C library's scanner does (blanks before a number skipped, an
// optional sign), stopping at the first mismatch: the fields matched are written in order, the
// rest left alone. Numbers beyond 32 bits saturate.
void ScanTimeText(std::string_view text, int32_t (&fields)[6]);
