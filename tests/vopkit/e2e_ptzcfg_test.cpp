// The PTZ's stored-settings exports through the loaded library against two simulated cameras:
// what is set on one is read back from it and leaves the other alone, a cruise event starts and
// stops a path on the camera it is sent to, lists are cut to their capacity, and hostile replies
// end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/ptz_model.h"
#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "e2e_second_camera.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykptzcfg.h"

using e2etest::ConstRecordFn;
using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::RecordFn;
using e2etest::TextOf;

namespace {

using WatchOnGetFn = int (*)(int*, TPtzWatchOnInfo*, int, char*, int*, int*);
using PresetGetFn = int (*)(int*, int, TPtzPresetInfo*, int, int*);
using CruiseGetFn = int (*)(int*, int, TPtzPathCruiseInfo*, int*, int*);
using CruiseSetFn = int (*)(int*, int, const TPtzPathCruiseInfo*, int, int*);
using CruiseEventFn = int (*)(int*, const TPtzCruiseEventParam*, int, int*);
using TaskGetFn = int (*)(int*, TPtzTimeTaskInfo*, int, TPtzTimeTaskItem*, int, int, char*, int*,
                          int*);
using TaskSetFn = int (*)(int*, const TPtzTimeTaskInfo*, int, const TPtzTimeTaskItem*, int, int,
                          int*);

// The comparison is exact, down to the blank before the closing bracket, and the order of the
// modes counts too.
constexpr char kTaskModes[] = "<mode opt=\"preset,pathcruise,hscan,vscan,syncscan\" >";

// Round trips run crosswise on both cameras, so a value sent to the wrong one, or kept in the
// library and not per handle, shows up as a difference. The record types must be plain bytes, as
// they are filled with memset and compared byte by byte.
class E2ePtzCfg : public e2etest::E2eSecondCamera<e2etest::E2eRecords> {
protected:
    // Sets record i on the first camera and record i + 1 on the second, and reads each back (get
    // learns which record was sent, for the number it is read by): as expect makes it of the
    // record sent and the record read (for what the camera keeps).
    template <typename T>
    void ExpectTwoCameraRoundTrips(
        const std::vector<T>& records, const std::function<int(int*, const T&, int*)>& set,
        const std::function<int(int*, const T&, T*, int*)>& get,
        const std::function<void(T& want, const T& got)>& expect = [](T&, const T&) {}) {
        // With three records the cameras get 0 and 1, then 1 and 2, then 2 and 0. The list needs
        // at least two differing records; with a single one both cameras would hold the same and a
        // mix-up would go unseen.
        for (size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE("record " + std::to_string(i));
            const T& one = records[i];
            const T& two = records[(i + 1) % records.size()];
            int error = kUntouched;
            ASSERT_EQ(set(&handle, one, &error), 1)
                << error << " " << camera->Model().LastProblem();
            // Both cameras are set before either is read, otherwise a second set that landed on
            // the first camera would go unnoticed.
            ASSERT_EQ(set(&otherHandle, two, &error), 1)
                << error << " " << other->Model().LastProblem();
            for (const auto& [h, sent] :
                 {std::pair{&handle, &one}, std::pair{&otherHandle, &two}}) {
                T got;
                // The pattern makes bytes the getter leaves unwritten differ from the record
                // wanted, so fields not used must come back cleared.
                std::memset(&got, 0x5A, sizeof(got));
                ASSERT_EQ(get(h, *sent, &got, &error), 1) << error;
                T want = *sent;
                // The callback works on a copy of the record sent. Where it copies a field over
                // from the record read, that field is in effect left out of the comparison.
                expect(want, got);
                // A mismatch on the first camera does not end the loop, so the second one is
                // compared as well.
                EXPECT_EQ(FirstDifference(&got, &want, sizeof(T)), "")
                    << (h == &handle ? "first" : "second") << " camera";
            }
            // One check covers the round's two sets and two gets, since a call that succeeds must
            // not touch the error.
            EXPECT_EQ(error, kUntouched);
        }
    }

    // A plain get and set pair by name.
    template <typename T>
    void ExpectPlainRoundTrips(
        const char* setName, const char* getName, const std::vector<T>& records,
        const std::function<void(T&, const T&)>& expect = [](T&, const T&) {}) {
        const auto setFn = Sym<ConstRecordFn<T>>(setName);
        const auto getFn = Sym<RecordFn<T>>(getName);
        // An assertion in a helper only leaves the helper, so the calling test goes on after a
        // missing export, with the failure recorded.
        ASSERT_TRUE(setFn && getFn);
        // The setter is given a size of 0 and must still send the whole record; the getter is
        // given the full size, which bounds what it clears and fills.
        ExpectTwoCameraRoundTrips<T>(
            records, [&](int* h, const T& r, int* e) { return setFn(h, &r, 0, e); },
            [&](int* h, const T&, T* r, int* e) { return getFn(h, r, sizeof(T), e); }, expect);
    }

    // Sets presets 1, 2, ... with the names on both cameras.
    void SetPresets(const std::vector<std::string>& names) {
        const auto setFn = Sym<ConstRecordFn<TPtzPresetInfo>>("VYK_SetPtzPreset");
        ASSERT_NE(setFn, nullptr);
        for (size_t i = 0; i < names.size(); ++i) {
            TPtzPresetInfo preset{};
            preset.presetsn = static_cast<uint16_t>(i + 1);
            PutText(preset.name, names[i]);
            PutText(preset.ptzevent, "preset_set");
            int error = kUntouched;
            ASSERT_EQ(setFn(&handle, &preset, 0, &error), 1) << error;
            ASSERT_EQ(setFn(&otherHandle, &preset, 0, &error), 1) << error;
        }
    }
};

// Builds a slot whose values tell day and index apart: day 2, index 3 gives enable 1, 02:13:00 to
// 23:00:00, preset 202, path 2 and syncscan 6. The day must be a single digit, or the start time
// would be malformed. Week and index stay 0, as the camera numbers the slots itself.
TPtzTimeTaskItem TaskItem(int day, int index, const char* mode) {
    TPtzTimeTaskItem item{};
    item.enable = static_cast<uint8_t>(index % 2);
    PutText(item.starttime, "0" + std::to_string(day) + ":" + std::to_string(10 + index) + ":00");
    PutText(item.endtime, "2" + std::to_string(index % 4) + ":00:00");
    PutText(item.mode, mode);
    item.preset = static_cast<uint16_t>(200 + day);
    item.pathcruise = static_cast<uint8_t>(day);
    item.syncscan = static_cast<uint8_t>(index + 3);
    return item;
}

}  // namespace

TEST_F(E2ePtzCfg, BaseAndMaintenanceRoundTripOnEachCamera) {
    std::vector<TPtzBaseInfo> base(3);
    // The text is 31 characters long and holds characters that are markup in XML, so it survives
    // only if it is escaped on the way out and unescaped on the way back.
    PutText(base[0].ptzversion, "v<1>&" + std::string(26, '9'));
    base[0].scanrate = 65535;
    base[0].enabledepth = 1;
    PutText(base[1].ptzversion, "x");
    base[2].enabledepth = 7;  // any byte but 0 reads back as 1
    // The switch travels as a truth value, so the 7 of the third record is wanted back as 1 while
    // the other fields must return as sent.
    ExpectPlainRoundTrips<TPtzBaseInfo>(
        "VYK_SetPtzBase", "VYK_GetPtzBase", base,
        [](TPtzBaseInfo& want, const TPtzBaseInfo&) { want.enabledepth = want.enabledepth != 0; });

    std::vector<TPtzMainTainInfo> maintain(2);
    maintain[0].enableoutage = 1;
    PutText(maintain[0].outagememery, "preset");
    maintain[0].outagetime = 3600;
    maintain[0].preset = 255;
    // The other fields of this record stay zero, which checks that zeros are sent too and replace
    // what the first record left on the camera.
    PutText(maintain[1].outagememery, "memory");
    ExpectPlainRoundTrips<TPtzMainTainInfo>("VYK_SetPtzMainTain", "VYK_GetPtzMainTain", maintain);
}

TEST_F(E2ePtzCfg, WatchOnRoundTripsTheValuesItsModeSends) {
    const auto setFn = Sym<ConstRecordFn<TPtzWatchOnInfo>>("VYK_SetPtzWatchOn");
    const auto getFn = Sym<WatchOnGetFn>("VYK_GetPtzWatchOn");
    ASSERT_TRUE(setFn && getFn);
    std::vector<TPtzWatchOnInfo> records;
    // The empty mode is a case of its own: only the enable switch is then expected to reach the
    // camera.
    for (const char* mode : {"hscan", "preset", "pathcruise", "syncscan", "fullviewscan", ""}) {
        TPtzWatchOnInfo info{};
        info.enable = records.size() % 2 == 0;
        PutText(info.mode, mode);
        // The wait time is above 65535, so a cut to 16 bits would show. The other numbers also
        // grow with the record: the second one, preset, carries 100001, 11, 21 and 31.
        info.waittime = 100000u + static_cast<uint32_t>(records.size());
        info.preset = static_cast<uint16_t>(10 + records.size());
        info.pathcruise = static_cast<uint8_t>(20 + records.size());
        info.syncscan = static_cast<uint8_t>(30 + records.size());
        records.push_back(info);
    }
    char caps[VYK_PTZ_MODECAPS_BYTES];
    int len = -1;
    ExpectTwoCameraRoundTrips<TPtzWatchOnInfo>(
        records, [&](int* h, const TPtzWatchOnInfo& r, int* e) { return setFn(h, &r, 0, e); },
        [&](int* h, const TPtzWatchOnInfo&, TPtzWatchOnInfo* r, int* e) {
            return getFn(h, r, 0, caps, &len, e);
        },
        // The camera keeps what a mode does not send.
        [](TPtzWatchOnInfo& want, const TPtzWatchOnInfo& got) {
            // What is compared depends on the mode sent: the scans send the wait time alone,
            // preset and pathcruise add their own number, and syncscan sends its number and the
            // path but no wait time.
            const std::string mode = TextOf(want.mode);
            if (mode.empty()) {
                // The whole field is copied, including the bytes behind the terminator, because
                // the comparison looks at all of them.
                std::memcpy(want.mode, got.mode, sizeof(want.mode));
            }
            if (mode == "syncscan" || mode.empty()) {
                want.waittime = got.waittime;
            }
            if (mode != "preset") {
                want.preset = got.preset;
            }
            if (mode != "syncscan") {
                want.syncscan = got.syncscan;
            }
            if (mode != "pathcruise" && mode != "syncscan") {
                want.pathcruise = got.pathcruise;
            }
        });
    EXPECT_STREQ(caps,
                 "<mode opt=\"hscan,vscan,framescan,randscan,fullviewscan,preset,pathcruise,"
                 "syncscan\" >");
    // The length reported leaves out the terminating zero.
    EXPECT_EQ(len, static_cast<int>(std::strlen(caps)));
}

TEST_F(E2ePtzCfg, LimitCommandsSetTheSwitchTheyName) {
    const auto setFn = Sym<ConstRecordFn<TPtzLimitInfo>>("VYK_SetPtzLimit");
    const auto getFn = Sym<RecordFn<TPtzLimitInfo>>("VYK_GetPtzLimit");
    ASSERT_TRUE(setFn && getFn);
    const struct {
        uint8_t key;
        uint8_t scan;
    } states[] = {{1, 0}, {0, 1}, {1, 1}, {2, 2}};  // only 1 opens a switch
    std::vector<TPtzLimitInfo> records;
    for (const auto& s : states) {
        TPtzLimitInfo info{};
        info.keylimit = s.key;
        info.scanlimit = s.scan;
        records.push_back(info);
    }
    ExpectTwoCameraRoundTrips<TPtzLimitInfo>(
        records,
        [&](int* h, const TPtzLimitInfo& r, int* e) {
            // The record holds both switches, but a command sets only the one its event names, so
            // it takes two commands to bring a whole record to the camera.
            TPtzLimitInfo command = r;
            PutText(command.ptzevent, "manuallimitswitch_set");
            // Stopping after a failed first command keeps its error code for the message; a second
            // command might overwrite it.
            if (setFn(h, &command, 0, e) != 1) {
                return 0;
            }
            PutText(command.ptzevent, "scanlimitswitch_set");
            return setFn(h, &command, 0, e);
        },
        [&](int* h, const TPtzLimitInfo&, TPtzLimitInfo* r, int* e) {
            return getFn(h, r, sizeof(*r), e);
        },
        [](TPtzLimitInfo& want, const TPtzLimitInfo&) {
            // The states {1, 0}, {0, 1} and {1, 1} come back as they are, while {2, 2} comes back
            // as {0, 0}.
            want.keylimit = want.keylimit == 1;
            want.scanlimit = want.scanlimit == 1;
        });
}

TEST_F(E2ePtzCfg, PresetsSetByCommandReadBackOneByOneAndAsAList) {
    const auto setFn = Sym<ConstRecordFn<TPtzPresetInfo>>("VYK_SetPtzPreset");
    const auto getFn = Sym<PresetGetFn>("VYK_GetPtzPreset");
    const auto allFn = Sym<RecordFn<TPtzPresetInfo>>("VYK_GetPtzPresetAll");
    ASSERT_TRUE(setFn && getFn && allFn);
    std::vector<TPtzPresetInfo> records(3);
    // The numbers are out of order on purpose of the list check below, and 255 is the highest that
    // fits the 8 bits a preset number is read by.
    const uint16_t numbers[] = {5, 255, 1};
    // The names cover a character that needs escaping, an empty name, and one of exactly 32
    // characters.
    const char* names[] = {"yard & gate", "", "a name of thirty-two characters!"};
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].presetsn = numbers[i];
        records[i].enable = 1;
        PutText(records[i].name, names[i]);
        PutText(records[i].ptzevent, "preset_set");
    }
    ExpectTwoCameraRoundTrips<TPtzPresetInfo>(
        records, [&](int* h, const TPtzPresetInfo& r, int* e) { return setFn(h, &r, 0, e); },
        [&](int* h, const TPtzPresetInfo& sent, TPtzPresetInfo* r, int* e) {
            return getFn(h, sent.presetsn, r, 0, e);
        },
        [](TPtzPresetInfo& want, const TPtzPresetInfo&) {
            // The event is a command to the camera and not part of the stored preset, so it is
            // wanted back empty.
            std::memset(want.ptzevent, 0, sizeof(want.ptzevent));
        });

    // Each camera lists exactly the presets set on it, in number order.
    int error = kUntouched;
    for (int* h : {&handle, &otherHandle}) {
        // The list call is given no count, so the buffer has to offer room for the full number of
        // presets.
        std::vector<TPtzPresetInfo> all(VYK_PTZ_PRESETS);
        ASSERT_EQ(allFn(h, all.data(), 0, &error), 1) << error;
        // After three rounds both cameras hold all three records, though they were set in a
        // different order on each.
        const std::vector<std::pair<int, std::string>> want = {
            {1, names[2]}, {5, names[0]}, {255, names[1]}};
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(+all[i].presetsn, want[i].first);
            EXPECT_EQ(all[i].enable, 1);
            EXPECT_EQ(TextOf(all[i].name), want[i].second);
            EXPECT_EQ(all[i].ptzevent[0], '\0');
        }
        // The entry behind the last preset must still be zero, which rules out a fourth one being
        // listed.
        const std::vector<unsigned char> zero(sizeof(TPtzPresetInfo), 0);
        EXPECT_EQ(FirstDifference(&all[want.size()], zero.data(), zero.size()), "");

        // A preset never set reads as its number alone.
        TPtzPresetInfo one;
        // Only the low 8 bits of the number count: 300 - 256 = 44. The record is left
        // uninitialised on purpose, as the call has to write the whole of it.
        ASSERT_EQ(getFn(h, 300, &one, 0, &error), 1);  // preset 44
        TPtzPresetInfo unset{};
        unset.presetsn = 44;
        EXPECT_EQ(FirstDifference(&one, &unset, sizeof(one)), "");
    }
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2ePtzCfg, PathCruisesRoundTripWithTheirPresetsNames) {
    const auto setFn = Sym<CruiseSetFn>("VYK_SetPtzPathCruise");
    const auto getFn = Sym<CruiseGetFn>("VYK_GetPtzPathCruise");
    ASSERT_TRUE(setFn && getFn);
    struct Cruise {
        int path;
        int count;
        TPtzPathCruiseInfo info;
    };
    std::vector<Cruise> records;
    // The counts cover a partly filled path, one filled to its capacity of 32 points, and an empty
    // one.
    for (const auto& [path, count] : {std::pair{3, 3}, std::pair{0, 32}, std::pair{7, 0}}) {
        Cruise c{path, count, {}};
        for (int i = 0; i < VYK_PTZ_CRUISE_POINTS; ++i) {
            // The stay time names both path and point: path 3 gets 301, 302, 303 and so on. Points
            // beyond the count are filled too, and must not come back.
            c.info.points[i].staytime = static_cast<uint16_t>(path * 100 + i + 1);
        }
        records.push_back(c);
    }
    // Read back: the stay times sent, the path number in every point, and the name and state of
    // the preset the point stands on (presets 1 and 2 are set). The path's low 8 bits count.
    SetPresets({"home", "gate"});
    ExpectTwoCameraRoundTrips<Cruise>(
        records,
        [&](int* h, const Cruise& c, int* e) { return setFn(h, c.path, &c.info, c.count, e); },
        [&](int* h, const Cruise& sent, Cruise* c, int* e) {
            // The getter does not report the path, so it is carried over here; otherwise the fill
            // pattern would remain and the comparison would fail.
            c->path = sent.path;
            // Adding 256 leaves the low 8 bits as they are, so asking for 259 must read path 3.
            return getFn(h, sent.path + 256, &c->info, &c->count, e);
        },
        [](Cruise& want, const Cruise&) {
            const TPtzPathCruiseInfo sent = want.info;
            // Clearing first makes the points from the count onwards wanted as zeros.
            want.info = {};
            for (int i = 0; i < want.count; ++i) {
                want.info.points[i].cruise = static_cast<uint32_t>(want.path);
                want.info.points[i].staytime = sent.points[i].staytime;
                // Point i stands on preset i + 1. With two presets set, the first two points are
                // enabled and named home and gate, while the third, on preset 3, comes back
                // disabled and without a name but with its stay time.
                want.info.points[i].enable = i < 2;
                PutText(want.info.points[i].name, i == 0 ? "home" : i == 1 ? "gate" : "");
            }
        });

    int error = kUntouched;
    // Beyond the record's capacity: refused before anything is sent.
    camera->ClearJournal();
    EXPECT_EQ(setFn(&handle, 1, &records[0].info, VYK_PTZ_CRUISE_POINTS + 1, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    // An empty journal proves that the refusal came from the library and not from the camera.
    EXPECT_TRUE(camera->Journal().empty());

    // A camera listing more points than the record holds: cut to the capacity.
    camera->Model().SetFaults("//zuvapi//video//ptz//pathcruise//0", {.itemCount = 40});
    GuardedBytes guarded(sizeof(TPtzPathCruiseInfo));
    int count = -1;
    error = kUntouched;
    // The camera now lists 40 points for a record of 32; the call must succeed, report 32 and
    // leave the guards alone.
    ASSERT_EQ(getFn(&handle, 0, static_cast<TPtzPathCruiseInfo*>(guarded.get()), &count, &error), 1)
        << error;
    EXPECT_EQ(count, VYK_PTZ_CRUISE_POINTS);
    EXPECT_TRUE(guarded.GuardsKept());
    const auto cut = e2etest::RecordOf<TPtzPathCruiseInfo>(guarded);
    EXPECT_EQ(+cut.points[VYK_PTZ_CRUISE_POINTS - 1].cruise, 0u);
    // The last point of path 0 was sent with 0 * 100 + 31 + 1 = 32, so the surplus points have not
    // overwritten it.
    EXPECT_EQ(+cut.points[VYK_PTZ_CRUISE_POINTS - 1].staytime, 32);
}

TEST_F(E2ePtzCfg, CruiseEventsStartAndStopThePathOfTheCameraTheyAreSentTo) {
    const auto setFn = Sym<CruiseSetFn>("VYK_SetPtzPathCruise");
    const auto eventFn = Sym<CruiseEventFn>("VYK_SetPtzPathCruiseEvent");
    ASSERT_TRUE(setFn && eventFn);
    // Both cameras hold presets 1 and 2 where the first camera's PTZ stood, and path 3 on them;
    // the first camera's PTZ then stands elsewhere.
    devsim::PtzState placed = devsim::PtzOf(camera->Model());
    placed.pan = 450;
    placed.tilt = -120;
    placed.zoom = 7;
    // This has to come before the presets are set, because a preset takes the position the PTZ has
    // at that moment.
    devsim::SetPtz(camera->Model(), placed);
    SetPresets({"home", "gate"});
    TPtzPathCruiseInfo path{};
    path.points[0].staytime = 5;
    path.points[1].staytime = 6;
    int error = kUntouched;
    for (int* h : {&handle, &otherHandle}) {
        ASSERT_EQ(setFn(h, 3, &path, 2, &error), 1) << error;
    }
    devsim::PtzState away = devsim::PtzOf(camera->Model());
    away.pan = 10;
    away.tilt = 20;
    away.zoom = 1;
    // Without moving away first, the start of the cruise could not be seen in the position, as the
    // PTZ would already stand at preset 1.
    devsim::SetPtz(camera->Model(), away);

    // Each event on the first camera and what it leaves there: the path running, the motion and
    // the position (a running cruise stands at its first point, preset 1).
    const struct {
        const char* event;
        uint16_t path;
        uint32_t status;  // 1: taken
        uint32_t cruising;
        const char* motion;
        int32_t pan, tilt, zoom;
    } steps[] = {
        {"pathcruise_start", 3, 1, 3, "pathcruise", 450, -120, 7},
        {"pathcruise_start", 9, devsim::kPtzRefusedStatus, 3, "pathcruise", 450, -120, 7},
        {"pathcruise_stop", 5, 1, 3, "pathcruise", 450, -120, 7},
        {"pathcruise_spin", 3, devsim::kPtzRefusedStatus, 3, "pathcruise", 450, -120, 7},
        {"pathcruise_stop", 3, 1, 0, "", 450, -120, 7},
    };
    // The rows follow on from each other. Path 9 was never set, so its start is refused and path 3
    // runs on. Stopping path 5 is accepted but changes nothing, since another path is running.
    // Only the stop of path 3 ends the cruise, and it leaves the PTZ where it is.
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.event) + " " + std::to_string(s.path));
        TPtzCruiseEventParam param{};
        param.cruisepath = s.path;
        PutText(param.ptzevent, s.event);
        error = kUntouched;
        EXPECT_EQ(eventFn(&handle, &param, 0, &error), s.status == 1 ? 1 : 0);
        EXPECT_EQ(error, s.status == 1 ? kUntouched : static_cast<int>(s.status));
        const devsim::PtzState got = devsim::PtzOf(camera->Model());
        EXPECT_EQ(got.cruising, s.cruising);
        EXPECT_EQ(got.motion, s.motion);
        EXPECT_EQ(got.pan, s.pan);
        EXPECT_EQ(got.tilt, s.tilt);
        EXPECT_EQ(got.zoom, s.zoom);
        // The second camera holds the same path 3, so an event sent to the wrong handle would
        // start a cruise there.
        const devsim::PtzState untouched = devsim::PtzOf(other->Model());
        EXPECT_EQ(untouched.cruising, 0u);
        EXPECT_EQ(untouched.motion, "");
    }
}

TEST_F(E2ePtzCfg, TimeTasksRoundTripTheirWeeks) {
    const auto setFn = Sym<TaskSetFn>("VYK_SetTimeTask");
    const auto getFn = Sym<TaskGetFn>("VYK_GetTimeTask");
    ASSERT_TRUE(setFn && getFn);
    constexpr int kPerDay = 3;
    constexpr int kItems = 7 * kPerDay;
    struct Task {
        TPtzTimeTaskInfo info;
        TPtzTimeTaskItem items[kItems];
    };
    const char* modes[] = {"preset", "pathcruise", "hscan", "syncscan", "vscan"};
    std::vector<Task> records(2);
    for (size_t r = 0; r < records.size(); ++r) {
        // The second number is above 2147483647, so it survives only if it is handled as unsigned
        // 32 bits throughout.
        records[r].info = {static_cast<uint8_t>(r), static_cast<uint32_t>(4000000000u + r)};
        for (int i = 0; i < kItems; ++i) {
            // Slots run day by day: i = 4 is day 2, index 2. Adding r shifts the modes by one, so
            // the same slot differs between the two records.
            records[r].items[i] =
                TaskItem(i / kPerDay + 1, i % kPerDay + 1, modes[(static_cast<size_t>(i) + r) % 5]);
        }
    }
    char caps[VYK_PTZ_MODECAPS_BYTES];
    int len = -1;
    ExpectTwoCameraRoundTrips<Task>(
        records,
        [&](int* h, const Task& t, int* e) { return setFn(h, &t.info, 0, t.items, kItems, 0, e); },
        [&](int* h, const Task&, Task* t, int* e) {
            return getFn(h, &t->info, 0, t->items, kItems, 0, caps, &len, e);
        },
        // Week and index come from the camera's numbering; a mode sends one value at most.
        [](Task& want, const Task&) {
            for (int i = 0; i < kItems; ++i) {
                TPtzTimeTaskItem& item = want.items[i];
                item.week = static_cast<uint8_t>(i / kPerDay + 1);
                item.index = static_cast<uint8_t>(i % kPerDay + 1);
                const std::string mode = TextOf(item.mode);
                // Slot 2 of the first record is in mode hscan and was sent with preset 201, path 1
                // and syncscan 6; only the 6 comes back. A slot in mode syncscan or vscan gets
                // none of the three back.
                item.preset = mode == "preset" ? item.preset : 0;
                item.pathcruise = mode == "pathcruise" ? item.pathcruise : 0;
                item.syncscan = mode == "hscan" ? item.syncscan : 0;
            }
        });
    EXPECT_STREQ(caps, kTaskModes);
    EXPECT_EQ(len, static_cast<int>(std::strlen(kTaskModes)));
}

TEST_F(E2ePtzCfg, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // The modes text is a second output besides the record, so it needs guards of its own.
    GuardedBytes caps(VYK_PTZ_MODECAPS_BYTES);
    int capsLen = 0;
    int count = 0;
    TPtzTimeTaskInfo task{};
    constexpr int kItems = 14;
    const auto watchOn = Sym<WatchOnGetFn>("VYK_GetPtzWatchOn");
    const auto preset = Sym<PresetGetFn>("VYK_GetPtzPreset");
    const auto cruise = Sym<CruiseGetFn>("VYK_GetPtzPathCruise");
    const auto timeTask = Sym<TaskGetFn>("VYK_GetTimeTask");
    ASSERT_TRUE(watchOn && preset && cruise && timeTask);
    char* capText = static_cast<char*>(caps.get());
    // A cruise whose points carry the names of presets, so that its reply holds texts.
    SetPresets({"one", "two", "three"});
    TPtzPathCruiseInfo points{};
    int error = kUntouched;
    ASSERT_EQ(Sym<CruiseSetFn>("VYK_SetPtzPathCruise")(&handle, 1, &points, 3, &error), 1);
    // Time tasks with texts of their own.
    std::vector<TPtzTimeTaskItem> slots;
    // Fourteen slots make two for each of the seven days.
    for (int i = 0; i < kItems; ++i) {
        slots.push_back(TaskItem(i / 2 + 1, i % 2 + 1, "preset"));
    }
    // The tasks must be on the camera before the faults begin, so that the replies hold real texts
    // for the faults to lengthen.
    ASSERT_EQ(Sym<TaskSetFn>("VYK_SetTimeTask")(&handle, &task, 0, slots.data(), kItems, 0, &error),
              1);
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(),
        {
            Get<TPtzBaseInfo>("VYK_GetPtzBase", "//zuvapi//video//ptz//base", "ptzbaseinfo"),
            Get<TPtzMainTainInfo>("VYK_GetPtzMainTain", "//zuvapi//video//ptz//maintain",
                                  "ptzweihuinfo"),
            {"VYK_GetPtzWatchOn", "//zuvapi//video//ptz//watchon", sizeof(TPtzWatchOnInfo),
             [&](void* r, int* e) {
                 return watchOn(&handle, static_cast<TPtzWatchOnInfo*>(r), 0, capText, &capsLen, e);
             },
             "watchoninfo"},
            {"VYK_GetPtzPreset", "//zuvapi//video//ptz//preset//2", sizeof(TPtzPresetInfo),
             [&](void* r, int* e) {
                 return preset(&handle, 2, static_cast<TPtzPresetInfo*>(r), 0, e);
             },
             "presetinfo"},
            Get<TPtzPresetInfo>("VYK_GetPtzPresetAll", "//zuvapi//video//ptz//preset", "presetinfo",
                                VYK_PTZ_PRESETS * sizeof(TPtzPresetInfo)),
            {"VYK_GetPtzPathCruise", "//zuvapi//video//ptz//pathcruise//1",
             sizeof(TPtzPathCruiseInfo),
             [&](void* r, int* e) {
                 return cruise(&handle, 1, static_cast<TPtzPathCruiseInfo*>(r), &count, e);
             },
             "pathcruiseinfo"},
            {"VYK_GetTimeTask", "//zuvapi//video//ptz//timetask", kItems * sizeof(TPtzTimeTaskItem),
             [&](void* r, int* e) {
                 // The guarded record here is the array of slots; the item capacity passed along
                 // has to match the size given in this entry.
                 return timeTask(&handle, &task, 0, static_cast<TPtzTimeTaskItem*>(r), kItems, 0,
                                 capText, &capsLen, e);
             },
             "timetaskinfo"},
        });
    EXPECT_TRUE(caps.GuardsKept());
    // Strictly less, as the terminating zero needs a byte of the buffer too.
    EXPECT_LT(capsLen, VYK_PTZ_MODECAPS_BYTES);
    // The count must stay within the record even when the reply is damaged, since a caller would
    // use it to walk the points.
    EXPECT_LE(count, VYK_PTZ_CRUISE_POINTS);
}

// The limits hold truth values only: no text makes their reply outgrow the buffer.
TEST_F(E2ePtzCfg, HostileLimitRepliesGiveAnErrorOrABoundedRecord) {
    const auto limit = Sym<RecordFn<TPtzLimitInfo>>("VYK_GetPtzLimit");
    ASSERT_NE(limit, nullptr);
    ExpectHostileRepliesBounded({
        {"//zuvapi//video//ptz//limit", "ptzlimitinfo", sizeof(TPtzLimitInfo),
         [&](void* r, int* e) {
             return limit(&handle, static_cast<TPtzLimitInfo*>(r), sizeof(TPtzLimitInfo), e);
         }},
    });
    // Without its element the reply leaves the size given cleared.
    camera->Model().SetFaults("//zuvapi//video//ptz//limit", {.omitElement = "ptzlimitinfo"});
    GuardedBytes record(sizeof(TPtzLimitInfo));
    int error = kUntouched;
    // A size of 10, smaller than the record, shows that clearing follows the size given: bytes 0
    // to 9 become zero and byte 10 still holds the fill value. The call succeeds although the
    // reply lacks the element.
    ASSERT_EQ(limit(&handle, static_cast<TPtzLimitInfo*>(record.get()), 10, &error), 1);
    EXPECT_TRUE(e2etest::BytesAre(record, 10, 0));
    EXPECT_EQ(record.data()[10], e2etest::kGuardByte);
    EXPECT_TRUE(record.GuardsKept());
}
