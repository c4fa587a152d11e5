// The event schedule exports through the loaded library against the simulated camera: a weekly
// schedule of the largest size is set and read back field by field, and hostile replies end in
// an error code or entries kept within the caller's array.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykeventtime.h"

using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetEventTimeFn = int (*)(int*, const char*, const char*, TEventTimeInfo*, int, int, char*,
                               int*, int*);
using SetEventTimeFn = int (*)(int*, const char*, const char*, const TEventTimeInfo*, int, int,
                               int*);

// The reply path for event number 1. The faults of the two hostile tests are placed on it, and the
// gets there ask for "alarmin" as well.
constexpr char kEventTimePath[] = "/zuvapi/event/time/1";
// A full week: seven days with as many entries as one day may hold. The array is split evenly by
// day, so an item count is best read as 7 * m, with m entries a day.
constexpr int kMaxItems = 7 * VYK_EVENT_TIME_DAY_MAX;

// Looks up both schedule exports by name before each test. The tests call them through these
// pointers with the base fixture's handle, and shape the camera's answers through its model.
class E2eEventTime : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        getEventTime = Sym<GetEventTimeFn>("VYK_GetEventTime");
        setEventTime = Sym<SetEventTimeFn>("VYK_SetEventTime");
    }
    GetEventTimeFn getEventTime = nullptr;
    SetEventTimeFn setEventTime = nullptr;
};

// An array of n items between guard bytes that no call may touch (the items hold no field
// wider than a byte, so they are read in place).
struct GuardedItems : e2etest::GuardedBytes {
    // Every byte starts as '#', so an entry that a call left alone still has week == '#', while
    // one it cleared is all zero.
    explicit GuardedItems(size_t n) : GuardedBytes(n * sizeof(TEventTimeInfo)) {}
    TEventTimeInfo* items() { return static_cast<TEventTimeInfo*>(get()); }
};

// Looks at the whole entry, reserved bytes included, so a single leftover '#' of the initial fill
// makes it false.
bool AllZero(const TEventTimeInfo& item) {
    const auto* b = reinterpret_cast<const unsigned char*>(&item);
    return std::all_of(b, b + sizeof item, [](unsigned char c) { return c == 0; });
}

}  // namespace

TEST_F(E2eEventTime, DefaultScheduleIsReadInRunsOfEqualLength) {
    // 14 entries are two a day, so position k is day k / 2 + 1 and entry k % 2 + 1 of that day: k
    // = 5 is the second entry of day 3.
    GuardedItems g(14);
    char cap[VYK_EVENT_TIME_CAP_BYTES];
    int capLen = -1;
    int error = kUntouched;
    ASSERT_EQ(getEventTime(&handle, "alarmin", "1", g.items(), 14, 0, cap, &capLen, &error), 1);
    EXPECT_TRUE(g.GuardsKept());
    for (int k = 0; k < 14; ++k) {
        const TEventTimeInfo& item = g.items()[k];
        EXPECT_EQ(item.week, k / 2 + 1) << k;
        // The plus promotes the byte to int, so that a failure prints a number and not a
        // character.
        EXPECT_EQ(+item.index, k % 2 + 1) << k;
        EXPECT_EQ(item.enable, k % 2 == 0 ? 1 : 0) << k;
        EXPECT_EQ(TextOf(item.starttime), k % 2 == 0 ? "00:00:00" : "12:00:00") << k;
        EXPECT_EQ(TextOf(item.endtime), k % 2 == 0 ? "11:59:59" : "23:59:59") << k;
        // The record was filled with '#', so zeros here show that the get also clears the bytes it
        // has no value for.
        EXPECT_EQ(std::memcmp(item.reserved1, "\0\0\0\0\0\0", 6), 0);
    }
    EXPECT_EQ(std::string(cap), R"(<eventtype max="8" >)");
    // The length counts the characters without the terminator: the text above has 20.
    EXPECT_EQ(capLen, 20);

    // n = 10: one item a day, entries 7 to 9 cleared; n below 7: nothing read, all cleared.
    for (const auto& [n, m] : {std::pair{10, 1}, {3, 0}}) {
        GuardedItems h(static_cast<size_t>(n));
        ASSERT_EQ(getEventTime(&handle, "motiondetect", nullptr, h.items(), n, 0, nullptr, nullptr,
                               &error),
                  1);
        EXPECT_TRUE(h.GuardsKept());
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(AllZero(h.items()[k]), k >= 7 * m) << k;
        }
    }
    // The same variable went through all three kinds of successful get, which shows that success
    // never writes to it.
    EXPECT_EQ(error, kUntouched);

    // An event the camera lacks: its status, the array untouched.
    GuardedItems h(7);
    EXPECT_EQ(getEventTime(&handle, "alarmin", "9", h.items(), 7, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, 5);
    // '#' is the fill of GuardedItems: on a failed get the array is not even cleared.
    EXPECT_EQ(h.items()[0].week, '#');
}

TEST_F(E2eEventTime, LargestWeeklyScheduleIsSetAndReadBack) {
    const struct {
        const char* type;
        const char* number;
        int n;
    } cases[] = {
        {"alarmin", "2", kMaxItems},
        {"warningline", "1", 21},
        {"shieldalarm", nullptr, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<TEventTimeInfo> set(static_cast<size_t>(c.n));
        for (int k = 0; k < c.n; ++k) {
            TEventTimeInfo& item = set[k];
            // Day and index go in as zero, yet they are expected back as numbers from 1, because
            // the position in the array decides them and not these fields.
            std::memset(&item, 0, sizeof item);
            // True for every third item (k = 0, 3, 6 and so on), so the flag changes within the
            // schedule and a shifted entry shows up.
            item.enable = (k * 7) % 3 == 0;
            char text[40];
            std::snprintf(text, sizeof text, "%02d:%02d:00.%022d", k / 4, k % 60, k);
            // The number k is in the text twice over, as a time and as 22 padded digits, so each
            // start time is unique. The 31 characters hold as long as k / 4 has at most two
            // digits.
            PutText(item.starttime, text);  // 31 characters: the whole field
            // The angle brackets and the ampersand are markup characters, so they come back intact
            // only if the set escapes them and the get undoes it.
            std::snprintf(text, sizeof text, "end<%d>&", k);
            PutText(item.endtime, text);
        }
        int error = kUntouched;
        ASSERT_EQ(setEventTime(&handle, c.type, c.number, set.data(), c.n, 0, &error), 1)
            << error << " " << camera->Model().LastProblem();
        GuardedItems g(static_cast<size_t>(c.n));
        ASSERT_EQ(
            getEventTime(&handle, c.type, c.number, g.items(), c.n, 0, nullptr, nullptr, &error),
            1);
        EXPECT_TRUE(g.GuardsKept());
        // Entries a day. With 21 items m is 3, and k = 7 must read back as day 3, index 2.
        const int m = c.n / 7;
        for (int k = 0; k < c.n; ++k) {
            const TEventTimeInfo& got = g.items()[k];
            EXPECT_EQ(got.week, k / m + 1) << k;
            EXPECT_EQ(+got.index, k % m + 1) << k;
            EXPECT_EQ(got.enable, set[k].enable) << k;
            EXPECT_EQ(TextOf(got.starttime), TextOf(set[k].starttime)) << k;
            EXPECT_EQ(TextOf(got.endtime), TextOf(set[k].endtime)) << k;
        }
        EXPECT_EQ(error, kUntouched);
    }
    // Another event keeps its own schedule.
    TEventTimeInfo items[7];
    int error = kUntouched;
    ASSERT_EQ(getEventTime(&handle, "alarmin", "1", items, 7, 0, nullptr, nullptr, &error), 1);
    // Each start time set above is 31 characters long, so the 8 characters of the default cannot
    // have come from one of those schedules.
    EXPECT_EQ(TextOf(items[6].starttime), "00:00:00");
}

TEST_F(E2eEventTime, HostileRepliesStayWithinTheCallersArray) {
    // The array holds two entries a day. Twelve items in a reply are cut to those two, a time of
    // 100 characters to 31, and "300" keeps its low byte, 300 - 256 = 44, while the capability
    // text still shows 300. Missing parts of the reply are no error: they give zero entries or an
    // empty text. Only the error status and the cut body fail.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        uint8_t lastIndex;  // index of the last entry read
        size_t startLength;
        std::string caps;
    } cases[] = {
        {"error status", {.errorStatus = 7}, 0, 7, 0, 0, ""},
        {"counts beyond capacity",
         {.itemCount = 12},
         1,
         kUntouched,
         2,
         8,
         R"(<eventtype max="8" >)"},
        {"over-long times", {.longTexts = 100}, 1, kUntouched, 2, 31, R"(<eventtype max="8" >)"},
        {"numbers beyond their byte",
         {.numberText = "300"},
         1,
         kUntouched,
         44,
         8,
         R"(<eventtype max="300" >)"},
        {"missing capability attributes",
         {.omitElement = "max"},
         1,
         kUntouched,
         2,
         8,
         "<eventtype >"},
        {"no items", {.omitElement = "time"}, 1, kUntouched, 0, 0, R"(<eventtype max="8" >)"},
        {"no schedule", {.omitElement = "eventtimeinfo"}, 1, kUntouched, 0, 0, ""},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kEventTimePath, c.faults);
        GuardedItems g(14);
        char cap[VYK_EVENT_TIME_CAP_BYTES];
        int capLen = -1;
        int error = kUntouched;
        EXPECT_EQ(getEventTime(&handle, "alarmin", "1", g.items(), 14, 0, cap, &capLen, &error),
                  c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(g.GuardsKept());
        // After a failure the entries must be as they were. The capability buffer was never
        // initialised, so it is not looked at.
        if (c.result != 1) {
            EXPECT_EQ(g.items()[0].week, '#');
            continue;
        }
        // Entry 13 is the second one of day 7, the last in the array, so a right value here means
        // that the whole week was walked.
        EXPECT_EQ(+g.items()[13].index, c.lastIndex);
        EXPECT_EQ(TextOf(g.items()[13].starttime).size(), c.startLength);
        EXPECT_EQ(std::string(cap), c.caps);
        // Holds for the empty text too: the length must become 0 and not stay at its preset -1.
        EXPECT_EQ(capLen, static_cast<int>(c.caps.size()));
    }
}

TEST_F(E2eEventTime, UnreachableCameraFailsWithNine) {
    // Takes the simulated camera away while the handle stays, so both calls get as far as sending
    // and fail there.
    camera.reset();
    // Held in a local array, so that it can be compared after the failed get.
    const char type[] = "alarmin";
    TEventTimeInfo items[7];
    int error = kUntouched;
    EXPECT_EQ(getEventTime(&handle, type, "1", items, 7, 0, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
    EXPECT_EQ(std::string(type), "alarmin");
    EXPECT_EQ(setEventTime(&handle, type, "1", items, 7, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
}

// The get against the hostile replies any get must survive.
TEST_F(E2eEventTime, GetSurvivesTheCommonHostileReplies) {
    // Three entries a day. The size given below must match this count, as the guards sit directly
    // behind the last entry.
    constexpr int kItems = 21;
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(), {{"VYK_GetEventTime", kEventTimePath, kItems * sizeof(TEventTimeInfo),
                           [this](void* r, int* e) {
                               // The capability text goes to a buffer of its own for each call,
                               // and only the entries are guarded here.
                               char cap[VYK_EVENT_TIME_CAP_BYTES];
                               int capLen = 0;
                               return getEventTime(&handle, "alarmin", "2",
                                                   static_cast<TEventTimeInfo*>(r), kItems, 0, cap,
                                                   &capLen, e);
                           },
                           "eventtimeinfo"}});
}
