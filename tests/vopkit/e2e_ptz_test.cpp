// The PTZ commands through the loaded library: each moves the PTZ of the simulated camera it is
// sent to and leaves a second camera's alone, and a command whose reply is hostile ends in an
// error code or succeeds on the reply's status alone.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/ptz_model.h"
#include "e2e_camera_fixture.h"
#include "e2e_second_camera.h"
#include "vopkit/vykptz.h"

using e2etest::kUntouched;
using e2etest::PutText;

namespace {

using MoveFn = int (*)(int*, const TPtzMoveParam*, int, int*);
using ScanFn = int (*)(int*, const TPtzScanParam*, int, int*);
using ZoneFn = int (*)(int*, const TPtzZoneZoomParam*, int, int*);
using PointFn = int (*)(int*, const TPtzGotoPointParam*, int, int*);
using WiperFn = int (*)(int*, const uint8_t*, int, int*);
using RefactoryFn = int (*)(int*, const char*, int, int*);

// The helpers start from a zeroed record, fill in what the caller gives and look the export up by
// name on each call. The handle is a parameter, so that one helper serves both cameras.
class E2ePtz : public e2etest::E2eSecondCamera<e2etest::E2eCamera> {
protected:
    // Panning, zooming and focusing take their step from speed, tilting takes it from tilt, and a
    // diagonal move uses both. The tests pass 99 as the one that must have no effect.
    int Move(int* h, const char* event, uint16_t speed, uint16_t tilt, int* error) {
        TPtzMoveParam p{};
        PutText(p.ptzevent, event);
        p.speed = speed;
        p.tiltSpeed = tilt;
        return Sym<MoveFn>("VYK_PtzMove")(h, &p, sizeof(p), error);
    }
    int Scan(int* h, const char* event, const char* mode, int* error) {
        TPtzScanParam p{};
        PutText(p.ptzevent, event);
        PutText(p.mode, mode);
        return Sym<ScanFn>("VYK_PtzScan")(h, &p, sizeof(p), error);
    }
    int Zone(int* h, const char* event, uint32_t w, uint32_t hgt, uint32_t x, uint32_t y,
             int* error) {
        TPtzZoneZoomParam p{};
        PutText(p.ptzevent, event);
        p.zoomwidth = w;
        p.zoomheight = hgt;
        p.x = x;
        p.y = y;
        return Sym<ZoneFn>("VYK_PtzZoneZoom")(h, &p, sizeof(p), error);
    }
    // The coordinates are single bytes with the centre at 128, so a point can ask for a turn to
    // either side.
    int Point(int* h, uint8_t x, uint8_t y, int* error) {
        TPtzGotoPointParam p{};
        PutText(p.ptzevent, "gotopoint");
        p.x = x;
        p.y = y;
        return Sym<PointFn>("VYK_PtzGotoPoint")(h, &p, sizeof(p), error);
    }
    int Wiper(int* h, uint8_t open, int* error) {
        // The wiper export takes a bare byte by address with its size of 1, where the other
        // commands take a record.
        return Sym<WiperFn>("VYK_SetPtzWiper")(h, &open, 1, error);
    }
    int Refactory(int* h, int* error) {
        // Here the command is a plain text, and the size passed is 0 and not the text's length.
        return Sym<RefactoryFn>("VYK_SetPtzRefactory")(h, "ptz_refactory", 0, error);
    }
};

// The fields the commands move.
struct Pose {
    // Pan wraps round at 3600, so a turn left from 0 gives a large number and not a negative one.
    int32_t pan, tilt, zoom, focus;
    std::string motion;
};

Pose PoseOf(const devsim::PtzState& s) {
    return {s.pan, s.tilt, s.zoom, s.focus, s.motion};
}

// The checks do not stop at the first mismatch, so one failure shows all the fields that went
// wrong together.
void ExpectPose(const devsim::PtzState& s, const Pose& want) {
    EXPECT_EQ(s.pan, want.pan);
    EXPECT_EQ(s.tilt, want.tilt);
    EXPECT_EQ(s.zoom, want.zoom);
    EXPECT_EQ(s.focus, want.focus);
    EXPECT_EQ(s.motion, want.motion);
}

}  // namespace

TEST_F(E2ePtz, CommandsMoveThePtzOfTheCameraTheyAreSentTo) {
    // Each step on the first camera, and the pose it leaves; the second camera meanwhile turns
    // the other way and zooms out, so that each keeps its own.
    struct Step {
        const char* name;
        std::function<int(int*, int*)> call;
        Pose want;
    };
    // The poses add up from the default of pan 0, tilt 0, zoom 1 and focus 500, so moving a row
    // changes the rows after it. Left and down by 40 and 5 from pan 30 and tilt 20 gives 30 - 40 =
    // -10, which wraps to 3590, and 20 - 5 = 15. Zooming out by 10 from 5 stops at the lower end,
    // 1.
    const std::vector<Step> steps = {
        {"right",
         [&](int* h, int* e) { return Move(h, "moveright", 30, 99, e); },
         {30, 0, 1, 500, "moveright"}},
        {"up",
         [&](int* h, int* e) { return Move(h, "moveup", 99, 20, e); },
         {30, 20, 1, 500, "moveup"}},
        {"left and down",
         [&](int* h, int* e) { return Move(h, "move_leftdown", 40, 5, e); },
         {3590, 15, 1, 500, "move_leftdown"}},
        {"stop",
         [&](int* h, int* e) { return Move(h, "movestop", 0, 0, e); },
         {3590, 15, 1, 500, ""}},
        {"tele",
         [&](int* h, int* e) { return Move(h, "zoomtele", 4, 0, e); },
         {3590, 15, 5, 500, "zoomtele"}},
        {"wide beyond the end",
         [&](int* h, int* e) { return Move(h, "zoomwide", 10, 0, e); },
         {3590, 15, 1, 500, "zoomwide"}},
        {"zoom stop",
         [&](int* h, int* e) { return Move(h, "zoomstop", 1, 0, e); },
         {3590, 15, 1, 500, ""}},
        {"focus far",
         [&](int* h, int* e) { return Move(h, "focusfar", 9, 0, e); },
         {3590, 15, 1, 509, "focusfar"}},
        {"point",
         [&](int* h, int* e) { return Point(h, 200, 28, e); },
         {62, 115, 1, 509, "focusfar"}},
        {"zone",
         [&](int* h, int* e) { return Zone(h, "zonezoom_in", 64, 48, 10, 20, e); },
         {62, 115, 2, 509, "focusfar"}},
        {"scan",
         [&](int* h, int* e) { return Scan(h, "scan_start", "vscan", e); },
         {62, 115, 2, 509, "scan"}},
    };
    int error = kUntouched;
    // Turning left by 7 from pan 0 wraps to 3600 - 7 = 3593. This is sent once, before the loop,
    // and must still hold after each step on the first camera.
    ASSERT_EQ(Move(&otherHandle, "moveleft", 7, 0, &error), 1);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.call(&handle, &error), 1) << error;
        // The point (200, 28) turns the PTZ by its distance from the centre 128: pan 3590 + 72 =
        // 3662 wraps to 62, and tilt 15 + 100 = 115, as a smaller y means higher up. Point and
        // zone leave the motion text of the focus step in place.
        ExpectPose(devsim::PtzOf(camera->Model()), s.want);
        ExpectPose(devsim::PtzOf(other->Model()), {3593, 0, 1, 500, "moveleft"});
    }
    const devsim::PtzState moved = devsim::PtzOf(camera->Model());
    EXPECT_EQ(moved.scanMode, "vscan");
    EXPECT_EQ(moved.zoneWidth, 64u);
    EXPECT_EQ(moved.zoneY, 20u);
    EXPECT_EQ(moved.pointX, 200u);
    // The count covers the first camera's steps alone; the second camera's turn must not appear in
    // it.
    EXPECT_EQ(moved.commands, steps.size());

    // The wiper on one camera, then everything back to its defaults there.
    ASSERT_EQ(Wiper(&handle, 2, &error), 1);
    EXPECT_TRUE(devsim::PtzOf(camera->Model()).wiper);
    EXPECT_FALSE(devsim::PtzOf(other->Model()).wiper);
    ASSERT_EQ(Refactory(&handle, &error), 1);
    ExpectPose(devsim::PtzOf(camera->Model()), PoseOf(devsim::PtzState{}));
    EXPECT_FALSE(devsim::PtzOf(camera->Model()).wiper);
    EXPECT_EQ(devsim::PtzOf(other->Model()).pan, 3593);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2ePtz, EventsTheCameraDoesNotKnowAreRefusedAndMoveNothing) {
    int error = kUntouched;
    EXPECT_EQ(Move(&handle, "spin", 1, 1, &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kPtzRefusedStatus));
    // Both refusals give the same status, so without this reset the second check could pass on the
    // first one's leftover.
    error = kUntouched;
    EXPECT_EQ(Scan(&handle, "scan_start", "spiral", &error), 0);
    EXPECT_EQ(error, static_cast<int>(devsim::kPtzRefusedStatus));
    // A refused command is not even counted, which shows that neither of them was carried out.
    EXPECT_EQ(devsim::PtzOf(camera->Model()).commands, 0u);
}

TEST_F(E2ePtz, HostileRepliesEndInAnErrorOrInTheStatusAlone) {
    const struct {
        const char* name;
        // Faults come at two levels: those of the camera as a whole and those of the PTZ path
        // alone. Each row uses one and leaves the other empty.
        devsim::CameraFaults camera;
        devsim::ModelFaults model;
        int error;  // 0: the call succeeds
    } faults[] = {
        {"error status", {.errorStatus = 11}, {}, 11},
        {"error status of the path", {}, {.errorStatus = 23}, 23},
        {"closed without a reply", {.closeEarly = true}, {}, 9},
        {"a reply beyond the buffer", {.oversizeBytes = 5000}, {}, 9},
        {"a truncated body", {}, {.truncated = true}, 0},
        {"long texts", {}, {.longTexts = 50000}, 0},
    };
    // The arguments are ones the camera accepts, so a failure can come only from the fault in
    // force.
    const std::vector<std::pair<const char*, std::function<int(int*)>>> calls = {
        {"move", [&](int* e) { return Move(&handle, "moveup", 1, 1, e); }},
        {"scan", [&](int* e) { return Scan(&handle, "scan_stop", "hscan", e); }},
        {"zone", [&](int* e) { return Zone(&handle, "zonezoom_out", 1, 1, 1, 1, e); }},
        {"point", [&](int* e) { return Point(&handle, 1, 1, e); }},
        {"wiper", [&](int* e) { return Wiper(&handle, 0, e); }},
        {"refactory", [&](int* e) { return Refactory(&handle, e); }},
    };
    for (const auto& f : faults) {
        // Both levels are set in each round, so the empty one also wipes out what the row before
        // had set there.
        camera->SetFaults(f.camera);
        camera->Model().SetFaults("/zuvapi/video/ptz", f.model);
        for (const auto& [name, call] : calls) {
            SCOPED_TRACE(std::string(f.name) + ": " + name);
            int error = kUntouched;
            // A truncated body or overlong texts must not fail a command: the body carries nothing
            // the caller gets back.
            EXPECT_EQ(call(&error), f.error == 0 ? 1 : 0);
            EXPECT_EQ(error, f.error == 0 ? kUntouched : f.error);
        }
    }
    camera->SetFaults({});
    camera->Model().ClearFaults();
}
