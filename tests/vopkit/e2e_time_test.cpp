// The time exports through the loaded library against the simulated camera: clocks, automatic
// time setting in both forms and daylight saving time set and read back, the conversion as the
// camera sees it, and hostile replies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e_camera_fixture.h"
#include "support/packed_field.h"
#include "vopkit/vykerror.h"
#include "local_time.h"
#include "vopkit/vyktime.h"

using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetTimeFn = int (*)(int*, TSystemTimeInfo*, int*, int*);
using SetTimeFn = int (*)(int*, const TSystemTimeInfo*, int, int*);
using GetAutoFn = int (*)(int*, TTimeAutoInfo*, int, int*);
using SetAutoFn = int (*)(int*, const TTimeAutoInfo*, int, int*);
using GetAutoExFn = int (*)(int*, TTimeAutoExInfo*, int, int*);
using SetAutoExFn = int (*)(int*, const TTimeAutoExInfo*, int, int*);
using GetDstFn = int (*)(int*, TDstInfo*, int, int*);
using SetDstFn = int (*)(int*, const TDstInfo*, int, int*);

// Holds the four get and set pairs for the clock, automatic time in its plain and extended forms,
// and daylight saving time. Both automatic forms are served by one camera path, so what one of
// them sets is also what the other would read. The base class is set up first, then the pointers
// are filled in anew for each test.
class E2eTime : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        getTime = Sym<GetTimeFn>("VYK_GetSystemTime");
        setTime = Sym<SetTimeFn>("VYK_SetSystemTime");
        getAuto = Sym<GetAutoFn>("VYK_GetTimeAuto");
        setAuto = Sym<SetAutoFn>("VYK_SetTimeAuto");
        getAutoEx = Sym<GetAutoExFn>("VYK_GetTimeAutoEx");
        setAutoEx = Sym<SetAutoExFn>("VYK_SetTimeAutoEx");
        getDst = Sym<GetDstFn>("VYK_GetDST");
        setDst = Sym<SetDstFn>("VYK_SetDST");
    }
    GetTimeFn getTime = nullptr;
    SetTimeFn setTime = nullptr;
    GetAutoFn getAuto = nullptr;
    SetAutoFn setAuto = nullptr;
    GetAutoExFn getAutoEx = nullptr;
    SetAutoExFn setAutoEx = nullptr;
    GetDstFn getDst = nullptr;
    SetDstFn setDst = nullptr;
};

// Goes field by field so that a failure names the field, and compares the zone as text, so bytes
// behind its end don't count. The numbers pass through Copy because EXPECT_EQ binds references,
// which packed fields don't allow.
void ExpectSameTime(const TSystemTimeInfo& got, const TSystemTimeInfo& want) {
    EXPECT_EQ(TextOf(got.timezone), TextOf(want.timezone));
    EXPECT_EQ(Copy(got.year), Copy(want.year));
    EXPECT_EQ(Copy(got.month), Copy(want.month));
    EXPECT_EQ(Copy(got.day), Copy(want.day));
    EXPECT_EQ(Copy(got.hour), Copy(want.hour));
    EXPECT_EQ(Copy(got.minute), Copy(want.minute));
    EXPECT_EQ(Copy(got.second), Copy(want.second));
}

}  // namespace

TEST_F(E2eTime, ClockSetIsReadBackInItsZone) {
    // The camera keeps UTC, so the offset is subtracted on the way in: 07:30 on 1 March at +08:00
    // is 23:30 on 29 February. The sign covers the minutes too: 23:59:59 at -09:30 plus 9:30 is
    // 09:29:59 the next day. The record read back differs from the one set only in the last row,
    // where a day beyond the month rolls over.
    const struct {
        const char* name;
        TSystemTimeInfo local;
        const char* utc;  // what the camera keeps
        TSystemTimeInfo back;
    } cases[] = {
        {"leap day", LocalTime("+08:00", 2024, 3, 1, 7, 30, 0), "2024-02-29T23:30:00",
         LocalTime("+08:00", 2024, 3, 1, 7, 30, 0)},
        {"minus zone", LocalTime("-05:00", 2026, 12, 31, 22, 0, 5), "2027-01-01T03:00:05",
         LocalTime("-05:00", 2026, 12, 31, 22, 0, 5)},
        {"zone with minutes", LocalTime("+05:30", 2026, 6, 15, 0, 10, 59), "2026-06-14T18:40:59",
         LocalTime("+05:30", 2026, 6, 15, 0, 10, 59)},
        {"minus zone with minutes", LocalTime("-09:30", 2026, 6, 15, 23, 59, 59),
         "2026-06-16T09:29:59", LocalTime("-09:30", 2026, 6, 15, 23, 59, 59)},
        {"day 31 of April comes back as the first of May",
         LocalTime("+00:00", 2026, 4, 31, 10, 0, 0), "2026-05-01T10:00:00",
         LocalTime("+00:00", 2026, 5, 1, 10, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int error = kUntouched;
        ASSERT_EQ(setTime(&handle, &c.local, 0, &error), 1);
        // Checked before the get, because a set and a get that both ignored the zone would still
        // agree with each other.
        EXPECT_EQ(camera->Model().Value("systemtimeinfo", "time"), c.utc);
        TSystemTimeInfo got;
        std::memset(&got, 0x5A, sizeof(got));
        // Starts at a value other than the expected 32, so the check below proves that the get
        // wrote it.
        int length = 0;
        ASSERT_EQ(getTime(&handle, &got, &length, &error), 1);
        EXPECT_EQ(length, 32);
        ExpectSameTime(got, c.back);
        EXPECT_EQ(error, kUntouched);
    }

    // The synchronising name sets the clock the same way.
    const auto sync = Sym<SetTimeFn>("VYK_SetSysTimeSynChronise");
    // One hour ahead of UTC at midnight on New Year's Day, so the stored time falls back across
    // day, month and year at once.
    const TSystemTimeInfo local = LocalTime("+01:00", 2030, 1, 1, 0, 0, 0);
    int error = kUntouched;
    ASSERT_EQ(sync(&handle, &local, 0, &error), 1);
    EXPECT_EQ(camera->Model().Value("systemtimeinfo", "time"), "2029-12-31T23:00:00");
}

TEST_F(E2eTime, ClockReplyWithoutItsElementLeavesTheLengthAlone) {
    camera->Model().SetFaults("/zuvapi/system/time/info", {.omitElement = "systemtimeinfo"});
    TSystemTimeInfo got;
    std::memset(&got, 0x5A, sizeof(got));
    // A value the get would not write by itself, so it can be told apart from both 0 and 32. The
    // call still returns 1 here: a missing element isn't an error, and only the unchanged length
    // tells the caller that no clock was found.
    int length = -1;
    int error = kUntouched;
    ASSERT_EQ(getTime(&handle, &got, &length, &error), 1);
    EXPECT_EQ(length, -1);
    const TSystemTimeInfo zero{};
    // The record was filled with 0x5A, so equality with an all-zero one shows that the get clears
    // every byte before it looks for the element.
    EXPECT_EQ(std::memcmp(&got, &zero, sizeof(got)), 0);

    // A time text that stops matching leaves the later fields 0.
    camera->Model().ClearFaults();
    // The year and month match, then 'x' stands where the next separator belongs, so reading stops
    // after 7. The element itself is present again, which is why the length becomes 32 although
    // the time is incomplete.
    camera->Model().SetValue("systemtimeinfo", "time", "2026-07x");
    ASSERT_EQ(getTime(&handle, &got, &length, &error), 1);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(Copy(got.year), 2026);
    EXPECT_EQ(Copy(got.month), 7);
    EXPECT_EQ(Copy(got.day), 0);
    EXPECT_EQ(Copy(got.second), 0);
}

TEST_F(E2eTime, AutomaticTimePlainFormIsReadBack) {
    const struct {
        const char* name;
        uint8_t enable;
        uint8_t timemode;
        const char* url;
        uint16_t port;
        uint16_t timespeed;
    } cases[] = {
        {"ntp", 1, 0, "ntp.example.org", 123, 60},
        {"ntp switched off", 0, 0, "", 65535, 0},
        {"input protocol", 1, 1, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTimeAutoInfo info{};
        info.enable = c.enable;
        info.timemode = c.timemode;
        PutText(info.url, c.url);
        info.port = c.port;
        info.timespeed = c.timespeed;
        int error = kUntouched;
        ASSERT_EQ(setAuto(&handle, &info, 0, &error), 1);
        TTimeAutoInfo got{};
        ASSERT_EQ(getAuto(&handle, &got, 0, &error), 1);
        EXPECT_EQ(got.enable, c.enable);
        EXPECT_EQ(got.timemode, c.timemode);
        // With the input protocol only the switch and the mode are compared; the server, port and
        // interval belong to the ntp mode.
        if (c.timemode == 0) {
            EXPECT_EQ(TextOf(got.url), c.url);
            EXPECT_EQ(Copy(got.port), c.port);
            EXPECT_EQ(Copy(got.timespeed), c.timespeed);
        }
        EXPECT_EQ(error, kUntouched);
    }
}

TEST_F(E2eTime, AutomaticTimeExtendedFormsAreReadBack) {
    const auto older = [](uint8_t mode, uint8_t enable) {
        TTimeAutoExInfo info{};
        // In the older form the first byte of this field is the mode as a number, 0 or 1, and not
        // a character. The newer form puts a text in the same place.
        info.platType[0] = static_cast<char>(mode);
        info.ntpenable = enable;
        PutText(info.url, "10.1.2.3");
        info.port = 5060;
        info.timespeed = 30;
        return info;
    };
    const auto newer = [](const char* type) {
        TTimeAutoExInfo info{};
        info.platenable = 1;
        PutText(info.platType, type);
        // Switches alternate and one name carries markup characters, so items that were swapped,
        // shifted or badly escaped would show.
        info.autoadapt[0] = {1, "gb28181"};
        info.autoadapt[1] = {0, ""};
        info.autoadapt[2] = {1, "x&y<9>"};
        info.autoadapt[3] = {0, ""};
        info.ntpenable = 0;
        info.adaptlocktime = 65535;
        PutText(info.url, "time.example.com");
        info.port = 37;
        info.timespeed = 1;
        return info;
    };
    // Order matters. The row with another type follows "any", so it also shows that items sent to
    // the camera don't come back under a type other than "any"; the last row shows that the older
    // form works again after the newer one.
    const struct {
        const char* name;
        TTimeAutoExInfo info;
        bool items;  // the adaption items and lock time come back
    } cases[] = {
        {"older form, ntp", older(0, 1), false},
        {"older form, input protocol", older(1, 0), false},
        {"newer form, any", newer("any"), true},
        {"newer form, another type", newer("gb28181"), false},
        {"older form again", older(0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int error = kUntouched;
        ASSERT_EQ(setAutoEx(&handle, &c.info, 0, &error), 1);
        // Zeroed and not filled with a pattern, because items missing from the reply stay as the
        // caller had them, and the checks below expect those to be empty and 0.
        TTimeAutoExInfo got{};
        ASSERT_EQ(getAutoEx(&handle, &got, 0, &error), 1);
        EXPECT_EQ(got.ntpenable, c.info.ntpenable);
        EXPECT_EQ(TextOf(got.url), TextOf(c.info.url));
        EXPECT_EQ(Copy(got.port), Copy(c.info.port));
        EXPECT_EQ(Copy(got.timespeed), Copy(c.info.timespeed));
        // The first byte tells the forms apart: 0 or 1 is a mode, while "any" starts with 'a',
        // which is 97. The older form has no platform switch, type text or items to compare, so
        // its row ends here.
        if (static_cast<uint8_t>(c.info.platType[0]) <= 1) {
            EXPECT_EQ(got.platType[0], c.info.platType[0]);
            continue;
        }
        EXPECT_EQ(got.platenable, c.info.platenable);
        EXPECT_EQ(TextOf(got.platType), TextOf(c.info.platType));
        for (size_t i = 0; i < VYK_ADAPT_ITEMS; ++i) {
            EXPECT_EQ(TextOf(got.autoadapt[i].nr), c.items ? TextOf(c.info.autoadapt[i].nr) : "");
            EXPECT_EQ(got.autoadapt[i].check, c.items ? c.info.autoadapt[i].check : 0);
        }
        EXPECT_EQ(Copy(got.adaptlocktime), c.items ? Copy(c.info.adaptlocktime) : 0);
    }
}

TEST_F(E2eTime, AdaptionItemsFillOnlyThosePresentAndNeverMoreThanFour) {
    int error = kUntouched;
    TTimeAutoExInfo info{};
    // Needed for the rest of the test, since the items come back only under this type.
    PutText(info.platType, "any");
    PutText(info.url, "after.the.items");
    for (size_t i = 0; i < VYK_ADAPT_ITEMS; ++i) {
        PutText(info.autoadapt[i].nr, "p" + std::to_string(i));
        info.autoadapt[i].check = 1;
    }
    ASSERT_EQ(setAutoEx(&handle, &info, 0, &error), 1);

    // Two items in the reply: two filled, the others as the caller had them.
    for (const char* path : {"autoadaptinfo/index#3/nr", "autoadaptinfo/index#3/check",
                             "autoadaptinfo/index#4/nr", "autoadaptinfo/index#4/check"}) {
        // The paths count from 1 and the array from 0, so erasing index#3 and index#4 removes what
        // would fill autoadapt[2] and autoadapt[3].
        camera->Model().EraseValue("systemtimeautoinfo", path);
    }
    TTimeAutoExInfo got;
    std::memset(&got, 0x5A, sizeof(got));
    ASSERT_EQ(getAutoEx(&handle, &got, 0, &error), 1);
    EXPECT_EQ(TextOf(got.autoadapt[0].nr), "p0");
    EXPECT_EQ(TextOf(got.autoadapt[1].nr), "p1");
    EXPECT_EQ(got.autoadapt[2].check, 0x5A);
    EXPECT_EQ(got.autoadapt[3].nr[0], 0x5A);

    // Twenty items: four filled, nothing written past them.
    camera->Model().SetFaults("/zuvapi/system/time/auto", {.itemCount = 20});
    // Filled again so that the names left by the previous get can't pass for new ones.
    std::memset(&got, 0x5A, sizeof(got));
    ASSERT_EQ(getAutoEx(&handle, &got, 0, &error), 1);
    // The model holds just p0 and p1 after the erasing, so the fourth item of the long reply
    // carries p1 and not the p3 set at first.
    EXPECT_EQ(TextOf(got.autoadapt[3].nr), "p1");
    // The fields outside the array must still hold what was set, 0 from the zeroed record and the
    // server name, which also shows that reading goes on properly after the surplus items.
    EXPECT_EQ(got.ntpenable, 0);
    EXPECT_EQ(TextOf(got.url), "after.the.items");
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2eTime, DaylightSavingTimeIsReadBack) {
    // A record is ten bytes: the switch, four for the start, four for the end and the offset. The
    // last row has values that are no real date, as they must pass through unchanged in both
    // directions.
    const TDstInfo cases[] = {
        {1, {3, 5, 0, 2}, {10, 5, 0, 3}, 60},
        {0, {1, 1, 6, 0}, {12, 4, 1, 23}, 30},
        {1, {255, 255, 255, 255}, {0, 0, 0, 0}, 255},
    };
    for (const TDstInfo& c : cases) {
        int error = kUntouched;
        ASSERT_EQ(setDst(&handle, &c, 0, &error), 1);
        TDstInfo got;
        std::memset(&got, 0x5A, sizeof(got));
        ASSERT_EQ(getDst(&handle, &got, 0, &error), 1);
        // Comparing the bytes directly works because the record is all single bytes, with no
        // padding between them that could differ.
        EXPECT_EQ(std::memcmp(&got, &c, sizeof(got)), 0);
        EXPECT_EQ(error, kUntouched);
    }

    // Without the start element, nothing after it is read: the first four bytes cleared, the
    // switch read, the rest as the caller had it.
    camera->Model().SetFaults("/zuvapi/system/time/summer", {.omitElement = "daylighttimestart"});
    TDstInfo got;
    std::memset(&got, 0x5A, sizeof(got));
    int error = kUntouched;
    ASSERT_EQ(getDst(&handle, &got, 0, &error), 1);
    // Bytes 0 to 3 are cleared, then the switch is written into byte 0. Its 1 comes from the last
    // row of the loop above, so changing that row's switch changes this expectation as well.
    const unsigned char want[10] = {1, 0, 0, 0, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};
    EXPECT_EQ(std::memcmp(&got, want, sizeof(want)), 0);
}

TEST_F(E2eTime, HostileRepliesToEveryGet) {
    // The clock's get needs a place for its length besides the record. The lambda refers to this
    // variable, so it has to outlive the whole table run; its value isn't checked here.
    int length = 0;
    // The automatic time path appears twice because two gets read the same reply into records of
    // different sizes, and each has to stay within its own.
    ExpectHostileRepliesBounded({
        {"/zuvapi/system/time/info", "systemtimeinfo", sizeof(TSystemTimeInfo),
         [&](void* r, int* e) {
             return getTime(&handle, static_cast<TSystemTimeInfo*>(r), &length, e);
         }},
        {"/zuvapi/system/time/auto", "systemtimeautoinfo", sizeof(TTimeAutoInfo),
         [&](void* r, int* e) { return getAuto(&handle, static_cast<TTimeAutoInfo*>(r), 0, e); }},
        {"/zuvapi/system/time/auto", "systemtimeautoinfo", sizeof(TTimeAutoExInfo),
         [&](void* r, int* e) {
             return getAutoEx(&handle, static_cast<TTimeAutoExInfo*>(r), 0, e);
         }},
        {"/zuvapi/system/time/summer", "summertimeinfo", sizeof(TDstInfo),
         [&](void* r, int* e) { return getDst(&handle, static_cast<TDstInfo*>(r), 0, e); }},
    });
}
