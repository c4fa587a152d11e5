// The video-analysis event exports through the loaded library against the simulated camera:
// every event with a full linkage block, the maximal point, area and a1 lists set and read back,
// and hostile replies to every get ending in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykevent.h"

using e2etest::ConstRecordFn;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::RecordFn;

namespace {

using GetRectFn = int (*)(int*, void*, int, TDetectArea*, int, char*, int*, int*);
using SetRectFn = int (*)(int*, const void*, int, const TDetectArea*, int, int*);

// The camera's own values that a set never sends: the PTZ link under otherlinkmode and, for
// motion detection and shield alarm, their variants.
constexpr uint8_t kCameraOtherPtz = 1;
constexpr uint8_t kCameraOtherPreset = 2;

// A full linkage block: every flag, five a1 targets of every kind (on and off, the lowest and
// highest index).
TLinkModeInfo FullLinkage(uint16_t seed) {
    // Zeroing the whole block first matters because the records are compared byte for byte. The
    // PTZ fields stay 0 here, and each test puts the camera's values for them into its expected
    // record.
    TLinkModeInfo l{};
    l.uploadcenter = 1;
    l.showosd = 1;
    l.audioout = 1;
    l.rec = 1;
    l.snap = 1;
    l.smtp = 1;
    // The copy takes exactly five items, which is also the limit LinkBounded checks. The seed
    // becomes the last target's index, so blocks made with different seeds differ and an item read
    // back into the wrong slot shows up.
    const TA1Item targets[] = {{1, 0}, {0, 1}, {1, 65535}, {0, 300}, {1, seed}};
    std::memcpy(l.a1, targets, sizeof targets);
    l.a1Count = 5;
    return l;
}

// What the camera gives back of a linkage block set with the shared variant.
TLinkModeInfo ReadBack(TLinkModeInfo l) {
    // The block comes in by value, so the record that was sent stays as it was. Only these two
    // fields are replaced; every other field must come back as sent.
    l.otherPtz = kCameraOtherPtz;
    l.otherPreset = kCameraOtherPreset;
    return l;
}

// Compares two records byte for byte, naming the first offset that differs.
template <typename T>
void ExpectSameRecord(const T& got, const T& want) {
    // FirstDifference gives an empty text when the bytes are equal. The tails of text fields and
    // unused array entries count too, so both records have to start zeroed.
    EXPECT_EQ(e2etest::FirstDifference(&got, &want, sizeof(T)), "") << "of " << sizeof(T);
}

// Works for any item type with pointCount and a points array of at least six pairs; the area,
// object and person items all go through it.
template <typename Item>
void FillPoints(Item& item, uint32_t seed) {
    item.pointCount = 6;
    for (uint32_t p = 0; p < 6; ++p) {
        // The second coordinate lies above the signed 32-bit range, so a reader that parses it as
        // signed fails. With seed 1 the first point is {100, 4000000200}; with seed 10, the
        // largest used, the last is {1005, 4000002005}, still below the 32-bit limit.
        item.points[p] = {seed * 100 + p, seed * 200 + p + 4000000000u};
    }
}

class E2eEvent : public e2etest::E2eCamera {
protected:
    // Sets each of the four items of a list record, then reads the record back.
    template <typename T>
    T SetItemsAndGet(const char* set, const char* get, T record) {
        // T has to be the record type that both named exports take, since Sym only receives a name
        // and the compiler can't check the pair.
        const auto setFn = Sym<ConstRecordFn<T>>(set);
        const auto getFn = Sym<RecordFn<T>>(get);
        int error = kUntouched;
        for (uint32_t s = 1; s <= 4; ++s) {
            // One set call sends the item that select names, counted from 1. The record is this
            // method's own copy, so the caller's select stays 0 and the expected record has to be
            // given 4, the last value sent.
            record.select = s;
            // EXPECT is used because a gtest ASSERT can't return from a function with a result.
            // After a failed set the loop goes on, and the final comparison reports the damage as
            // well.
            EXPECT_EQ(setFn(&handle, &record, 0, &error), 1) << set << " item " << s;
            EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
        }
        T back{};
        // A successful get must leave error alone too, but only its result is checked here. The
        // record starts zeroed, so whatever the get doesn't fill compares as 0.
        EXPECT_EQ(getFn(&handle, &back, sizeof back, &error), 1) << get << " error " << error;
        return back;
    }
};

}  // namespace

// Each block follows one pattern: fill four distinct items, copy the record as the expectation,
// add what the camera supplies itself, then compare with the result of SetItemsAndGet. Exports
// that share a record type run through the same block in a loop.
TEST_F(E2eEvent, ListEventsSetItemByItemAreReadBack) {
    TWarningLineInfo lines{};
    lines.enabled = 1;
    lines.vgawidth = 1920;
    lines.vgaheight = 1080;
    for (uint16_t i = 0; i < 4; ++i) {
        TWarningLineItem& l = lines.lines[i];
        l.index = static_cast<uint16_t>(i + 1);
        // Level and ratio get separate ranges, 10 to 13 and 20 to 23, so swapped fields or items
        // are noticed. Both stay within the 1 to 100 that the reply reports as limits.
        l.level = 10 + i;
        l.ratio = 20 + i;
        l.point1X = 1000 + i;
        l.point2Y = 4294967295u;
        // Lines with an odd i get the shorter text, so lengths differ between neighbours and a
        // leftover of a longer text would break the byte comparison.
        PutText(l.direction, i % 2 ? "BA" : "ABCD");
        PutText(l.mediamode, "vid");
        l.pt1X = 1;
        l.pt2Y = 2;
        l.ptaX = 3;
        l.ptbY = 4;
        // The seeds are 0, 7, 14 and 21, which gives each line its own linkage block.
        l.linkMode = FullLinkage(static_cast<uint16_t>(i * 7));
    }
    TWarningLineInfo want = lines;
    want.select = 4;
    // The limits are 0 in the record that is sent and are filled from the camera's reply, so they
    // can't be taken from the copy and are set by hand.
    want.levelAttr1 = 1;
    want.levelAttr2 = 100;
    want.ratioAttr1 = 1;
    want.ratioAttr2 = 100;
    for (TWarningLineItem& l : want.lines) {
        // This flag is sent as 0 and comes back as 1 for an item whose mediamode was set.
        l.mediamodeOn = 1;
        l.linkMode = ReadBack(l.linkMode);
    }
    ExpectSameRecord(SetItemsAndGet("VYK_SetWarningLine", "VYK_GetWarningLine", lines), want);

    const char* const areaPairs[][2] = {
        {"VYK_SetAreaDetectEnter", "VYK_GetAreaDetectEnter"},
        {"VYK_SetAreaDetectEntry", "VYK_GetAreaDetectEntry"},
        {"VYK_SetAreaDetectExit", "VYK_GetAreaDetectExit"},
    };
    // The three exports use the same record and the same values, so the trace with the set's name
    // is what tells a failure of one from the others. These areas are sent disabled, while the
    // warning lines were enabled.
    for (const auto& pair : areaPairs) {
        SCOPED_TRACE(pair[0]);
        TAreaDetectInfo areas{};
        areas.enabled = 0;
        areas.vgawidth = 352;
        areas.vgaheight = 288;
        for (uint16_t i = 0; i < 4; ++i) {
            TDetectAreaItem& a = areas.areaItems[i];
            a.index = static_cast<uint16_t>(i + 1);
            a.level = 30 + i;
            a.ratio = 40 + i;
            // The thresholds are 7, 8, 0 and 10. The expected record is a copy, so the third area
            // must read back as 0 and not pick up a neighbour's value.
            a.threshold = i == 2 ? 0 : 7 + i;  // a zero threshold is not sent: the area has none
            a.point1X = 11;
            a.point2Y = 22;
            PutText(a.mediamode, "aud");
            FillPoints(a, i + 1u);
            a.linkMode = FullLinkage(i);
        }
        // This record hides the warning lines' want from the outer scope; the assignments below
        // touch only the area expectation.
        TAreaDetectInfo want = areas;
        want.select = 4;
        want.levelAttr1 = want.ratioAttr1 = want.thresholdAttr1 = 1;
        want.levelAttr2 = want.ratioAttr2 = want.thresholdAttr2 = 100;
        for (TDetectAreaItem& a : want.areaItems) {
            a.mediamodeOn = 1;
            a.linkMode = ReadBack(a.linkMode);
        }
        ExpectSameRecord(SetItemsAndGet(pair[0], pair[1], areas), want);
    }

    const char* const objectPairs[][2] = {
        {"VYK_SetObjectLeft", "VYK_GetObjectLeft"},
        {"VYK_SetObjectRemoval", "VYK_GetObjectRemoval"},
    };
    for (const auto& pair : objectPairs) {
        SCOPED_TRACE(pair[0]);
        TThingsEvtInfo things{};
        things.enabled = 1;
        things.vgawidth = 640;
        things.vgaheight = 480;
        for (uint16_t i = 0; i < 4; ++i) {
            TThingsAreaItem& a = things.areaItems[i];
            a.index = static_cast<uint16_t>(i + 1);
            a.level = 60 + i;
            a.ratio = 70 + i;
            a.threshold = 80 + i;
            a.point1Y = 33;
            a.point2X = 44;
            FillPoints(a, i + 7u);
            a.linkMode = FullLinkage(static_cast<uint16_t>(100 + i));
        }
        TThingsEvtInfo want = things;
        want.select = 4;
        // The limits differ from those of the areas: level has 1 and 100 in Attr1 and Attr2, while
        // ratio and threshold have 100 in Attr2 and 5 in Attr3. Items of this type get no
        // mediamodeOn either.
        want.levelAttr1 = 1;
        want.levelAttr2 = want.ratioAttr2 = want.thresholdAttr2 = 100;
        want.ratioAttr3 = want.thresholdAttr3 = 5;
        for (TThingsAreaItem& a : want.areaItems) {
            a.linkMode = ReadBack(a.linkMode);
        }
        ExpectSameRecord(SetItemsAndGet(pair[0], pair[1], things), want);
    }

    TPersonEvtInfo persons{};
    persons.enabled = 1;
    persons.vgawidth = 800;
    persons.vgaheight = 600;
    for (uint16_t i = 0; i < 4; ++i) {
        TPersonAreaItem& a = persons.areaItems[i];
        a.index = static_cast<uint16_t>(i + 1);
        // Persons use a ratio but no level or threshold, so only the ratio limits are added to the
        // expectation below.
        a.ratio = 90 + i;
        FillPoints(a, i + 3u);
        a.linkMode = FullLinkage(static_cast<uint16_t>(200 + i));
    }
    TPersonEvtInfo wantPersons = persons;
    wantPersons.select = 4;
    wantPersons.ratioAttr2 = 100;
    wantPersons.ratioAttr3 = 5;
    for (TPersonAreaItem& a : wantPersons.areaItems) {
        a.linkMode = ReadBack(a.linkMode);
    }
    ExpectSameRecord(SetItemsAndGet("VYK_SetPersonAggregate", "VYK_GetPersonAggregate", persons),
                     wantPersons);
}

TEST_F(E2eEvent, SingleEventsAreReadBack) {
    int error = kUntouched;
    TVirtualFocusInfo focus{1, 0, 0, 77, FullLinkage(9)};
    ASSERT_EQ(
        Sym<ConstRecordFn<TVirtualFocusInfo>>("VYK_SetVirtualFocus")(&handle, &focus, 0, &error), 1)
        << camera->Model().LastProblem();
    TVirtualFocusInfo focusBack{};
    ASSERT_EQ(
        Sym<RecordFn<TVirtualFocusInfo>>("VYK_GetVirtualFocus")(&handle, &focusBack, 0, &error), 1);
    // The second and third members are sent as 0 and come back as 100 and 1, in that order. That
    // is the reverse of the other events here, where Attr1 is 1 and Attr2 is 100.
    ExpectSameRecord(focusBack, TVirtualFocusInfo{1, 100, 1, 77, ReadBack(focus.linkMode)});

    TSightChangeInfo sight{0, 0, 0, 4000000000u, {}, FullLinkage(10)};
    // Fifteen characters are the longest text that chkmode returns whole; the hostile test below
    // cuts a text of 300 down to the same length.
    PutText(sight.chkmode, "fifteen-chars-x");
    ASSERT_EQ(
        Sym<ConstRecordFn<TSightChangeInfo>>("VYK_SetSightChange")(&handle, &sight, 0, &error), 1)
        << camera->Model().LastProblem();
    TSightChangeInfo sightBack{};
    ASSERT_EQ(Sym<RecordFn<TSightChangeInfo>>("VYK_GetSightChange")(&handle, &sightBack, 0, &error),
              1);
    TSightChangeInfo sightWant = sight;
    sightWant.alllevelAttr1 = 1;
    sightWant.alllevelAttr2 = 100;
    sightWant.linkMode = ReadBack(sight.linkMode);
    ExpectSameRecord(sightBack, sightWant);

    TAudioExceptInfo audio{1, 0, 0, 12, FullLinkage(11)};
    audio.linkMode.a1Count = 0;  // no targets at all
    ASSERT_EQ(
        Sym<ConstRecordFn<TAudioExceptInfo>>("VYK_SetAudioExcept")(&handle, &audio, 0, &error), 1)
        << camera->Model().LastProblem();
    TAudioExceptInfo audioBack{};
    ASSERT_EQ(Sym<RecordFn<TAudioExceptInfo>>("VYK_GetAudioExcept")(&handle, &audioBack, 0, &error),
              1);
    TAudioExceptInfo audioWant = audio;
    // The five targets are still in the record that was sent, but with a count of 0 none of them
    // reaches the camera. The array read back is therefore all zero, and the copied targets have
    // to be cleared from the expectation.
    std::memset(audioWant.linkMode.a1, 0, sizeof audioWant.linkMode.a1);
    audioWant.thresholdAttr1 = 1;
    audioWant.thresholdAttr2 = 100;
    audioWant.linkMode = ReadBack(audioWant.linkMode);
    ExpectSameRecord(audioBack, audioWant);

    for (const uint8_t enabled : {0, 1}) {
        const TFaceDetectInfo face{enabled};
        ASSERT_EQ(
            Sym<ConstRecordFn<TFaceDetectInfo>>("VYK_SetFaceDetect")(&handle, &face, 0, &error), 1);
        // Starting from 9, a value that is never sent, shows that the get really writes the flag,
        // also when the answer is 0.
        TFaceDetectInfo faceBack{9};
        ASSERT_EQ(
            Sym<RecordFn<TFaceDetectInfo>>("VYK_GetFaceDetect")(&handle, &faceBack, 0, &error), 1);
        // The unary plus turns the byte into an int, so a failure prints a number and not a
        // character.
        EXPECT_EQ(+faceBack.enabled, enabled);
    }
}

TEST_F(E2eEvent, MotionAndShieldAreasAreReadBack) {
    TDetectArea areas[4];
    for (uint32_t a = 0; a < 4; ++a) {
        for (uint32_t k = 0; k < 4; ++k) {
            // Every coordinate is distinct, with x counting up from 0 and y down from the 32-bit
            // maximum. Corner 2 of area 1 is x 1002 and y 4294967283, so swapped axes, corners or
            // areas all show.
            areas[a].x[k] = a * 1000 + k;
            areas[a].y[k] = 4294967295u - a * 10 - k;
        }
    }
    int error = kUntouched;
    {
        SCOPED_TRACE("motion detection");
        TDetectInfo info{1, 704, 576, 99, FullLinkage(1)};
        info.linkMode.smtp = 0;  // motion detection carries no mail link
        ASSERT_EQ(Sym<SetRectFn>("VYK_SetDetect")(&handle, &info, 0, areas, 4, &error), 1)
            << camera->Model().LastProblem();
        TDetectInfo back{};
        // One area more than the count passed to the get. The fill pattern in the fifth must
        // survive, which shows that the count is respected.
        TDetectArea backAreas[5];
        std::memset(backAreas, 0x5a, sizeof backAreas);
        // Room for 1533 characters and a terminator, the same limit the hostile test checks. The
        // length starts at -1 so that a get that never sets it is noticed.
        char cap[3 * 511 + 1] = {};
        int capLength = -1;
        ASSERT_EQ(Sym<GetRectFn>("VYK_GetDetect")(&handle, &back, sizeof back, backAreas, 4, cap,
                                                  &capLength, &error),
                  1);
        TDetectInfo want = info;
        want.linkMode = ReadBack(info.linkMode);
        ExpectSameRecord(back, want);
        EXPECT_EQ(std::memcmp(backAreas, areas, sizeof areas), 0);
        EXPECT_EQ(+backAreas[4].x[0], 0x5a5a5a5au) << "beyond the caller's count";
        // The capability text is three tags joined without separators. Their sizes match what was
        // just set: four areas and five linkage targets.
        const std::string text =
            "<alllevel min=\"1\" max=\"100\" ><areas size=\"4\" max=\"4\" >"
            "<a1list size=\"5\" >";
        EXPECT_EQ(cap, text);
        EXPECT_EQ(capLength, static_cast<int>(text.size()));
    }
    {
        SCOPED_TRACE("shield alarm");
        TShieldAlarmInfo info{0, 100, 200, 3, 0, FullLinkage(2)};
        // Only the first two of the four areas are sent, which lets the read below check what
        // happens to places without an area.
        ASSERT_EQ(Sym<SetRectFn>("VYK_SetShieldAlarm")(&handle, &info, 0, areas, 2, &error), 1)
            << camera->Model().LastProblem();
        TShieldAlarmInfo back{};
        TDetectArea backAreas[4];
        std::memset(backAreas, 0x5a, sizeof backAreas);
        // The capability text is optional: with null for both the buffer and the length, the get
        // must still succeed.
        ASSERT_EQ(Sym<GetRectFn>("VYK_GetShieldAlarm")(&handle, &back, sizeof back, backAreas, 4,
                                                       nullptr, nullptr, &error),
                  1);
        // smtp and the PTZ link under linkmodes are the camera's: its defaults.
        TShieldAlarmInfo want = info;
        // ReadBack doesn't fit here, because this event returns its PTZ link in ptzEnable and
        // ptzPreset and leaves the other pair at 0. The smtp flag needs no change, as FullLinkage
        // already holds the 1 that is expected.
        want.linkMode.ptzEnable = 1;
        want.linkMode.ptzPreset = 3;
        ExpectSameRecord(back, want);
        EXPECT_EQ(std::memcmp(backAreas, areas, 2 * sizeof(TDetectArea)), 0);
        const TDetectArea zero{};
        // The buffer was filled with a pattern before the call, so zeros in the last two areas
        // mean that the get cleared the places the camera had no area for.
        EXPECT_EQ(std::memcmp(&backAreas[2], &zero, sizeof zero), 0);
        EXPECT_EQ(std::memcmp(&backAreas[3], &zero, sizeof zero), 0);
    }
}

namespace {

// Reads the record at rec (a get's result), false when a count lies beyond its array.
using BoundedFn = bool (*)(const unsigned char* rec);

// Copies the bytes because a count may lie at any offset in the raw record, where reading through
// a cast pointer could be misaligned. It suits only counts that are 32 bits wide.
uint32_t U32At(const unsigned char* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

bool LinkBounded(const unsigned char* link) {
    return U32At(link + offsetof(TLinkModeInfo, a1Count)) <= 5;
}

// kItems is the offset of the item array in T and kPointCount that of the point count in Item,
// where 0 stands for items without points, such as the warning lines.
template <typename T, typename Item, size_t kItems, size_t kPointCount>
bool ListBounded(const unsigned char* rec) {
    if (U32At(rec + offsetof(T, select)) > 4) {
        return false;
    }
    for (size_t i = 0; i < 4; ++i) {
        const unsigned char* item = rec + kItems + i * sizeof(Item);
        if ((kPointCount != 0 && U32At(item + kPointCount) > 6) ||
            !LinkBounded(item + offsetof(Item, linkMode))) {
            return false;
        }
    }
    return true;
}

// The offset is a template argument, so each event gets a plain function that fits BoundedFn,
// which has no place for extra data.
template <size_t kLink>
bool SingleBounded(const unsigned char* rec) {
    return LinkBounded(rec + kLink);
}

bool NoCount(const unsigned char*) {
    return true;
}

// Text fields hold a terminator within their width.
bool Terminated(const char* field, size_t width) {
    // strnlen stops at the width and returns it when there is no terminator, so an unterminated
    // field gives false without a read past its end.
    return strnlen(field, width) < width;
}

}  // namespace

TEST_F(E2eEvent, HostileRepliesToEveryGetGiveAnErrorOrABoundedRecord) {
    const auto getRect = Sym<GetRectFn>("VYK_GetDetect");
    const auto getShield = Sym<GetRectFn>("VYK_GetShieldAlarm");
    // Motion detection and shield alarm also fill four areas and the capability text; both must
    // stay within what the caller gave.
    const auto rect = [this](GetRectFn fn) {
        // Wraps the longer signature into the record-and-error form that plain also returns, so
        // both kinds fit the same table. fn is captured by value because the inner lambda outlives
        // the call that made it.
        return [this, fn](void* record, int* error) {
            TDetectArea areas[5];
            std::memset(areas, '#', sizeof areas);
            // The 32 bytes after the 1534 the text may use keep their '#'. If the terminator were
            // missing or the text too long, strnlen would count into them and the length checks
            // would fail.
            char cap[3 * 511 + 1 + 32];
            std::memset(cap, '#', sizeof cap);
            int capLength = -1;
            const int result = fn(&handle, record, 0, areas, 4, cap, &capLength, error);
            // Checked whatever the get returned, since a failed get must not write past the four
            // areas either; 0x23232323 is four '#' bytes.
            EXPECT_EQ(+areas[4].x[0], 0x23232323u) << "written beyond the caller's areas";
            if (result == 1) {
                EXPECT_EQ(capLength, static_cast<int>(strnlen(cap, sizeof cap)));
                EXPECT_LE(capLength, 3 * 511);
            }
            return result;
        };
    };
    const auto plain = [this](const char* name) {
        const auto fn = Sym<int (*)(int*, void*, int, int*)>(name);
        return [this, fn](void* record, int* error) { return fn(&handle, record, 0, error); };
    };
    // The order matters: the code below takes the last four entries by position as virtual focus,
    // scene change, audio exception and face detection. A new event belongs before them, or the
    // indexes have to change.
    const struct {
        e2etest::GetCall get;
        BoundedFn bounded;
    } gets[] = {
        {{"VYK_GetDetect", "/zuvapi/event/detect/1", sizeof(TDetectInfo), rect(getRect),
          "detectinfo"},
         SingleBounded<offsetof(TDetectInfo, linkMode)>},
        {{"VYK_GetShieldAlarm", "/zuvapi/event/shieldalarm/1", sizeof(TShieldAlarmInfo),
          rect(getShield), "shieldalarminfo"},
         SingleBounded<offsetof(TShieldAlarmInfo, linkMode)>},
        {{"VYK_GetWarningLine", "/zuvapi/event/1/warningline", sizeof(TWarningLineInfo),
          plain("VYK_GetWarningLine"), "warninglineinfo"},
         ListBounded<TWarningLineInfo, TWarningLineItem, offsetof(TWarningLineInfo, lines), 0>},
        {{"VYK_GetAreaDetectEnter", "/zuvapi/event/1/areadetectenter", sizeof(TAreaDetectInfo),
          plain("VYK_GetAreaDetectEnter"), "areadetectinfo"},
         ListBounded<TAreaDetectInfo, TDetectAreaItem, offsetof(TAreaDetectInfo, areaItems),
                     offsetof(TDetectAreaItem, pointCount)>},
        {{"VYK_GetAreaDetectEntry", "/zuvapi/event/1/areadetect", sizeof(TAreaDetectInfo),
          plain("VYK_GetAreaDetectEntry"), "areadetectinfo"},
         ListBounded<TAreaDetectInfo, TDetectAreaItem, offsetof(TAreaDetectInfo, areaItems),
                     offsetof(TDetectAreaItem, pointCount)>},
        {{"VYK_GetAreaDetectExit", "/zuvapi/event/1/areadetectout", sizeof(TAreaDetectInfo),
          plain("VYK_GetAreaDetectExit"), "areadetectinfo"},
         ListBounded<TAreaDetectInfo, TDetectAreaItem, offsetof(TAreaDetectInfo, areaItems),
                     offsetof(TDetectAreaItem, pointCount)>},
        {{"VYK_GetObjectLeft", "/zuvapi/event/1/thingsevt/leaveover", sizeof(TThingsEvtInfo),
          plain("VYK_GetObjectLeft"), "thingsevtinfo"},
         ListBounded<TThingsEvtInfo, TThingsAreaItem, offsetof(TThingsEvtInfo, areaItems),
                     offsetof(TThingsAreaItem, pointCount)>},
        {{"VYK_GetObjectRemoval", "/zuvapi/event/1/thingsevt/take", sizeof(TThingsEvtInfo),
          plain("VYK_GetObjectRemoval"), "thingsevtinfo"},
         ListBounded<TThingsEvtInfo, TThingsAreaItem, offsetof(TThingsEvtInfo, areaItems),
                     offsetof(TThingsAreaItem, pointCount)>},
        {{"VYK_GetPersonAggregate", "/zuvapi/event/1/personevt/aggregate", sizeof(TPersonEvtInfo),
          plain("VYK_GetPersonAggregate"), "personevtinfo"},
         ListBounded<TPersonEvtInfo, TPersonAreaItem, offsetof(TPersonEvtInfo, areaItems),
                     offsetof(TPersonAreaItem, pointCount)>},
        {{"VYK_GetVirtualFocus", "/zuvapi/event/1/virtualfocus", sizeof(TVirtualFocusInfo),
          plain("VYK_GetVirtualFocus"), "virtualfocusinfo"},
         SingleBounded<offsetof(TVirtualFocusInfo, linkMode)>},
        {{"VYK_GetSightChange", "/zuvapi/event/1/sightchange", sizeof(TSightChangeInfo),
          plain("VYK_GetSightChange"), "sightchangeinfo"},
         SingleBounded<offsetof(TSightChangeInfo, linkMode)>},
        {{"VYK_GetAudioExcept", "/zuvapi/event/1/audioexception", sizeof(TAudioExceptInfo),
          plain("VYK_GetAudioExcept"), "audioexception"},
         SingleBounded<offsetof(TAudioExceptInfo, linkMode)>},
        {{"VYK_GetFaceDetect", "/zuvapi/event/1/facedetect", sizeof(TFaceDetectInfo),
          plain("VYK_GetFaceDetect"), "facedetectinfo"},
         NoCount},
    };
    // The shared hostile replies, for the events whose replies carry texts that can be made
    // longer than the buffer; the three without a text meet the error status and a cut body.
    std::vector<e2etest::GetCall> calls;
    for (const auto& g : gets) {
        calls.push_back(g.get);
    }
    // Copied before the erase, which removes the same four from calls. Nine of the thirteen gets
    // remain, and scene change goes back in as the tenth.
    const std::vector<e2etest::GetCall> withoutTexts(calls.end() - 4, calls.end());
    calls.erase(calls.end() - 4, calls.end());
    calls.push_back(withoutTexts[1]);  // scene change has its chkmode text
    e2etest::ExpectHostileRepliesBounded(camera->Model(), calls);
    for (const auto& get : {withoutTexts[0], withoutTexts[2], withoutTexts[3]}) {
        const struct {
            devsim::ModelFaults faults;
            int error;
        } cases[] = {{{.errorStatus = 5}, 5}, {{.truncated = true}, VYK_ERR_SEND}};
        // An error status from the camera must reach the caller unchanged, so 5 stays 5, while a
        // cut body must give VYK_ERR_SEND. In both cases the get returns 0.
        for (const auto& c : cases) {
            SCOPED_TRACE(get.name);
            camera->Model().SetFaults(get.path, c.faults);
            e2etest::GuardedBytes record(get.size);
            int error = kUntouched;
            EXPECT_EQ(get.call(record.get(), &error), 0);
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(record.GuardsKept());
        }
        camera->Model().ClearFaults();
    }

    // Counts of the events' own lists beyond every capacity, and missing parts of the linkage
    // and capability values: the record keeps its counts within its arrays.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
    } faults[] = {
        {"nine of every list", {.itemCount = 9}},
        {"huge counts", {.numberText = "4294967295"}},
        {"no capability values", {.omitElement = "cap"}},
        {"no linkage targets", {.omitElement = "otherlinkmode"}},
        {"no points", {.omitElement = "point"}},
    };
    // Each of the thirteen gets meets each of the five faults. Unlike the replies above, these are
    // well formed, so every get has to succeed and leave error untouched.
    for (const auto& g : gets) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(g.get.name) + ": " + f.name);
            camera->Model().SetFaults(g.get.path, f.faults);
            e2etest::GuardedBytes record(g.get.size);
            // The bound check reads the counts of all four items, including those the reply may
            // leave out. Zeroing the record first keeps leftover bytes from being taken for
            // counts.
            std::memset(record.get(), 0, g.get.size);
            int error = kUntouched;
            EXPECT_EQ(g.get.call(record.get(), &error), 1);
            EXPECT_EQ(error, kUntouched);
            EXPECT_TRUE(record.GuardsKept());
            EXPECT_TRUE(g.bounded(record.data()));
        }
        // Clears the faults before the next event, so each get meets only those set for its own
        // path.
        camera->Model().ClearFaults();
    }

    // Texts cut to their fields.
    camera->Model().SetFaults("/zuvapi/event/1/warningline", {.longTexts = 300});
    TWarningLineInfo lines{};
    int error = kUntouched;
    ASSERT_EQ(Sym<RecordFn<TWarningLineInfo>>("VYK_GetWarningLine")(&handle, &lines, 0, &error), 1);
    for (const TWarningLineItem& l : lines.lines) {
        EXPECT_TRUE(Terminated(l.direction, sizeof l.direction));
        // The camera sends 300 characters and mediamode keeps four, which is its longest text.
        EXPECT_EQ(std::string(l.mediamode), "LLLL");
    }
    camera->Model().SetFaults("/zuvapi/event/1/sightchange", {.longTexts = 300});
    TSightChangeInfo sight{};
    ASSERT_EQ(Sym<RecordFn<TSightChangeInfo>>("VYK_GetSightChange")(&handle, &sight, 0, &error), 1);
    // Of the 300 characters sent, 15 remain, with the terminator in the sixteenth byte.
    EXPECT_EQ(std::string(sight.chkmode), std::string(15, 'L'));
}
