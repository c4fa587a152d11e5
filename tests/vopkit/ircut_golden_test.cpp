// The exact requests of the IR-cut filter exports: the type decides which groups a set sends,
// and a get reads the type's capability text and the schedule in either form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_fixture.h"
#include "image_prefixed.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykimageircut.h"

using goldentest::Child;
using goldentest::FeatureElement;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

class IrcutGolden : public goldentest::GoldenTest {
protected:
    // The full text expected for a set on this channel. The comparison is exact, so the children
    // have to be passed in the order the library writes them, with the same tabs and line ends.
    std::string Sets(int channel, const std::string& children) const {
        return Post(ImagePath(channel, "ircutfilter"),
                    FeatureElement("ircutfilter", kPlainForm, children));
    }
};

// The enable byte is stored as given, which lets a test use a value other than 0 and 1.
void PutSlot(TTimeSlot& slot, const std::string& start, const std::string& end, uint8_t enable) {
    Put(slot.starttime, start);
    Put(slot.endtime, end);
    slot.enable = enable;
}

// The switching fields, the every-day window and the weekday windows are filled whatever the type.
// A group missing from a request was therefore left out because of the type, not because the
// record had nothing in it.
Prefixed<TImageIrcutFilterInfo> Filter(uint8_t channel, const std::string& type) {
    Prefixed<TImageIrcutFilterInfo> r{channel, {}};
    Put(r.info.ircutfiltertype, type);
    Put(r.info.trigger, "photosensor");
    Put(r.info.daytonightlevel, "high");
    Put(r.info.daytonighttime, "10");
    r.info.photolevel = 200;
    PutSlot(r.info.all, "07:00:00", "19:00:00", 1);
    for (int d = 0; d < VYK_WEEK_SLOTS; ++d) {
        // The digit d marks each day's window: day 3 gets 03:00:00, 23 and enable 1, while even
        // days get enable 0. The text pattern relies on d having one digit.
        PutSlot(r.info.weekday[d], "0" + std::to_string(d) + ":00:00", "2" + std::to_string(d),
                d % 2);
    }
    return r;
}

// These values repeat what Filter puts in the record and must change together with it. The
// photolevel is a number in the record but decimal text in the request.
const std::string kSwitching = Child("trigger", "photosensor") + Child("daytonightlevel", "high") +
                               Child("daytonighttime", "10") + Child("photolevel", "200");

// The schedule form with a single window, expected when the enable byte of the record's every-day
// window is 1.
std::string AllDays() {
    return "\t\t<fixedtime>\n\t\t\t<all enable=\"true\">\n" + Child("starttime", "07:00:00", 4) +
           Child("endtime", "19:00:00", 4) + "\t\t\t</all>\n\t\t</fixedtime>\n";
}

// Slots count from 0 but the index attribute counts from 1. Slot 0 becomes index 1, disabled,
// 00:00:00 to 20; slot 1 becomes index 2, enabled, 01:00:00 to 21.
std::string Weekdays() {
    std::string out = "\t\t<fixedtime>\n";
    for (int d = 0; d < VYK_WEEK_SLOTS; ++d) {
        out += "\t\t\t<weekday index=\"" + std::to_string(d + 1) + "\" enable=\"" +
               (d % 2 ? "true" : "false") + "\">\n" +
               Child("starttime", "0" + std::to_string(d) + ":00:00", 4) +
               Child("endtime", "2" + std::to_string(d), 4) + "\t\t\t</weekday>\n";
    }
    return out + "\t\t</fixedtime>\n";
}

}  // namespace

// The channel is cut to one byte on its way into the path: 258 is 256 + 2, so that request goes to
// channel 2.
TEST_F(IrcutGolden, GetPostsTheLoginDocumentOnTheChannelsPath) {
    LoggedIn();
    TImageIrcutFilterInfo info{};
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int len = 0;
    ExpectEachSent(
        {
            {"channel 1",
             [&](int* e) { return VYK_GetIrcutFilter(&handle, 1, &info, 0, cap, &len, e); },
             Post("//zuvapi//image//1//ircutfilter", "")},
            {"channel 258",
             [&](int* e) { return VYK_GetIrcutFilter(&handle, 258, &info, 0, cap, &len, e); },
             Post("//zuvapi//image//2//ircutfilter", "")},
        },
        1, kUntouched);
}

// The types auto and day send the type alone, daynight adds the switching fields, time adds the
// schedule, and daynighttime adds both with the switching first. The day case shows that this word
// alone does not bring in the switching fields.
TEST_F(IrcutGolden, TheTypeSelectsTheGroupsASetSends) {
    LoggedIn();
    const auto autoType = Filter(1, "auto");
    const auto dayOnly = Filter(1, "day");
    // The channel byte in front of the record has to show up in the path, so this case uses 2
    // where the others use 1.
    const auto dayNight = Filter(2, "daynight");
    const auto allDays = Filter(1, "time");
    auto weekdays = Filter(1, "daynighttime");
    weekdays.info.all.enable = 2;  // only 1 puts the one window in force
    ExpectEachSent(
        {
            {"neither", [&](int* e) { return VYK_SetIrcutFilter(&handle, &autoType, 0, e); },
             Sets(1, Child("ircutfiltertype", "auto"))},
            {"day without night",
             [&](int* e) { return VYK_SetIrcutFilter(&handle, &dayOnly, 0, e); },
             Sets(1, Child("ircutfiltertype", "day"))},
            {"day and night", [&](int* e) { return VYK_SetIrcutFilter(&handle, &dayNight, 0, e); },
             Sets(2, Child("ircutfiltertype", "daynight") + kSwitching)},
            {"time, every day", [&](int* e) { return VYK_SetIrcutFilter(&handle, &allDays, 0, e); },
             Sets(1, Child("ircutfiltertype", "time") + AllDays())},
            {"both, by weekday",
             [&](int* e) { return VYK_SetIrcutFilter(&handle, &weekdays, 0, e); },
             Sets(1, Child("ircutfiltertype", "daynighttime") + kSwitching + Weekdays())},
        },
        1, kUntouched);
    // A null record fails before anything is sent: the result is 0 with VYK_ERR_BUILD, and the
    // expected request is empty.
    ExpectEachSent(
        {{"no record", [&](int* e) { return VYK_SetIrcutFilter(&handle, nullptr, 0, e); }, ""}}, 0,
        VYK_ERR_BUILD);
}

TEST_F(IrcutGolden, GetReadsTheTypeTheSwitchingAndTheScheduleInEitherForm) {
    LoggedIn();
    devsim::CameraModel& model = camera->Model();
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int len = 0;
    int error = kUntouched;
    TImageIrcutFilterInfo info;

    // The window for every day; the weekday slots stay clear.
    std::memset(&info, 'z', sizeof(info));
    // The record was filled with 'z' beforehand, so the slots found zero below were cleared by the
    // get itself.
    ASSERT_EQ(VYK_GetIrcutFilter(&handle, 1, &info, 0, cap, &len, &error), 1);
    EXPECT_STREQ(info.ircutfiltertype, "auto");
    EXPECT_STREQ(info.trigger, "photosensor");  // read whatever the type
    EXPECT_EQ(info.photolevel, 50);
    EXPECT_EQ(info.all.enable, 1);
    EXPECT_STREQ(info.all.starttime, "06:00:00");
    EXPECT_STREQ(info.all.endtime, "18:00:00");
    // Comparing whole slots byte by byte also catches leftovers behind a text's terminator, which
    // a string comparison would miss.
    const TTimeSlot clear{};
    for (const TTimeSlot& slot : info.weekday) {
        EXPECT_EQ(std::memcmp(&slot, &clear, sizeof(slot)), 0);
    }
    // The capability text is the element's opening tag alone, with a space before the closing
    // bracket, and the length does not count the terminator.
    const std::string tag = "<ircutfiltertype opt=\"auto,day,night,daynight,time,daynighttime\" >";
    EXPECT_EQ(cap, tag);
    EXPECT_EQ(len, static_cast<int>(tag.size()));

    // Nine weekdays listed 3, 1, 2, ...: the first seven fill the slots in the order listed.
    devsim::ModelEntries entries = {{"ircutfiltertype", "time"}};
    for (int n = 1; n <= 9; ++n) {
        const std::string day = "fixedtime/weekday#" + std::to_string(n);
        // The first three are rotated: n = 1, 2, 3 gives index 3, 1, 2, and from 4 on the index
        // equals n. List order and index order thus differ, and the slots can show which one
        // decides.
        const int index = n <= 3 ? (n + 1) % 3 + 1 : n;
        entries.push_back({day + "/@index", std::to_string(index)});
        // Only the second entry is disabled. It carries index 1 but must land in slot 1, which is
        // why the check below expects 0 at d == 1.
        entries.push_back({day + "/@enable", n == 2 ? "false" : "true"});
        entries.push_back({day + "/starttime", "s" + std::to_string(index)});
    }
    model.SetSection("image/1/ircutfilter", entries);
    std::memset(&info, 'z', sizeof(info));
    ASSERT_EQ(VYK_GetIrcutFilter(&handle, 1, &info, 0, cap, &len, &error), 1);
    // With weekdays in the reply, the every-day window is cleared and does not keep the 'z' fill.
    EXPECT_EQ(std::memcmp(&info.all, &clear, sizeof(clear)), 0);
    const char* starts[] = {"s3", "s1", "s2", "s4", "s5", "s6", "s7"};
    for (int d = 0; d < VYK_WEEK_SLOTS; ++d) {
        SCOPED_TRACE(d);
        EXPECT_STREQ(info.weekday[d].starttime, starts[d]);
        // The entries have no endtime element, and a missing element reads as an empty text.
        EXPECT_STREQ(info.weekday[d].endtime, "");
        EXPECT_EQ(info.weekday[d].enable, d == 1 ? 0 : 1);
    }
    EXPECT_STREQ(info.trigger, "");
    // The new section has no opt attribute, so the tag comes back with just its name and the
    // space.
    EXPECT_EQ(std::string(cap), "<ircutfiltertype >");

    // No feature element: the record clear, the text as it was.
    model.SetFaults("//zuvapi//image//1//ircutfilter", {.omitElement = "ircutfilter"});
    std::memset(&info, 'z', sizeof(info));
    std::strcpy(cap, "kept");
    len = 4;
    // A reply without the feature still counts as success. The record is cleared, but the
    // capability text and its length keep the caller's values.
    ASSERT_EQ(VYK_GetIrcutFilter(&handle, 1, &info, 0, cap, &len, &error), 1);
    const TImageIrcutFilterInfo zero{};
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
    EXPECT_STREQ(cap, "kept");
    EXPECT_EQ(len, 4);
    EXPECT_EQ(error, kUntouched);
}

// Seven weekday windows make both the set and the reply larger than a small slot: both take
// the larger slots.
TEST_F(IrcutGolden, SetAndGetTakeTheLargerSlots) {
    LoggedIn();
    auto weekdays = Filter(1, "daynighttime");
    // With the every-day window off, the set sends the seven weekday windows, which is what makes
    // it large.
    weekdays.info.all.enable = 0;
    TImageIrcutFilterInfo info{};
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int len = 0;
    int error = kUntouched;
    {
        // With the small slots taken, success here means that both calls got a larger one. The
        // inner scope gives the small slots back before the next step.
        const logintest::SlotHog small(CMemeryManager::kSmallClass);
        EXPECT_EQ(VYK_SetIrcutFilter(&handle, &weekdays, 0, &error), 1);
        EXPECT_EQ(VYK_GetIrcutFilter(&handle, 1, &info, 0, cap, &len, &error), 1);
        EXPECT_EQ(error, kUntouched);
    }
    // Now the small slots are free and the middle ones are taken. Both calls fail with
    // VYK_ERR_NO_BUFFER and do not fall back to a small slot.
    const logintest::SlotHog middle(CMemeryManager::kMiddleClass);
    EXPECT_EQ(VYK_SetIrcutFilter(&handle, &weekdays, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    // The failed set left its code here, so the preset is restored to prove that the get reports
    // its own.
    error = kUntouched;
    EXPECT_EQ(VYK_GetIrcutFilter(&handle, 1, &info, 0, cap, &len, &error), 0);
    EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
}
