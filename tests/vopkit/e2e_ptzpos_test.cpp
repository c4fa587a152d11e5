// The position, zoom, deviation check, forwarding and pattern exports through the loaded library:
// commands move the PTZ of the simulated camera they are sent to and the gets read the new state
// back, a second camera keeping its own; every get under hostile replies returns an error code
// or fills its record without touching a byte beyond it.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devsim/ptz_model.h"
#include "e2e_camera_fixture.h"
#include "e2e_second_camera.h"
#include "vopkit/vykptz.h"
#include "vopkit/vykptzpos.h"

using e2etest::kUntouched;
using e2etest::PutText;

namespace {

// Each helper looks up an export by name with Sym, casts it to its signature and calls it on the
// handle it is given, so one test can drive two cameras and compare them. The set helpers fill a
// record and send it. ReadBack and PatternsOf gather the answers into plain structs, and ExpectAt
// checks a whole position at once.
class E2ePtzPos : public e2etest::E2eSecondCamera<e2etest::E2eCamera> {
protected:
    // Each call expected to succeed.
    void Ok(int result, int error) {
        // The exports report success as 1 and failure as 0, so a plain truth test would be looser
        // than this.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
    }

    // The scale of x and y is given by mutiple: 1 means whole degrees and 10 means tenths. A pan
    // of 35 sent with 1 is therefore the same place as 350 sent with 10. The event text chooses
    // which axes the command uses.
    void SetPosition(int* h, const char* event, int32_t x, int32_t y, uint8_t mutiple) {
        TPtzCoordinateInfo p{};
        p.x = x;
        p.y = y;
        p.mutiple = mutiple;
        PutText(p.ptzevent, event);
        int error = kUntouched;
        Ok(Sym<int (*)(int*, const TPtzCoordinateInfo*, int, int*)>("VYK_SetPtzCoorDinateEvt")(
               h, &p, sizeof p, &error),
           error);
    }
    // Two exports share this record and signature, so the name is a parameter. Here mutiple is
    // fixed at 1, which makes x and y whole degrees: 90 is read back as 900.
    void SetPositionZoom(int* h, const char* exportName, const char* event, int32_t x, int32_t y,
                         int32_t zoom) {
        TPtzCoordinateExParam p{};
        p.x = x;
        p.y = y;
        p.zoomratio = zoom;
        p.mutiple = 1;
        PutText(p.ptzevent, event);
        int error = kUntouched;
        Ok(Sym<int (*)(int*, const TPtzCoordinateExParam*, int, int*)>(exportName)(h, &p, sizeof p,
                                                                                   &error),
           error);
    }
    // With mutiple at 10 the position is in tenths and is read back unchanged. The speeds are not
    // part of what ReadBack returns, so a test has to look for them in the camera's model.
    void PtMove(int* h, int32_t x, int32_t y, int32_t zoom, uint16_t pan, uint16_t tilt) {
        TTessalyPtMoveParam p{};
        p.x = x;
        p.y = y;
        p.mutiple = 10;
        p.zoomratio = zoom;
        p.panspeed = pan;
        p.tilspeed = tilt;
        PutText(p.ptzevent, "tessaly_set_ptmove");
        int error = kUntouched;
        Ok(Sym<int (*)(int*, const TTessalyPtMoveParam*, int, int*)>("VYK_SetTessalyPTMove")(
               h, &p, sizeof p, &error),
           error);
    }
    // Only the zoom is sent, so the pan and tilt must survive this call.
    void SetRatio(int* h, int32_t zoom) {
        TPtzZoomRatioInfo p{};
        p.zoomratio = zoom;
        PutText(p.ptzevent, "zoomratio_set");
        int error = kUntouched;
        Ok(Sym<int (*)(int*, const TPtzZoomRatioInfo*, int, int*)>("VYK_SetPtzRatio")(
               h, &p, sizeof p, &error),
           error);
    }
    // In the simulated camera the speed acts as the size of the step: "moveright" with speed 30
    // takes a pan of 100 to 130. A vertical move takes its step from tilt instead.
    void Move(int* h, const char* event, uint16_t speed, uint16_t tilt) {
        TPtzMoveParam p{};
        PutText(p.ptzevent, event);
        p.speed = speed;
        p.tiltSpeed = tilt;
        int error = kUntouched;
        Ok(Sym<int (*)(int*, const TPtzMoveParam*, int, int*)>("VYK_PtzMove")(h, &p, sizeof p,
                                                                              &error),
           error);
    }
    // Unlike the other set helpers this one returns the raw result and leaves the error to the
    // caller, because one test expects a refusal.
    int PatternEvt(int* h, const char* event, uint8_t scanpath, int* error) {
        TPtzPatternEvtParam p{};
        p.scanpath = scanpath;
        PutText(p.ptzevent, event);
        return Sym<int (*)(int*, const TPtzPatternEvtParam*, int, int*)>("VYK_SetPtzPatternEvt")(
            h, &p, sizeof p, error);
    }

    // Where the camera of the handle points, as read back: x, y, mutiple, zoom and the angles.
    struct Read {
        // Tenths of a degree, with x from 0 to 3599 and y from -900 to 900, as the caps text
        // states.
        int32_t x, y;
        uint8_t mutiple;
        int32_t zoom, zoomMin, zoomMax;
        int32_t hAngle, vAngle;
    };
    // Three separate gets make up one reading: the coordinate with its caps text, the zoom ratio
    // with its limits, and the view angles. Nothing may move the camera in between, or the parts
    // would describe different positions.
    Read ReadBack(int* h) {
        int error = kUntouched;
        TPtzCoordinateInfo coord{};
        // The call passes no size for this buffer, as capsLen goes in as 0, so it has to be as
        // large as the header's constant.
        char caps[VYK_PTZ_COORD_CAPS_BYTES];
        int capsLen = 0;
        Ok(Sym<int (*)(int*, TPtzCoordinateInfo*, int, char*, int*, int*)>("VYK_GetPtzCoorDinate")(
               h, &coord, sizeof coord, caps, &capsLen, &error),
           error);
        EXPECT_EQ(std::string(caps),
                  "<x min=\"0\" max=\"3599\" mutiple=\"10\" ><y min=\"-900\" max=\"900\" "
                  "mutiple=\"10\" >");
        // The length reported does not count the terminating null.
        EXPECT_EQ(capsLen, static_cast<int>(std::strlen(caps)));
        TPtzZoomRatioInfo ratio{};
        Ok(Sym<int (*)(int*, TPtzZoomRatioInfo*, int, int*)>("VYK_GetPtzRatio")(
               h, &ratio, sizeof ratio, &error),
           error);
        TPtzZoomAngleInfo angle{};
        Ok(Sym<int (*)(int*, TPtzZoomAngleInfo*, int, int*)>("VYK_GetPtzHVangle")(
               h, &angle, sizeof angle, &error),
           error);
        // The values are matched to the members of Read by position, so reordering that struct
        // means reordering this list too.
        return {coord.x,         coord.y,         coord.mutiple, ratio.zoomratio,
                ratio.zoomAttr1, ratio.zoomAttr2, angle.x,       angle.y};
    }
    void ExpectAt(int* h, int32_t x, int32_t y, int32_t zoom) {
        const Read r = ReadBack(h);
        EXPECT_EQ(r.x, x);
        EXPECT_EQ(r.y, y);
        // The scale read back is 10 even after a command that was sent in whole degrees.
        EXPECT_EQ(r.mutiple, 10);
        EXPECT_EQ(r.zoom, zoom);
        EXPECT_EQ(r.zoomMin, 1);
        EXPECT_EQ(r.zoomMax, devsim::kPtzLensMax);
        // The view narrows as the zoom grows, by integer division: zoom 20 gives 300 and 170, and
        // zoom 3 gives 2000 and 1133 with the remainder dropped.
        EXPECT_EQ(r.hAngle, 6000 / zoom);
        EXPECT_EQ(r.vAngle, 3400 / zoom);
    }

    struct Patterns {
        std::string state;
        uint16_t scanindex;
        std::vector<uint8_t> flags;
        int count;
    };
    Patterns PatternsOf(int* h) {
        TPtzPatternsInfo info{};
        // Starts at -1 so that a count the export never wrote cannot pass for a real one.
        int count = -1;
        int error = kUntouched;
        Ok(Sym<int (*)(int*, TPtzPatternsInfo*, int*, int*)>("VYK_GetPtzPatternsInfo")(
               h, &info, &count, &error),
           error);
        return {e2etest::TextOf(info.state), info.scanindex,
                std::vector<uint8_t>(info.pattern, info.pattern + VYK_PTZ_PATTERNS), count};
    }
};

}  // namespace

TEST_F(E2ePtzPos, CommandsMoveThePtzAndTheGetsReadItBack) {
    ExpectAt(&handle, 0, 0, 1);
    ExpectAt(&otherHandle, 0, 0, 1);
    // Pan alone, in whole degrees: -10 degrees wraps to 350.
    SetPosition(&handle, "panposion_set", -10, 99, 1);
    // The value 99 goes to the axis that the event leaves out. If it were applied, the zero
    // expected for that axis below would fail.
    SetPosition(&otherHandle, "tiltposion_set", 99, 25, 1);
    // -10 degrees is -100 tenths, and adding the full turn of 3600 gives 3500.
    ExpectAt(&handle, 3500, 0, 1);
    ExpectAt(&otherHandle, 0, 250, 1);
    // Both axes, in tenths.
    SetPosition(&handle, "ptposion_set", 455, -305, 10);
    ExpectAt(&handle, 455, -305, 1);
    // Position with zoom, from both exports.
    SetPositionZoom(&handle, "VYK_SetPtzCoorDinateEX", "ptz_set", 90, 45, 20);
    SetPositionZoom(&otherHandle, "VYK_SetTessalyPTZAngle", "tessaly_set_ptzangle", 180, -45, 4);
    ExpectAt(&handle, 900, 450, 20);
    ExpectAt(&otherHandle, 1800, -450, 4);
    // With speeds; then the ratio alone.
    PtMove(&handle, 100, 200, 3, 20, 30);
    // The speeds are read from the model, since ReadBack has no field for them.
    EXPECT_EQ(devsim::PtzOf(camera->Model()).panSpeed, 20u);
    EXPECT_EQ(devsim::PtzOf(camera->Model()).tiltSpeed, 30u);
    ExpectAt(&handle, 100, 200, 3);
    SetRatio(&handle, 50);
    ExpectAt(&handle, 100, 200, 50);
    // The move and zoom commands move what the gets read.
    Move(&handle, "moveright", 30, 0);
    Move(&handle, "moveup", 0, 15);
    Move(&handle, "zoomwide", 10, 0);
    // From 100, 200 and zoom 50: 100 + 30, 200 + 15 and 50 - 10.
    ExpectAt(&handle, 130, 215, 40);
    // The second camera still has the position from its own last command, although the first has
    // had five more since.
    ExpectAt(&otherHandle, 1800, -450, 4);
}

TEST_F(E2ePtzPos, PatternsAreRecordedPlayedAndDeletedOnTheirCamera) {
    int error = kUntouched;
    // Scan paths count from 1, so paths 1 and 3 set the flags at index 0 and 2. Path 2 is skipped
    // to show that the flags follow the path and not the number of recordings.
    for (const uint8_t path : {1, 3}) {
        Ok(PatternEvt(&handle, "syncscan_rec", path, &error), error);
        // The state is read between start and stop because "record" is only reported while a
        // recording runs.
        EXPECT_EQ(PatternsOf(&handle).state, "record");
        Ok(PatternEvt(&handle, "syncscan_stoprec", path, &error), error);
    }
    Ok(PatternEvt(&handle, "syncscan_preview", 3, &error), error);
    Patterns p = PatternsOf(&handle);
    EXPECT_EQ(p.state, "preview");
    EXPECT_EQ(p.scanindex, 3);
    EXPECT_EQ(p.flags, (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(p.count, VYK_PTZ_PATTERNS);

    Ok(PatternEvt(&handle, "syncscan_stoppreview", 3, &error), error);
    // Deleting path 1 clears the flag at index 0 and must leave the one of path 3.
    Ok(PatternEvt(&handle, "syncscan_delete", 1, &error), error);
    p = PatternsOf(&handle);
    EXPECT_EQ(p.state, "idle");
    EXPECT_EQ(p.scanindex, 0);
    EXPECT_EQ(p.flags, (std::vector<uint8_t>{0, 0, 1, 0}));

    EXPECT_EQ(PatternsOf(&otherHandle).flags, (std::vector<uint8_t>{0, 0, 0, 0}));
    // A scan path beyond the patterns a camera keeps is refused before anything is sent.
    camera->ClearJournal();
    // The first number past the valid range. The journal was emptied just before, so one entry in
    // it would mean that a request went out.
    EXPECT_EQ(PatternEvt(&handle, "syncscan_rec", VYK_PTZ_PATTERNS + 1, &error), 0);
    EXPECT_EQ(error, 8);
    EXPECT_TRUE(camera->Journal().empty());
}

TEST_F(E2ePtzPos, TheDeviationCheckAndTheForwardingTargetReachTheirCamera) {
    // The whole state is read, changed and written back, so the fields this test does not care
    // about keep their values.
    devsim::PtzState found = devsim::PtzOf(camera->Model());
    found.deviationH = -3;
    found.deviationV = 4;
    devsim::SetPtz(camera->Model(), found);
    const auto check = Sym<int (*)(int*, int*)>("VYK_PtzDeviationCheck");
    const auto result = Sym<int (*)(int*, TPtzDevCheckInfo*, int, int*)>("VYK_GetPtzDevCheckRlt");
    int error = kUntouched;
    TPtzDevCheckInfo info{};
    Ok(result(&handle, &info, sizeof info, &error), error);
    // The model already holds the deviations, yet they stay hidden until a check has run. The
    // unary plus turns the field into an int, so a failure prints a number.
    EXPECT_EQ(+info.finish, 0);
    EXPECT_EQ(+info.hvalue, 0);
    Ok(check(&handle, &error), error);
    Ok(result(&handle, &info, sizeof info, &error), error);
    EXPECT_STREQ(info.mac, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(+info.hvalue, -3);
    EXPECT_EQ(+info.vvalue, 4);
    EXPECT_EQ(+info.finish, 1);
    // The record is reused with finish still at 1, so reading 0 proves that this call wrote it.
    Ok(result(&otherHandle, &info, sizeof info, &error), error);
    EXPECT_EQ(+info.finish, 0);

    TPtzTransHttpInfo target{};
    PutText(target.ip, "127.0.0.9");
    target.port = 8081;
    // The ampersand and angle brackets have meaning in XML, and they must reach the camera as the
    // same characters.
    PutText(target.url, "/relay?x=1&y=<2>");
    const auto setTarget =
        Sym<int (*)(int*, const TPtzTransHttpInfo*, int, int*)>("VYK_SetPtzWSInfo");
    Ok(setTarget(&otherHandle, &target, sizeof target, &error), error);
    const devsim::PtzState s = devsim::PtzOf(other->Model());
    EXPECT_EQ(s.forwardIp, "127.0.0.9");
    EXPECT_EQ(s.forwardPort, 8081u);
    EXPECT_EQ(s.forwardUrl, "/relay?x=1&y=<2>");
    EXPECT_EQ(devsim::PtzOf(camera->Model()).forwardIp, "");
}

TEST_F(E2ePtzPos, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // Each entry gives the request path, the reply's root element, the number of bytes the call
    // may write, and the call itself.
    ExpectHostileRepliesBounded({
        {"/zuvapi/video/ptz/coordinate", "ptzcoordinateinfo",
         sizeof(TPtzCoordinateInfo) + VYK_PTZ_COORD_CAPS_BYTES + sizeof(int),
         [&](void* buffer, int* error) {
             // The record, then the caps buffer, then its length, all guarded.
             auto* bytes = static_cast<char*>(buffer);
             char* caps = bytes + sizeof(TPtzCoordinateInfo);
             int length = 0;
             const int r =
                 Sym<int (*)(int*, void*, int, char*, int*, int*)>("VYK_GetPtzCoorDinate")(
                     &handle, bytes, sizeof(TPtzCoordinateInfo), caps, &length, error);
             // The length lives in a local during the call and is then copied into the last bytes
             // of the guarded area, so the area covers all three outputs.
             std::memcpy(caps + VYK_PTZ_COORD_CAPS_BYTES, &length, sizeof length);
             // Strictly less, which leaves room for the terminating null.
             EXPECT_LT(length, VYK_PTZ_COORD_CAPS_BYTES);
             return r;
         }},
        {"/zuvapi/video/ptz/zoomratio", "ptzzoomratioinfo", 13,
         [&](void* b, int* e) {
             return Sym<int (*)(int*, void*, int, int*)>("VYK_GetPtzRatio")(&handle, b, 13, e);
         }},
        {"/zuvapi/video/ptz/zoomangle", "ptzzoomangle", sizeof(TPtzZoomAngleInfo),
         [&](void* b, int* e) {
             // The record length is passed as 0 here, while the area allowed for writing is the
             // full record.
             return Sym<int (*)(int*, void*, int, int*)>("VYK_GetPtzHVangle")(&handle, b, 0, e);
         }},
        {"/zuvapi/video/getcheckresult", "getcheckinfo", sizeof(TPtzDevCheckInfo),
         [&](void* b, int* e) {
             return Sym<int (*)(int*, void*, int, int*)>("VYK_GetPtzDevCheckRlt")(
                 &handle, b, sizeof(TPtzDevCheckInfo), e);
         }},
        {"/zuvapi/video/ptz/patterns/info", "patternsinfo", sizeof(TPtzPatternsInfo) + sizeof(int),
         [&](void* b, int* e) {
             auto* bytes = static_cast<char*>(b);
             int count = -1;
             const int r = Sym<int (*)(int*, void*, int*, int*)>("VYK_GetPtzPatternsInfo")(
                 &handle, bytes, &count, e);
             // However many patterns a reply claims, the count handed back may not exceed the
             // array in the record.
             EXPECT_LE(count, VYK_PTZ_PATTERNS);
             std::memcpy(bytes + sizeof(TPtzPatternsInfo), &count, sizeof count);
             return r;
         }},
    });
}
