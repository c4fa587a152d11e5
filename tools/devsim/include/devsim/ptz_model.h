#pragma once
// The PTZ of a simulated camera: per channel where it points (pan and tilt), its zoom and
// focus, what it is doing, and what it keeps (presets, path cruises, limit switches, patterns,
// wiper). The state lives in the camera's configuration model, one section per channel
// ("ptz/<channel>"), so that it is reset with the model and guarded by its lock; LoadPtz and
// StorePtz turn the section into a PtzState and back. A family that needs more state adds fields
// to PtzState and names them once in VisitPtz.
//
// The PTZ commands (POST of "ptzparam" to "//zuvapi//video//ptz", src/model_ptz.cpp) move the
// channel kPtzChannel: the command paths carry no channel. Each command takes effect at once: a
// move or lens event moves one step of its speed and stays the running motion until a stop.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/camera_model.h"

namespace devsim {

// The channel the PTZ commands move.
inline constexpr int kPtzChannel = 1;

// Statuscode of a command whose event the camera does not know, or that it cannot carry out
// (a preset or cruise that does not exist).
inline constexpr uint32_t kPtzRefusedStatus = 43;

// Ranges: pan in tenths of a degree, wrapping within [0, kPtzPanRange); tilt in tenths of a
// degree within [kPtzTiltMin, kPtzTiltMax]; zoom and focus steps within [1, kPtzLensMax] and
// [0, kPtzLensMax].
inline constexpr int32_t kPtzPanRange = 3600;
inline constexpr int32_t kPtzTiltMin = -900;
inline constexpr int32_t kPtzTiltMax = 900;
inline constexpr int32_t kPtzLensMax = 999;
// Positions are kept in tenths of a degree: a coordinate sent with the multiplier m is
// value * kPtzMutiple / m.
inline constexpr int32_t kPtzMutiple = 10;

struct PtzPreset {
    std::string name;
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 1;
};

struct PtzCruisePoint {
    uint32_t preset = 0;
    uint32_t staytime = 0;
};

// One slot of the weekly time tasks.
struct PtzTaskSlot {
    bool enable = false;
    std::string starttime;
    std::string endtime;
    std::string mode;
    uint32_t value = 0;  // the preset, path cruise or scan its mode names
};

struct PtzState {
    int32_t pan = 0;
    int32_t tilt = 0;
    int32_t zoom = 1;
    int32_t focus = 500;
    // The running motion: the event that started it ("moveup", "zoomtele", "scan",
    // "pathcruise", "syncscan"), empty when the PTZ stands still.
    std::string motion;
    uint32_t panSpeed = 0;
    uint32_t tiltSpeed = 0;
    uint32_t lensSpeed = 0;
    std::string scanMode;  // the mode of the last scan started
    bool wiper = false;
    // The last zone zoomed to and point gone to, as the commands sent them.
    uint32_t zoneWidth = 0;
    uint32_t zoneHeight = 0;
    uint32_t zoneX = 0;
    uint32_t zoneY = 0;
    uint32_t pointX = 0;
    uint32_t pointY = 0;
    std::map<uint32_t, PtzPreset> presets;                    // by preset number
    std::map<uint32_t, std::vector<PtzCruisePoint>> cruises;  // by path number
    uint32_t cruising = 0;                                    // the path cruise running, 0: none
    bool keyLimit = false;
    bool scanLimit = false;
    std::map<uint32_t, bool> patterns;  // by scan path: recorded
    uint32_t recording = 0;             // the pattern being recorded, 0: none
    uint32_t previewing = 0;            // the pattern being played, 0: none
    std::string lastEvent;              // the event of the last command taken
    uint32_t commands = 0;              // commands taken
    // The time tasks: their switch, wait time and the slots of each day (1 to 7).
    bool taskEnable = false;
    uint32_t taskWaittime = 10;
    std::map<uint32_t, std::vector<PtzTaskSlot>> taskWeeks;
    // The deviation check (src/model_ptz_coord.cpp): the deviation the camera finds, and whether
    // a check has run; the target of the PTZ's HTTP forwarding.
    int32_t deviationH = 0;
    int32_t deviationV = 0;
    bool deviationChecked = false;
    std::string forwardIp;
    uint32_t forwardPort = 0;
    std::string forwardUrl;
};

// Names every field of the state for the visitor: v(name, field) for a number, truth value or
// text; v.Map(name, map, each) for a map of records, each(v, record) naming the record's fields;
// v.List(name, vector, each) the same for a list. Load and store are this one list.
template <typename V>
void VisitPtz(V& v, PtzState& s) {
    v("pan", s.pan);
    v("tilt", s.tilt);
    v("zoom", s.zoom);
    v("focus", s.focus);
    v("motion", s.motion);
    v("panspeed", s.panSpeed);
    v("tiltspeed", s.tiltSpeed);
    v("lensspeed", s.lensSpeed);
    v("scanmode", s.scanMode);
    v("wiper", s.wiper);
    v("zone/width", s.zoneWidth);
    v("zone/height", s.zoneHeight);
    v("zone/x", s.zoneX);
    v("zone/y", s.zoneY);
    v("point/x", s.pointX);
    v("point/y", s.pointY);
    v.Map("preset", s.presets, [](auto& pv, PtzPreset& p) {
        pv("name", p.name);
        pv("pan", p.pan);
        pv("tilt", p.tilt);
        pv("zoom", p.zoom);
    });
    v.Map("cruise", s.cruises, [](auto& cv, std::vector<PtzCruisePoint>& points) {
        cv.List("point", points, [](auto& pv, PtzCruisePoint& p) {
            pv("preset", p.preset);
            pv("staytime", p.staytime);
        });
    });
    v("cruising", s.cruising);
    v("keylimit", s.keyLimit);
    v("scanlimit", s.scanLimit);
    v.Map("pattern", s.patterns, [](auto& pv, bool& recorded) { pv("recorded", recorded); });
    v("recording", s.recording);
    v("previewing", s.previewing);
    v("lastevent", s.lastEvent);
    v("commands", s.commands);
    v("task/enable", s.taskEnable);
    v("task/waittime", s.taskWaittime);
    v.Map("taskweek", s.taskWeeks, [](auto& wv, std::vector<PtzTaskSlot>& slots) {
        wv.List("slot", slots, [](auto& tv, PtzTaskSlot& t) {
            tv("enable", t.enable);
            tv("starttime", t.starttime);
            tv("endtime", t.endtime);
            tv("mode", t.mode);
            tv("value", t.value);
        });
    });
    v("deviation/h", s.deviationH);
    v("deviation/v", s.deviationV);
    v("deviation/checked", s.deviationChecked);
    v("forward/ip", s.forwardIp);
    v("forward/port", s.forwardPort);
    v("forward/url", s.forwardUrl);
}

// The section of a channel's PTZ.
std::string PtzSection(int channel);

// The channel's state from the model's sections (the defaults when it has none yet), and back.
PtzState LoadPtz(const ModelSections& sections, int channel);
void StorePtz(ModelSections& sections, int channel, const PtzState& state);

// The same on a whole camera model, for tests and the camera's owner.
PtzState PtzOf(const CameraModel& model, int channel = kPtzChannel);
void SetPtz(CameraModel& model, const PtzState& state, int channel = kPtzChannel);

// Moves the position by the steps: pan wraps, tilt stops at its ends.
void MovePtz(PtzState& s, int64_t panSteps, int64_t tiltSteps);
// Sets the position, the same way.
void PlacePtz(PtzState& s, int64_t pan, int64_t tilt);
// A zoom or focus value held within its range.
int32_t LensStep(int64_t value, int32_t lowest);

}  // namespace devsim
