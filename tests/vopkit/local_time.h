#pragma once
// A camera's local date and time in its zone, as the time requests carry it.
#include "record_text.h"
#include "vopkit/vyktime.h"

inline TSystemTimeInfo LocalTime(const char* zone, int year, int month, int day, int hour,
                                 int minute, int second) {
    TSystemTimeInfo t{};
    recordtext::PutText(t.timezone, zone);
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}
