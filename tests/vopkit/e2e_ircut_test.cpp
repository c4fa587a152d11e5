// The IR-cut filter exports through the loaded library against the simulated camera's two
// channels: each schedule form and the switching parameters set on a channel are read back from
// it, a type without them keeps what the camera holds, and hostile replies end in an error code
// or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "image_prefixed.h"
#include "vopkit/vykimageircut.h"

using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using T = TImageIrcutFilterInfo;
using GetFn = int (*)(int*, int, T*, int, char*, int*, int*);
using SetFn = int (*)(int*, const void*, int, int*);

class E2eIrcut : public e2etest::E2eRecords {
protected:
    // The set has no channel argument, so the channel travels as one byte in front of the record.
    // The get takes its channel as an argument instead.
    int Write(int channel, const T& info, int* error) {
        const Prefixed<T> record{static_cast<uint8_t>(channel), info};
        return set(&handle, &record, 0, error);
    }
    int Read(int channel, T* out, int* error) {
        return get(&handle, channel, out, 0, capText, &capLen, error);
    }

    GetFn get = Sym<GetFn>("VYK_GetIrcutFilter");
    SetFn set = Sym<SetFn>("VYK_SetIrcutFilter");
    char capText[VYK_IMAGE_CAPABILITY_BYTES] = {};
    // Starts at -1, so a get that never writes the length can't pass for one that did.
    int capLen = -1;
};

void PutSlot(TTimeSlot& slot, const std::string& start, const std::string& end, uint8_t enable) {
    PutText(slot.starttime, start);
    PutText(slot.endtime, end);
    slot.enable = enable;
}

// A type carrying both groups, with the window for every day or the weekday windows.
T Both(const std::string& type, const std::string& tag, bool everyDay) {
    // Zeroed first, so the schedule form that isn't chosen stays zero and can be compared byte for
    // byte.
    T info{};
    PutText(info.ircutfiltertype, type);
    PutText(info.trigger, "trigger" + tag);
    PutText(info.daytonightlevel, "level" + tag);
    PutText(info.daytonighttime, std::string(16, tag[0]));
    // The character's code, not its digit: tag "1" gives 49.
    info.photolevel = static_cast<uint8_t>(tag[0]);
    if (everyDay) {
        // Tag "1" gives the window 01:00 to 21:59, tag "3" gives 03:00 to 23:59.
        PutSlot(info.all, "0" + tag + ":00", "2" + tag + ":59", 1);
        return info;
    }
    for (int d = 0; d < VYK_WEEK_SLOTS; ++d) {
        // These texts are not clock times: tag "2" on day 1 starts at "21" and ends at sixteen
        // e's. They come back equal only if the library carries them unparsed. Days 0 and 3 are
        // on, 1 and 2 off.
        PutSlot(info.weekday[d], tag + std::to_string(d), std::string(16, 'e'), d % 3 == 0);
    }
    return info;
}

}  // namespace

TEST_F(E2eIrcut, EachScheduleFormRoundTripsOnEachChannel) {
    ASSERT_TRUE(get && set);
    // The forms alternate, so each pass switches both channels to the other form and the slots of
    // the old one must read back as zero. The third type holds markup characters that have to
    // survive the trip.
    const std::vector<T> records = {
        Both("daynighttime", "1", true),
        Both("timedaynight", "2", false),
        Both("daynight&time<", "3", true),
        Both("nightdaytime", "4", false),
    };
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        const T& one = records[i];
        // Channel 2 gets the next record, wrapping from the fourth to the first. Both writes come
        // before both reads, so a write that lands on the wrong channel shows.
        const T& two = records[(i + 1) % records.size()];
        int error = kUntouched;
        ASSERT_EQ(Write(1, one, &error), 1) << error << " " << camera->Model().LastProblem();
        ASSERT_EQ(Write(2, two, &error), 1) << error << " " << camera->Model().LastProblem();
        for (const auto& [channel, want] : {std::pair{1, &one}, std::pair{2, &two}}) {
            T got;
            // A byte the get leaves unwritten keeps 0x5A and fails the comparison where zero is
            // expected.
            std::memset(&got, 0x5A, sizeof(got));
            ASSERT_EQ(Read(channel, &got, &error), 1) << error;
            EXPECT_EQ(FirstDifference(&got, want, sizeof(T)), "") << "channel " << channel;
        }
        EXPECT_EQ(error, kUntouched);
    }
    // Every read overwrites the capability text, so this checks the last one. The length leaves
    // out the terminator.
    const std::string tag = "<ircutfiltertype opt=\"auto,day,night,daynight,time,daynighttime\" >";
    EXPECT_EQ(std::string(capText), tag);
    EXPECT_EQ(capLen, static_cast<int>(tag.size()));
}

// A type without a group sends none of it; the camera keeps what it holds.
TEST_F(E2eIrcut, ATypeWithoutAGroupKeepsTheCamerasValues) {
    ASSERT_TRUE(get && set);
    int error = kUntouched;
    const T before = Both("daynighttime", "7", false);
    ASSERT_EQ(Write(2, before, &error), 1);
    for (const char* type : {"auto", "day", "night", "time"}) {
        SCOPED_TRACE(type);
        T other = Both(type, "9", false);
        other.all.enable = 0;
        ASSERT_EQ(Write(2, other, &error), 1) << camera->Model().LastProblem();
        T got;
        ASSERT_EQ(Read(2, &got, &error), 1);
        // Of these types "time" alone brings its own schedule. It must stay last in the list:
        // after it the camera holds the new weekday windows, and a later type compared with the
        // first record's windows would fail.
        T want = std::string(type) == "time" ? other : before;
        // The switching parameters stay those of tag "7" for all four types, although tag "9" was
        // written.
        PutText(want.trigger, TextOf(before.trigger));
        PutText(want.daytonightlevel, TextOf(before.daytonightlevel));
        PutText(want.daytonighttime, TextOf(before.daytonighttime));
        want.photolevel = before.photolevel;
        PutText(want.ircutfiltertype, type);
        EXPECT_EQ(FirstDifference(&got, &want, sizeof(T)), "");
    }
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2eIrcut, HostileRepliesGiveAnErrorOrABoundedRecord) {
    ASSERT_TRUE(get && set);
    // The weekday form, so that long lists bring many weekdays.
    int error = kUntouched;
    ASSERT_EQ(Write(2, Both("time", "5", false), &error), 1);
    // Stands in for the fixture's plain buffer, so that a write past the capability text's end is
    // caught too.
    GuardedBytes text(VYK_IMAGE_CAPABILITY_BYTES);
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(), {{"VYK_GetIrcutFilter", "/zuvapi/image/2/ircutfilter", sizeof(T),
                           [&](void* r, int* e) {
                               return get(&handle, 2, static_cast<T*>(r), 0,
                                          static_cast<char*>(text.get()), &capLen, e);
                           },
                           "ircutfilter"}});
    EXPECT_TRUE(text.GuardsKept());
    // Strictly less, which leaves room for the terminator.
    EXPECT_LT(capLen, VYK_IMAGE_CAPABILITY_BYTES);
}
