// The record playback exports through the loaded library against the simulated camera: a
// playback started on one of the camera's recordings is paused, resumed, moved, sped up and
// stopped, each control changing the state the camera reports; hostile replies end in an error
// code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devsim/camera_media.h"
#include "devsim/camera_records.h"
#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykplayback.h"

using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using StartFn = int (*)(int*, const TRecPlayParam*, int, TRecPlayInfo*, int, int, int32_t*);
using CtrlFn = int (*)(int*, uint32_t, int32_t*);
using MoveFn = int (*)(int*, uint32_t, const char*, int, int32_t*);
using RateFn = int (*)(int*, uint32_t, int, int32_t*);
using StateFn = int (*)(int*, uint32_t, TRecPlayStateInfo*, int32_t*, int32_t*);
using SpeedFn = int (*)(int*, int32_t*);

// The camera's first recording runs from midnight to 08:00 on 2026-12-01; playbacks of it
// start at its tenth minute.
constexpr char kPlayFrom[] = "2026-12-01T00:10:00";
// This lies 45 minutes and 30 seconds into the recording, so the timestamp after the move must be
// 45 * 60 + 30 = 2730, well apart from the 600 of the starting point.
constexpr char kMovedTo[] = "2026-12-01T00:45:30";

// StartFirst yields the play id that the controls and State take, so a test calls it before
// anything else. A control returns 1 when the camera takes it and 0 when it is refused, and the
// error is written only on a refusal.
class E2ePlayback : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        start = Sym<StartFn>("VYK_StartRecordPlay");
        stop = Sym<CtrlFn>("VYK_StopRecordPlay");
        pause = Sym<CtrlFn>("VYK_PauseRecordPlay");
        resume = Sym<CtrlFn>("VYK_ResumeRecordPlay");
        move = Sym<MoveFn>("VYK_MoveRecordPlay");
        rate = Sym<RateFn>("VYK_SetRecordPlayRate");
        stateOf = Sym<StateFn>("VYK_Getrecplaystate");
        speed = Sym<SpeedFn>("VYK_Setrecdownloadspeed");
    }

    // Starts a playback of the camera's first recording.
    uint32_t StartFirst() {
        // The recording is copied out of the list, and at() throws if the simulated camera has
        // none, so an empty list ends the test here and not in a request with a made-up id.
        const devsim::CameraRecording r = devsim::CameraRecordings(camera->Model()).at(0);
        TRecPlayParam p{};
        p.id = r.id;
        p.desip = 0x0100007F;  // 127.0.0.1 in network byte order
        p.rtpvideoport = 7000;
        p.rtcpvideoport = 7001;
        p.rtpaudioport = 7002;
        p.rtcpaudioport = 7003;
        PutText(p.starttime, r.begintime);
        PutText(p.endtime, r.endtime);
        // Starting ten minutes in, and not at the recording's own start, makes a play time that
        // got lost on the way show up as a wrong position.
        PutText(p.playtime, kPlayFrom);
        TRecPlayInfo info{};
        int error = kUntouched;
        // The return value is the play id, with 0 for a failure, unlike the controls, whose
        // success is 1.
        const int id = start(&handle, &p, 0, &info, 0, 1, &error);
        EXPECT_NE(id, 0) << error;
        EXPECT_EQ(info.playid, static_cast<uint32_t>(id));
        return static_cast<uint32_t>(id);
    }

    TRecPlayStateInfo State(uint32_t id) {
        TRecPlayStateInfo s;
        // Filling the record with '#' exposes a field that the export leaves unwritten; zeroed
        // memory would pass for an empty text or a zero timestamp.
        std::memset(&s, '#', sizeof(s));
        int32_t len = kUntouched;
        int error = kUntouched;
        EXPECT_EQ(stateOf(&handle, id, &s, &len, &error), 1) << error;
        // The reported length must be the same 46 for a playing, a paused and a stopped playback,
        // since all of them are read through this helper.
        EXPECT_EQ(len, 46);
        return s;
    }

    // Stop, pause and resume share one function type, so the compiler would not notice two of them
    // looked up under each other's name; only the states expected in the tests tell them apart.
    StartFn start = nullptr;
    CtrlFn stop = nullptr;
    CtrlFn pause = nullptr;
    CtrlFn resume = nullptr;
    MoveFn move = nullptr;
    RateFn rate = nullptr;
    StateFn stateOf = nullptr;
    SpeedFn speed = nullptr;
};

}  // namespace

TEST_F(E2ePlayback, ControlsChangeThePlaybacksState) {
    const uint32_t id = StartFirst();
    const std::string section = "recplay/" + std::to_string(id);
    EXPECT_EQ(camera->Model().Value(section, "desip"), "127.0.0.1");
    TRecPlayStateInfo s = State(id);
    EXPECT_EQ(TextOf(s.state), "playing");
    EXPECT_EQ(TextOf(s.time), kPlayFrom);
    // The timestamp counts seconds from the recording's start at midnight: 10 * 60 = 600. The
    // unary plus hands the macro a copy of the value and not a reference to the record's member.
    EXPECT_EQ(+s.timestamp, 600u);

    int error = kUntouched;
    // The steps build on each other, so their order matters: the rate set in one step must outlive
    // the move and the stop after it, and the time changes only with the move, as the simulated
    // position does not run on with the clock.
    const struct {
        const char* name;
        std::function<int()> control;
        const char* state;
        const char* time;
        const char* rate;  // as the camera keeps it
    } steps[] = {
        {"pause", [&] { return pause(&handle, id, &error); }, "pause", kPlayFrom, "rate1"},
        {"resume", [&] { return resume(&handle, id, &error); }, "playing", kPlayFrom, "rate1"},
        {"eight times", [&] { return rate(&handle, id, VYK_RECPLAY_RATE8, &error); }, "playing",
         kPlayFrom, "rate8"},
        {"move", [&] { return move(&handle, id, kMovedTo, 0, &error); }, "playing", kMovedTo,
         "rate8"},
        {"quarter speed", [&] { return rate(&handle, id, VYK_RECPLAY_RATE1_4, &error); }, "playing",
         kMovedTo, "rate1_4"},
        {"stop", [&] { return stop(&handle, id, &error); }, "stop", kMovedTo, "rate1_4"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // A failed control ends the test, because the later rows expect the state this one leaves
        // behind.
        ASSERT_EQ(step.control(), 1) << error;
        EXPECT_EQ(error, kUntouched);
        s = State(id);
        EXPECT_EQ(TextOf(s.state), step.state);
        EXPECT_EQ(TextOf(s.time), step.time);
        // The rate is read from the camera's own model, under the section named after the play id.
        EXPECT_EQ(camera->Model().Value(section, "rate"), step.rate);
    }
    // The stopped playback still answers a state request and keeps its last position, although it
    // refuses the resume that follows.
    EXPECT_EQ(+State(id).timestamp, 45u * 60 + 30);

    // A stopped playback takes no more controls.
    EXPECT_EQ(resume(&handle, id, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kNoSuchPlayStatus));
}

TEST_F(E2ePlayback, RefusedControlsLeaveThePlaybackAsItWas) {
    const uint32_t id = StartFirst();
    int error = kUntouched;
    // One second past the recording's end at 08:00:00 is the nearest time that must be refused.
    EXPECT_EQ(move(&handle, id, "2026-12-01T08:00:01", 0, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kOutsideSpanStatus));
    // Only one playback has been started so far, so the next number cannot belong to another one.
    EXPECT_EQ(pause(&handle, id + 1, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kNoSuchPlayStatus));
    const TRecPlayStateInfo s = State(id);
    EXPECT_EQ(TextOf(s.state), "playing");
    EXPECT_EQ(TextOf(s.time), kPlayFrom);

    // Two playbacks at once get play ids of their own.
    const uint32_t second = StartFirst();
    EXPECT_NE(second, id);
    error = kUntouched;
    ASSERT_EQ(pause(&handle, second, &error), 1);
    EXPECT_EQ(TextOf(State(id).state), "playing");
    EXPECT_EQ(TextOf(State(second).state), "pause");
}

TEST_F(E2ePlayback, TheDownloadSpeedReachesTheCamera) {
    int error = kUntouched;
    ASSERT_EQ(speed(&handle, &error), 1);
    // The export takes no speed argument; what is pinned down is the value the camera holds after
    // two calls in a row.
    ASSERT_EQ(speed(&handle, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(camera->Model().Value("playback", "downloadspeed"), "2");
}

TEST_F(E2ePlayback, HostileRepliesGiveAnErrorOrABoundedRecord) {
    const uint32_t id = StartFirst();
    ExpectHostileRepliesBounded({
        {"//zuvapi//rec//1//recplaystate", "recplaystateinfo", sizeof(TRecPlayStateInfo),
         [&](void* r, int* e) {
             int32_t len = 0;
             return stateOf(&handle, id, static_cast<TRecPlayStateInfo*>(r), &len, e);
         }},
    });

    // The start's answer: a play id the camera did not give is refused by its stream request.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int error;  // kUntouched: a success (the play id, or 0 without one)
    } cases[] = {
        {"error status", {.errorStatus = 11}, 11},
        {"no answer element", {.omitElement = "recplayinfo"}, int(devsim::kNoSuchPlayStatus)},
        {"long texts", {.longTexts = 120}, kUntouched},
        {"texts beyond any buffer", {.longTexts = 50000}, kUntouched},
        {"words for numbers", {.numberText = "many"}, int(devsim::kNoSuchPlayStatus)},
        {"numbers beyond 32 bits",
         {.numberText = "99999999999999999999"},
         int(devsim::kNoSuchPlayStatus)},
        {"a truncated body", {.truncated = true}, VYK_ERR_SEND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults("//zuvapi//rec//1//recstartplay", c.faults);
        const devsim::CameraRecording r = devsim::CameraRecordings(camera->Model()).at(1);
        TRecPlayParam p{};
        p.id = r.id;
        PutText(p.starttime, r.begintime);
        PutText(p.endtime, r.endtime);
        // The buffer is exactly as large as the record, so a single byte written past its end
        // damages a guard. The texts of 50000 characters put this to the test.
        GuardedBytes info(sizeof(TRecPlayInfo));
        int error = kUntouched;
        const int result =
            start(&handle, &p, 0, static_cast<TRecPlayInfo*>(info.get()), 0, 0, &error);
        EXPECT_TRUE(info.GuardsKept());
        EXPECT_EQ(error, c.error);
        // For the rows without an error the result may be a play id or 0, so only the failing rows
        // pin it down.
        if (c.error != kUntouched) {
            EXPECT_EQ(result, 0);
        }
    }
    camera->Model().ClearFaults();
}
