// The record schedule and snapshot exports through the loaded library against the simulated
// camera's model: what is set is read back equal, field by field (texts filling their fields
// included); the capability texts come in their order; hostile replies end in an error code or
// a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "guarded_memory.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrecsnap.h"

using e2etest::Guarded;
using e2etest::kGuard;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetScheduleFn = int (*)(int*, TRecScheduleInfo*, int, char*, int*, int*);
using SetScheduleFn = int (*)(int*, const TRecScheduleInfo*, int, int*);
using GetPicFn = int (*)(int*, TSnapPicCfgInfo*, int, char*, int*, int*);
using SetPicFn = int (*)(int*, const TSnapPicCfgInfo*, int, int*);
using GetTimeFn = int (*)(int*, TSnapTimeInfo*, int, int*);
using SetTimeFn = int (*)(int*, const TSnapTimeInfo*, int, int*);
using GetEventFn = int (*)(int*, TSnapEventInfo*, int, int*);
using SetEventFn = int (*)(int*, const TSnapEventInfo*, int, int*);

// Sets schedule and snapshot records through the loaded library, reads them back and compares
// them, then repeats the reads while the camera model answers with faults. Buffers are filled with
// a known byte beforehand, which shows whether an export cleared, partly wrote or left alone the
// caller's memory, and guard bytes around them reveal writes outside. The gets differ in this: the
// schedule record is cleared when a reply is accepted, while the picture and timed records keep
// what the reply does not supply. Both capability texts are compared whole, so the order of
// elements and the space before each closing bracket count.
constexpr char kScheduleCaps[] =
    "<preparetime opt=\"0,5,10,15,20,25,30\" ><delaytime opt=\"5,10,30,60,120,300\" >"
    "<rectype opt=\"all,alarm\" ><esps min=\"1\" max=\"25\" >";
// Adjacent literals join without a separator, so the closing bracket on the next line belongs to
// the quality element.
constexpr char kPicCaps[] =
    "<type opt=\"jpeg\" ><resolution opt=\"1920*1080,1280*720\" ><quality opt=\"low,middle,high\" "
    ">";

// Holds the four get and set pairs. Its constructor gives the base fixture a loopback address of
// its own, where the record search fixture takes the default.
class E2eRecSnap : public e2etest::E2eCamera {
protected:
    E2eRecSnap() : E2eCamera("127.0.0.42") {}
    void SetUp() override {
        E2eCamera::SetUp();
        // The text name and the function type must agree by hand, since the compiler cannot
        // compare the type with what the library exports.
        getSchedule = Sym<GetScheduleFn>("VYK_GetRecSchedule");
        setSchedule = Sym<SetScheduleFn>("VYK_SetRecSchedule");
        getPic = Sym<GetPicFn>("VYK_GetSnapPicCfg");
        setPic = Sym<SetPicFn>("VYK_SetSnapPicCfg");
        getTime = Sym<GetTimeFn>("VYK_GetSnapTime");
        setTime = Sym<SetTimeFn>("VYK_SetSnapTime");
        getEvent = Sym<GetEventFn>("VYK_GetSnapEvent");
        setEvent = Sym<SetEventFn>("VYK_SetSnapEvent");
    }

    // Reads the schedule into a record of the given length; the capability text in caps.
    int GetSchedule(Guarded& record, int length, Guarded& caps, int* capsLength, int* error) {
        const int result = getSchedule(&handle, record.as<TRecScheduleInfo>(), length,
                                       caps.inside(), capsLength, error);
        // Checking the guards here covers every schedule read, including those where the export
        // fails.
        EXPECT_TRUE(record.GuardsKept());
        EXPECT_TRUE(caps.GuardsKept());
        return result;
    }

    GetScheduleFn getSchedule = nullptr;
    SetScheduleFn setSchedule = nullptr;
    GetPicFn getPic = nullptr;
    SetPicFn setPic = nullptr;
    GetTimeFn getTime = nullptr;
    SetTimeFn setTime = nullptr;
    GetEventFn getEvent = nullptr;
    SetEventFn setEvent = nullptr;
};

}  // namespace

// The record ends in a text of open length, so the caller's length decides how much of esps comes
// back. In these cases the room is the length less 27: 27 leaves nothing, 30 leaves three
// characters and 64 leaves 37. A length of 200 has room to spare, and there the limit of 63
// applies. The second case fills the three fixed texts and puts markup characters in esps, which
// must survive the way to the camera and back.
TEST_F(E2eRecSnap, RecSchedulesSetAreReadBack) {
    const struct {
        uint8_t enabled;
        std::string preparetime, delaytime, rectype, esps;
        int length;        // of the record read back
        std::string read;  // esps as it comes back
    } cases[] = {
        {1, "10", "60", "alarm", "25", 64, "25"},
        {0, std::string(8, '9'), std::string(8, '8'), std::string(6, 'r'), "a<b>&\"c'", 64,
         "a<b>&\"c'"},
        {1, "", "", "", "", 27, ""},
        // esps is cut to what the record leaves, and to the 63 characters the reader takes.
        {1, "0", "5", "all", "abcdefgh", 30, "abc"},
        {1, "0", "5", "all", std::string(100, 'e'), 200, std::string(63, 'e')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.esps);
        // Room for the text and its closing null is added behind the struct, because esps runs
        // past the struct's declared size. The zero fill leaves unused bytes of the fixed texts
        // empty.
        Guarded set(sizeof(TRecScheduleInfo) + c.esps.size() + 1, 0);
        TRecScheduleInfo* info = set.as<TRecScheduleInfo>();
        info->enabled = c.enabled;
        PutText(info->preparetime, c.preparetime);
        PutText(info->delaytime, c.delaytime);
        PutText(info->rectype, c.rectype);
        // The null is copied too, since the setter is given no length for esps here.
        std::memcpy(info->esps, c.esps.c_str(), c.esps.size() + 1);
        int error = kUntouched;
        ASSERT_EQ(setSchedule(&handle, info, 0, &error), 1) << camera->Model().LastProblem();

        // The record starts full of x, so bytes the get fails to clear show up in the tail check
        // below.
        Guarded got(static_cast<size_t>(c.length), 'x');
        Guarded caps(VYK_REC_SCHEDULE_CAP_BYTES);
        int capsLength = -1;
        ASSERT_EQ(GetSchedule(got, c.length, caps, &capsLength, &error), 1);
        EXPECT_EQ(error, kUntouched);
        const TRecScheduleInfo* read = got.as<TRecScheduleInfo>();
        EXPECT_EQ(read->enabled, c.enabled);
        EXPECT_EQ(TextOf(read->preparetime), c.preparetime);
        EXPECT_EQ(TextOf(read->delaytime), c.delaytime);
        EXPECT_EQ(TextOf(read->rectype), c.rectype);
        EXPECT_EQ(std::string(read->esps), c.read);
        // The record is cleared for its whole length.
        const size_t used = sizeof(TRecScheduleInfo) + c.read.size();
        // From the end of the returned text to the given length there must be only zeros. For the
        // long esps this covers the stretch behind its 63 characters.
        EXPECT_EQ(std::string(got.inside() + used, static_cast<size_t>(c.length) - used),
                  std::string(static_cast<size_t>(c.length) - used, '\0'));
        EXPECT_EQ(caps.text(), kScheduleCaps);
        // The reported length leaves out the closing null.
        EXPECT_EQ(capsLength, static_cast<int>(std::strlen(kScheduleCaps)));
    }
}

TEST_F(E2eRecSnap, SnapshotSettingsSetAreReadBack) {
    const TSnapPicCfgInfo pics[] = {
        {"jpeg", "1280*720", "low"},
        {"88888888", "999999999", "a&b<c>"},
        {"", "", ""},
    };
    TSnapPicCfgInfo longest{};
    // Built at run time: 63 characters is the longest quality text tried, and the hostile replies
    // below are held to the same limit.
    PutText(longest.quality, std::string(63, 'q'));
    // The braces make copies of the four records, which live until the loop ends.
    for (const TSnapPicCfgInfo& pic : {pics[0], pics[1], pics[2], longest}) {
        SCOPED_TRACE(pic.quality);
        int error = kUntouched;
        ASSERT_EQ(setPic(&handle, &pic, 0, &error), 1) << camera->Model().LastProblem();
        Guarded got(sizeof(TSnapPicCfgInfo), 'x');
        Guarded caps(VYK_SNAP_PIC_CAP_BYTES);
        int capsLength = -1;
        // Unlike the schedule get, this one is passed 0 for the length although the record has a
        // fixed size.
        ASSERT_EQ(getPic(&handle, got.as<TSnapPicCfgInfo>(), 0, caps.inside(), &capsLength, &error),
                  1);
        EXPECT_TRUE(got.GuardsKept());
        EXPECT_TRUE(caps.GuardsKept());
        EXPECT_EQ(TextOf(got.as<TSnapPicCfgInfo>()->type), TextOf(pic.type));
        EXPECT_EQ(TextOf(got.as<TSnapPicCfgInfo>()->resolution), TextOf(pic.resolution));
        EXPECT_EQ(TextOf(got.as<TSnapPicCfgInfo>()->quality), TextOf(pic.quality));
        EXPECT_EQ(caps.text(), kPicCaps);
        EXPECT_EQ(capsLength, static_cast<int>(std::strlen(kPicCaps)));
    }

    // The second row takes both numbers to 65535, the top of 16 bits, and the third takes them to
    // 0 with an empty text.
    const TSnapTimeInfo times[] = {{1, "time", 30, 2}, {0, "abcd", 65535, 65535}, {1, "", 0, 0}};
    for (const TSnapTimeInfo& t : times) {
        // The unary plus hands over a promoted copy of the number instead of a reference to the
        // field.
        SCOPED_TRACE(+t.snapspeed);
        int error = kUntouched;
        ASSERT_EQ(setTime(&handle, &t, 0, &error), 1) << camera->Model().LastProblem();
        // Looks at what the camera stored, because a set and a get that were wrong in the same way
        // would still agree with each other.
        EXPECT_EQ(camera->Model().Value("snappictime", "snapspeed"), std::to_string(t.snapspeed));
        TSnapTimeInfo got;
        // Without the fill, a field the get skipped could match by chance.
        std::memset(&got, 'x', sizeof(got));
        ASSERT_EQ(getTime(&handle, &got, 0, &error), 1);
        EXPECT_EQ(got.enable, t.enable);
        EXPECT_EQ(TextOf(got.snaptype), TextOf(t.snaptype));
        EXPECT_EQ(+got.snapspeed, +t.snapspeed);
        EXPECT_EQ(+got.snapnum, +t.snapnum);
    }

    const TSnapEventInfo events[] = {{1, 3, 5}, {0, 65535, 65535}, {1, 0, 0}};
    for (const TSnapEventInfo& ev : events) {
        SCOPED_TRACE(+ev.snapspeed);
        int error = kUntouched;
        ASSERT_EQ(setEvent(&handle, &ev, 0, &error), 1) << camera->Model().LastProblem();
        TSnapEventInfo got;
        std::memset(&got, 'x', sizeof(got));
        ASSERT_EQ(getEvent(&handle, &got, 0, &error), 1);
        EXPECT_EQ(got.enable, ev.enable);
        EXPECT_EQ(+got.snapspeed, +ev.snapspeed);
        EXPECT_EQ(+got.eventsnapnum, +ev.eventsnapnum);
    }
    // Any non-zero byte turns the event snapshots on.
    const TSnapEventInfo on{0x80, 1, 1};
    // 0x80 has its lowest bit clear, so a setter that tested only that bit would switch the
    // snapshots off.
    int error = kUntouched;
    ASSERT_EQ(setEvent(&handle, &on, 0, &error), 1);
    EXPECT_EQ(camera->Model().Value("snappicevent", "enable"), "true");
}

// Failure and an accepted but incomplete reply must stay apart. An error status, an oversized
// reply and a truncated one return 0 and leave the record as it was. A missing text or a missing
// block returns 1 with a cleared record, and without the block no capability text is written
// either.
TEST_F(E2eRecSnap, HostileScheduleRepliesGiveAnErrorOrABoundedRecord) {
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        std::string preparetime;
        bool capsWritten;
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5, "", false},
        {"over-long texts", {.longTexts = 30}, 1, kUntouched, std::string(8, 'L'), true},
        {"texts beyond the buffer", {.longTexts = 5000}, 0, VYK_ERR_SEND, "", false},
        {"a missing text", {.omitElement = "preparetime"}, 1, kUntouched, "", true},
        {"no block", {.omitElement = "recscheduleinfo"}, 1, kUntouched, "", false},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case names a single fault; the other members keep their defaults.
        camera->Model().SetFaults("/zuvapi/storage/recordschedule", c.faults);
        Guarded got(40, 'x');
        Guarded caps(VYK_REC_SCHEDULE_CAP_BYTES);
        int capsLength = -1;
        int error = kUntouched;
        EXPECT_EQ(GetSchedule(got, 40, caps, &capsLength, &error), c.result);
        EXPECT_EQ(error, c.error);
        if (c.result == 0) {
            EXPECT_EQ(got.inside()[0], 'x');  // a failed get leaves the record alone
        } else {
            EXPECT_EQ(TextOf(got.as<TRecScheduleInfo>()->preparetime), c.preparetime);
            // A length of 40 leaves 13 characters for esps, by the same sum as in the read-back
            // test.
            EXPECT_LE(std::strlen(got.as<TRecScheduleInfo>()->esps), 13u);
            // The last byte was x before the call, so a zero here shows that clearing reached the
            // end of the given length.
            EXPECT_EQ(got.inside()[39], '\0');
        }
        // The capability buffer starts out full of the guard byte, so a different first byte means
        // that text was written.
        EXPECT_EQ(caps.inside()[0] != kGuard, c.capsWritten);
        if (c.capsWritten) {
            EXPECT_EQ(capsLength, static_cast<int>(caps.text().size()));
        }
        // Cleared in the loop so that the next case starts from a camera that answers normally.
        camera->Model().ClearFaults();
    }
}

// One fault is put on three replies at once, and each reply reacts only if it carries the part
// concerned. Texts of 5000 characters make the picture and timed gets fail, while the event get
// still returns 1.
TEST_F(E2eRecSnap, HostileSnapshotRepliesGiveAnErrorOrABoundedRecord) {
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        int eventResult;  // the event snapshots carry no text
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5, 0},
        {"over-long texts", {.longTexts = 70}, 1, kUntouched, 1},
        {"texts beyond the buffer", {.longTexts = 5000}, 0, VYK_ERR_SEND, 1},
        {"a word for a number", {.numberText = "abc"}, 1, kUntouched, 1},
        {"a number beyond its width", {.numberText = "70000"}, 1, kUntouched, 1},
        {"a missing count", {.omitElement = "snapnum"}, 1, kUntouched, 1},
        {"a missing event count", {.omitElement = "eventsnapnum"}, 1, kUntouched, 1},
        {"no block", {.omitElement = "snappiccfginfo"}, 1, kUntouched, 1},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* path : {"/zuvapi/storage/snappicconfigex", "/zuvapi/storage/snappictime",
                                 "/zuvapi/storage/snappicevent"}) {
            camera->Model().SetFaults(path, c.faults);
        }
        // A reply without its block counts as success but brings no values, so the records must
        // look as they do after a failure.
        const bool read = c.result == 1 && c.faults.omitElement != "snappiccfginfo";

        Guarded pic(sizeof(TSnapPicCfgInfo), 'x');
        Guarded caps(VYK_SNAP_PIC_CAP_BYTES);
        int error = kUntouched;
        // The place for the capability length is null here, so the export has to write the text
        // without reporting its size.
        EXPECT_EQ(getPic(&handle, pic.as<TSnapPicCfgInfo>(), 0, caps.inside(), nullptr, &error),
                  c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(pic.GuardsKept());
        EXPECT_TRUE(caps.GuardsKept());
        if (read) {
            EXPECT_LE(std::strlen(pic.as<TSnapPicCfgInfo>()->quality), 63u);
            // Index 8 is the last byte an eight-character type needs. An over-long type is cut to
            // 8 characters and its null lands there; a shorter one leaves the caller's x, as this
            // record is not cleared first.
            EXPECT_EQ(pic.as<TSnapPicCfgInfo>()->type[8], c.faults.longTexts > 0 ? '\0' : 'x');
        } else {
            EXPECT_EQ(pic.inside()[0], 'x');
        }

        // The timed snapshots are not cleared: a missing number keeps the caller's value.
        TSnapTimeInfo time{0, "zz", 4321, 1234};
        error = kUntouched;
        EXPECT_EQ(getTime(&handle, &time, 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        if (!read) {
            EXPECT_EQ(+time.snapnum, 1234);
            EXPECT_EQ(+time.snapspeed, 4321);
        } else if (c.faults.omitElement == "snapnum") {
            EXPECT_EQ(+time.snapnum, 1234);
            // The missing count must not stop the rest from being read: the speed still changes
            // from 4321 to the camera's 5.
            EXPECT_EQ(+time.snapspeed, 5);
        } else if (c.faults.numberText == "abc") {
            // A word is read as 0, unlike a missing number, which would have kept 1234.
            EXPECT_EQ(+time.snapnum, 0);
        } else if (c.faults.numberText == "70000") {
            // Only the low 16 bits fit the field, so 70000 comes back as 4464.
            EXPECT_EQ(+time.snapnum, 70000 - 65536);
        }

        TSnapEventInfo event{0, 4321, 1234};
        error = kUntouched;
        EXPECT_EQ(getEvent(&handle, &event, 0, &error), c.eventResult);
        // The event get can succeed where the other two fail, so its error is judged by its own
        // expected result.
        EXPECT_EQ(error, c.eventResult == 1 ? kUntouched : c.error);
        if (c.faults.omitElement == "eventsnapnum" || c.eventResult == 0) {
            // The count survives both a reply that lacks it and a get that fails.
            EXPECT_EQ(+event.eventsnapnum, 1234);
        } else if (c.faults.numberText == "70000") {
            EXPECT_EQ(+event.eventsnapnum, 70000 - 65536);
        }
        camera->Model().ClearFaults();
    }
}
