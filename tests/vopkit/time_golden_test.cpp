// The exact requests of the time exports, written by hand from the request forms; the set-time
// conversion of local time in a zone to the time sent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "local_time.h"
#include "vopkit/vyktime.h"

using goldentest::Child;
using goldentest::FeatureElement;
using goldentest::Head;
using goldentest::kOwnForm;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Runs the time exports on a logged-in handle and compares each request with one written by hand.
// Most tests walk a table whose rows hold the input record and the text or child elements that
// must come out, and ExpectSent makes the call and the comparison. Setting the time adds a
// conversion: the local time is checked field by field, shifted by its zone and sent as UTC, or
// refused with VYK_ERR_BUILD and no request. The other setters choose their elements by a mode or
// type in the record, so the rows also fill fields that must stay out.
class TimeGolden : public goldentest::GoldenTest {};

using SetTimeFn = int (*)(int*, const TSystemTimeInfo*, int, int*);

}  // namespace

TEST_F(TimeGolden, GetsCarryNoBody) {
    LoggedIn();
    TSystemTimeInfo time{};
    int length = 0;
    TTimeAutoInfo autoInfo{};
    TTimeAutoExInfo autoEx{};
    TDstInfo dst{};
    // The plain and the extended automatic-time getters ask for the same path; they differ in the
    // record they fill and not in the request.
    const struct {
        const char* path;
        std::function<int(int*)> call;
    } cases[] = {
        {"//zuvapi//system//time//info",
         [&](int* e) { return VYK_GetSystemTime(&handle, &time, &length, e); }},
        {"//zuvapi//system//time//auto",
         [&](int* e) { return VYK_GetTimeAuto(&handle, &autoInfo, 0, e); }},
        {"//zuvapi//system//time//auto",
         [&](int* e) { return VYK_GetTimeAutoEx(&handle, &autoEx, 0, e); }},
        {"//zuvapi//system//time//summer", [&](int* e) { return VYK_GetDST(&handle, &dst, 0, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectSent(c.call, Head("GET", c.path, 0));
    }
}

// The zone goes out unchanged, the local time shifted back by the zone's hours and minutes.
TEST_F(TimeGolden, SetTimeSendsTheLocalTimeShiftedToUtc) {
    LoggedIn();
    // In the first row 07:30 on 1 March less 8 hours is 23:30 on the day before, which is 29
    // February in 2024 and 28 February in 2023. A minus zone works the other way: 22:00:05 at
    // -05:00 plus 5 hours is 03:00:05 of the next year.
    const struct {
        const char* name;
        TSystemTimeInfo local;
        const char* sent;
    } cases[] = {
        {"back over a leap day", LocalTime("+08:00", 2024, 3, 1, 7, 30, 0), "2024-02-29T23:30:00"},
        {"back over a plain February", LocalTime("+08:00", 2023, 3, 1, 7, 30, 0),
         "2023-02-28T23:30:00"},
        {"a minus zone shifts forward, into the next year",
         LocalTime("-05:00", 2026, 12, 31, 22, 0, 5), "2027-01-01T03:00:05"},
        {"a zone with minutes", LocalTime("+05:30", 2026, 6, 15, 12, 0, 0), "2026-06-15T06:30:00"},
        {"a minus zone with minutes", LocalTime("-09:30", 2026, 6, 15, 12, 0, 0),
         "2026-06-15T21:30:00"},
        {"day 31 of a 30-day month rolls over", LocalTime("+00:00", 2026, 4, 31, 10, 0, 0),
         "2026-05-01T10:00:00"},
        {"the earliest time", LocalTime("+01:00", 1970, 1, 1, 1, 0, 0), "1970-01-01T00:00:00"},
    };
    // Both exports have the same signature and must send the same request to the same path, so
    // each row runs through both.
    const struct {
        const char* name;
        SetTimeFn fn;
    } exports[] = {{"set", VYK_SetSystemTime}, {"synchronise", VYK_SetSysTimeSynChronise}};
    for (const auto& x : exports) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(x.name) + ": " + c.name);
            // The zone text goes out beside the time already shifted to UTC, so the two elements
            // together do not form a local time.
            ExpectSent(
                [&](int* error) { return x.fn(&handle, &c.local, 0, error); },
                Post("/zuvapi/system/time/synchronise",
                     FeatureElement("timesyninfo", kPlainForm,
                                    Child("timezone", c.local.timezone) + Child("time", c.sent))));
        }
    }
}

TEST_F(TimeGolden, SetTimeOutOfRangeSendsNothing) {
    LoggedIn();
    // The day is checked against 1 to 31 whatever the month: 32 is refused here, while 31 April is
    // accepted by the test above and rolls over. The last row has valid fields, but 07:00 on 1
    // January 1970 less 8 hours falls in 1969.
    const struct {
        const char* name;
        TSystemTimeInfo local;
    } cases[] = {
        {"month 13", LocalTime("+08:00", 2026, 13, 1, 0, 0, 0)},
        {"month 0", LocalTime("+08:00", 2026, 0, 1, 0, 0, 0)},
        {"day 0", LocalTime("+08:00", 2026, 1, 0, 0, 0, 0)},
        {"day 32", LocalTime("+08:00", 2026, 1, 32, 0, 0, 0)},
        {"hour 24", LocalTime("+08:00", 2026, 1, 1, 24, 0, 0)},
        {"minute 60", LocalTime("+08:00", 2026, 1, 1, 0, 60, 0)},
        {"second -1", LocalTime("+08:00", 2026, 1, 1, 0, 0, -1)},
        {"year 1899", LocalTime("+08:00", 1899, 12, 31, 0, 0, 0)},
        {"before 1970", LocalTime("+00:00", 1969, 12, 31, 23, 59, 59)},
        {"before 1970 once shifted", LocalTime("+08:00", 1970, 1, 1, 7, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh value for each row, so that the code found afterwards was set by this call.
        int error = kUntouched;
        EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetSystemTime(&handle, &c.local, 0, &error), 0); }), "");
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
    // A null record ends in the same way as one that is out of range.
    int error = kUntouched;
    EXPECT_EQ(VYK_SetSystemTime(&handle, nullptr, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

TEST_F(TimeGolden, AutomaticTimePlainForm) {
    LoggedIn();
    // Kept apart from the rows because these three elements follow the mode as a group or are left
    // out as a group.
    const std::string server =
        Child("url", "ntp.example.org") + Child("port", "123") + Child("timespeed", "60");
    // A mode byte of 1 means the input protocol and 2 is sent as ntp, just as 0 is. The enable
    // byte 7 goes out as true, so it is tested for being non-zero.
    const struct {
        const char* name;
        uint8_t enable;
        uint8_t timemode;
        std::string children;
    } cases[] = {
        {"ntp", 1, 0, Child("enable", "true") + Child("timemode", "ntp") + server},
        {"another mode byte is ntp too", 7, 2,
         Child("enable", "true") + Child("timemode", "ntp") + server},
        {"input protocol sends switch and mode only", 0, 1,
         Child("enable", "false") + Child("timemode", "inputprotocol")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeAutoInfo info{};
        info.enable = c.enable;
        info.timemode = c.timemode;
        // The server fields are filled for the input protocol row as well, so their absence there
        // comes from the mode.
        Put(info.url, "ntp.example.org");
        info.port = 123;
        info.timespeed = 60;
        ExpectSent([&](int* error) { return VYK_SetTimeAuto(&handle, &info, 0, error); },
                   Post("/zuvapi/system/time/auto",
                        FeatureElement("systemtimeautoinfo", kPlainForm, c.children)));
    }
}

// One record type serves two request forms. A platType text selects the newer form; a first byte
// of 0 or 1 selects the older one and is at the same time its mode.
TEST_F(TimeGolden, AutomaticTimeExtendedForms) {
    LoggedIn();
    const std::string server =
        Child("url", "10.0.0.1") + Child("port", "5060") + Child("timespeed", "65535");
    // The last argument of Child is the depth of its tabs: these two lie one level deeper than the
    // index element around them. The number must be given already escaped.
    const auto index = [](const std::string& nr, bool check) {
        return std::string("\t\t\t<index>\n") + Child("nr", nr, 4) +
               Child("check", check ? "true" : "false", 4) + "\t\t\t</index>\n";
    };
    // An item with no text still goes out, with nr closed in itself, so that the list keeps its
    // four places.
    const auto emptyIndex = [](bool check) {
        return std::string("\t\t\t<index>\n\t\t\t\t<nr/>\n") +
               Child("check", check ? "true" : "false", 4) + "\t\t\t</index>\n";
    };
    // Only the type "any" brings the item list and the lock time. With "gb28181" the same filled
    // record is sent without them.
    const struct {
        const char* name;
        uint8_t form;          // byte 1 for the older form
        const char* platType;  // the newer form
        std::string children;
    } cases[] = {
        {"older form, ntp", 0, nullptr,
         Child("timemode", "ntp") + Child("enable", "true") + server},
        {"older form, input protocol", 1, nullptr,
         Child("timemode", "inputprotocol") + Child("enable", "true") + server},
        {"newer form, any: four items, empty ones too", 0, "any",
         Child("platenable", "false") + Child("ntpenable", "true") + Child("platType", "any") +
             "\t\t<autoadaptinfo>\n" + index("gb28181", true) + emptyIndex(false) +
             index("x&amp;y", false) + emptyIndex(false) + "\t\t</autoadaptinfo>\n" +
             Child("adaptlocktime", "90") + server},
        {"newer form, another type", 0, "gb28181",
         Child("platenable", "false") + Child("ntpenable", "true") + Child("platType", "gb28181") +
             server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeAutoExInfo info{};
        // A row without a type text writes its mode straight into the first byte of the field; the
        // rest of the field stays zero.
        if (c.platType != nullptr) {
            Put(info.platType, c.platType);
        } else {
            info.platType[0] = static_cast<char>(c.form);
        }
        // Item 0 has its check set and item 2 has a text without a check. Items 1 and 3 stay zero,
        // which gives the two empty ones expected between and after them.
        info.autoadapt[0].check = 1;
        Put(info.autoadapt[0].nr, c.platType != nullptr ? "gb28181" : "not sent");
        Put(info.autoadapt[2].nr, "x&y");
        // This one field goes out as enable in the older form and as ntpenable in the newer one.
        // The platform switch is left at 0 and so reads false.
        info.ntpenable = 1;
        info.adaptlocktime = 90;
        Put(info.url, "10.0.0.1");
        info.port = 5060;
        info.timespeed = 65535;
        ExpectSent([&](int* error) { return VYK_SetTimeAutoEx(&handle, &info, 0, error); },
                   Post("/zuvapi/system/time/auto",
                        FeatureElement("systemtimeautoinfo", kPlainForm, c.children)));
    }
}

TEST_F(TimeGolden, DaylightSavingTime) {
    LoggedIn();
    // The four numbers of each point are month, week index, weekday and hour. The switch is 2 to
    // show that a value other than 1 is sent as true, and the hour 255 goes out as it stands,
    // without a range check.
    const TDstInfo info{2, {3, 5, 0, 2}, {10, 1, 6, 255}, 60};
    // The values must come with three tabs each, which is why the calls below pass 3 as the depth.
    const auto point = [](const std::string& name, const std::string& values) {
        return "\t\t<" + name + ">\n" + values + "\t\t</" + name + ">\n";
    };
    ExpectSent(
        [&](int* error) { return VYK_SetDST(&handle, &info, 0, error); },
        Post("//zuvapi//system//time/summer",
             FeatureElement("summertimeinfo", kOwnForm,
                            Child("enabledaylighttime", "true") +
                                point("daylighttimestart",
                                      Child("month", "3", 3) + Child("weekindex", "5", 3) +
                                          Child("weekday", "0", 3) + Child("hour", "2", 3)) +
                                point("daylighttimeend",
                                      Child("month", "10", 3) + Child("weekindex", "1", 3) +
                                          Child("weekday", "6", 3) + Child("hour", "255", 3)) +
                                Child("daylighttimeoffset", "60"))));
}
