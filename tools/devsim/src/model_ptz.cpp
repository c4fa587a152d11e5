// The camera model's family: the PTZ commands. A command is "ptzparam" holding "ptzevent" and
// the values of its event, exactly those and in order; it moves the PTZ state of kPtzChannel
// (devsim/ptz_model.h). The camera's own events, beside the fixed ones:
//   "movestop"                          ends a move
//   "scan_start", "scan_stop"           a scan with "mode" (hscan, vscan, framescan, randscan,
//                                       fullviewscan)
//   "zonezoom_in", "zonezoom_out"       zoom one step in or out on the zone
//   "gotopoint"                         turn toward a point of the picture (128 is its middle)
//   "ptz_refactory"                     the PTZ back to its defaults
//   "preset_call", "preset_del"         go to or delete a preset ("preset")
//   "pathcruise_start", "pathcruise_stop"  a path cruise ("cruisepath")
//   "zoomratio_set"                     the zoom ("zoomratio")
// A command whose children do not suit its event is malformed; an event the camera does not know,
// or a preset or cruise it does not hold, is refused with kPtzRefusedStatus.
#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/ptz_model.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

// Both addresses end in Command and take the same "ptzparam" body. They differ in the PtzWhere
// passed along, which decides which events each one accepts.
constexpr char kPtzPath[] = "//zuvapi//video//ptz";
constexpr char kPtzPatternRecordPath[] = "//zuvapi//video//ptz//patterns//stare";

// Built from pointer and size, since rapidxml can be told not to end its strings with a zero. The
// view points into the parsed request and must not outlive it.
std::string_view NameOf(const ModelXml* node) {
    return {node->name(), node->name_size()};
}
std::string_view ValueOf(const ModelXml* node) {
    return {node->value(), node->value_size()};
}

// A number as the command sends it: an optional minus sign and decimal digits.
bool Decimal(std::string_view text, int64_t* out) {
    // The whole text must be used up: "-5" gives -5, while "12a" stops before the end and fails,
    // as does a number too large for int64_t. The empty check stands before front(), which needs
    // at least one character.
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, ec] = std::from_chars(first, last, *out);
    return !text.empty() && text.front() != '+' && ec == std::errc() && end == last;
}

// The values of a command after its event.
struct PtzArgs {
    // The name and text are views into the request's XML. A handler that keeps one in the state
    // copies it into a std::string first, as PresetSet does with the name.
    struct Value {
        std::string_view name;
        std::string_view text;
        int64_t number = 0;
        bool isNumber = false;
        int64_t mutiple = 0;  // the "mutiple" attribute, 0 when there is none
    };
    std::vector<Value> values;

    // Looks a value up by name. For an absent one it returns a shared empty Value, static so that
    // the reference stays valid after the return; its number is 0 and its text empty. A handler to
    // which absent and 0 differ has to ask Has.
    const Value& Of(std::string_view name) const {
        for (const Value& v : values) {
            if (v.name == name) {
                return v;
            }
        }
        static const Value none{};
        return none;
    }
    // A value that was read carries its element's name, so an empty name marks the shared "none"
    // value.
    bool Has(std::string_view name) const { return !Of(name).name.empty(); }
    int64_t Number(std::string_view name) const { return Of(name).number; }
    std::string_view Text(std::string_view name) const { return Of(name).text; }
    // A coordinate in tenths of a degree (ReadArgs made sure its multiplier is not 0).
    int64_t Position(std::string_view name) const {
        // With "mutiple" equal to kPtzMutiple the number passes unchanged; with twice that, 901
        // becomes 450, cut toward zero. Multiplying before dividing keeps the fraction as long as
        // possible. Call it just for a value that is present in a scaled row: the empty value has
        // a multiplier of 0, which would divide by zero.
        const Value& v = Of(name);
        return v.number * kPtzMutiple / v.mutiple;
    }
};

// What a command does to the state: 1, kMalformedStatus or kPtzRefusedStatus.
using PtzApply = uint32_t (*)(PtzState& s, std::string_view event, const PtzArgs& args);

// Where an event is posted.
enum class PtzWhere : uint8_t { kCommand, kPatternRecord };

// One event: the children it must have, the function that carries it out and the address it
// belongs to. ReadArgs checks a command against the row before apply runs, so the apply functions
// rely on their values being there and being of the right kind.
struct PtzEventRow {
    const char* event;
    std::span<const char* const> children;  // exactly these, in this order
    PtzApply apply;
    bool scaled = false;  // "x" and "y" carry "mutiple" (not 0)
    PtzWhere where = PtzWhere::kCommand;
};

// ---------------------------------------------------------------------------------------------
// Children of the events

constexpr const char* kSpeeds[] = {"panspeed", "tilspeed"};
// These names serve twice: ReadArgs compares the request with them, and the apply functions ask
// for their values by the same spelling. A name changed in one place reads as 0 or empty in the
// other.
constexpr const char* kLensSpeed[] = {"ispspeed"};
constexpr const char* kMode[] = {"mode"};
constexpr const char* kZone[] = {"zoomwidth", "zoomheight", "x", "y"};
// Shared by "gotopoint", where x and y are plain numbers, and "ptposion_set", whose row is scaled
// and needs a multiplier on both.
constexpr const char* kPoint[] = {"x", "y"};
constexpr const char* kPresetName[] = {"preset", "name"};
constexpr const char* kPreset[] = {"preset"};
constexpr const char* kCruise[] = {"cruisepath"};
constexpr const char* kPan[] = {"x"};
constexpr const char* kTilt[] = {"y"};
constexpr const char* kPtz[] = {"x", "y", "zoomratio"};
constexpr const char* kPtMove[] = {"x", "y", "zoomratio", "panspeed", "tilspeed"};
constexpr const char* kRatio[] = {"zoomratio"};
constexpr const char* kScanPath[] = {"scanpath"};

// Writes *open even when the mode is neither word. The callers then return kMalformedStatus, and
// Command drops the changed copy of the state.
bool OpenClose(std::string_view mode, bool* open) {
    *open = mode == "open";
    return mode == "open" || mode == "close";
}

// ---------------------------------------------------------------------------------------------
// Moves and the lens

uint32_t Move(PtzState& s, std::string_view event, const PtzArgs& args) {
    // Signs of a move: pan is positive to the right and tilt is positive upward.
    struct Direction {
        std::string_view event;
        int pan;
        int tilt;
    };
    constexpr Direction kDirections[] = {
        {"moveup", 0, 1},       {"movedown", 0, -1},       {"moveleft", -1, 0},
        {"moveright", 1, 0},    {"move_rightup", 1, 1},    {"move_rightdown", 1, -1},
        {"move_leftup", -1, 1}, {"move_leftdown", -1, -1},
    };
    // The speeds go into the state first, because the step below is taken from there.
    s.panSpeed = static_cast<uint32_t>(args.Number("panspeed"));
    s.tiltSpeed = static_cast<uint32_t>(args.Number("tilspeed"));
    for (const Direction& d : kDirections) {
        if (d.event == event) {
            // One command moves by one step of the given speeds: "move_rightdown" with panspeed 3
            // and tilspeed 2 calls MovePtz with 3 and -2. Without the widening to int64_t, -1
            // times an unsigned speed would wrap to a huge positive number.
            MovePtz(s, d.pan * int64_t{s.panSpeed}, d.tilt * int64_t{s.tiltSpeed});
        }
    }
    // The event's own name becomes the motion. MoveStop recognises it by its leading "move", so a
    // new direction needs that prefix too.
    s.motion = std::string(event);
    return 1;
}

uint32_t MoveStop(PtzState& s, std::string_view, const PtzArgs&) {
    // A scan, cruise or lens motion does not start with "move" and goes on; the command is still
    // answered with 1.
    if (s.motion.rfind("move", 0) == 0) {
        s.motion.clear();
    }
    return 1;
}

uint32_t Lens(PtzState& s, std::string_view event, const PtzArgs& args) {
    s.lensSpeed = static_cast<uint32_t>(args.Number("ispspeed"));
    // Widened to a signed type because the step is negated below; negating the unsigned speed
    // would wrap.
    const int64_t step = s.lensSpeed;
    if (event == "zoomtele" || event == "zoomwide") {
        s.zoom = LensStep(s.zoom + (event == "zoomtele" ? step : -step), 1);
        s.motion = std::string(event);
    } else if (event == "focusnear" || event == "focusfar") {
        s.focus = LensStep(s.focus + (event == "focusfar" ? step : -step), 0);
        s.motion = std::string(event);
    } else if (s.motion.starts_with(event.substr(0, 4))) {  // "zoomstop", "focusstop"
        // The first four letters of the event, "zoom" or "focu", say which motion it may end.
        // "zoomstop" ends "zoomtele" and "zoomwide" but leaves "focusnear" running.
        s.motion.clear();
    }
    return 1;
}

uint32_t Scan(PtzState& s, std::string_view event, const PtzArgs& args) {
    constexpr std::string_view kModes[] = {"hscan", "vscan", "framescan", "randscan",
                                           "fullviewscan"};
    const std::string_view mode = args.Text("mode");
    // The mode is checked for a stop as well. It need not be the mode that is running: any known
    // one ends the scan.
    if (std::find(std::begin(kModes), std::end(kModes), mode) == std::end(kModes)) {
        return kPtzRefusedStatus;
    }
    if (event == "scan_start") {
        s.scanMode = std::string(mode);
        // The motion is the plain word "scan", not the event name, and the stop branch tests for
        // exactly that. The mode is kept apart in scanMode, which stays as it was after a stop.
        s.motion = "scan";
    } else if (s.motion == "scan") {
        s.motion.clear();
    }
    return 1;
}

uint32_t ZoneZoom(PtzState& s, std::string_view event, const PtzArgs& args) {
    // The zone is recorded as sent, but its size does not affect the zoom, which moves by 1 for
    // each command.
    s.zoneWidth = static_cast<uint32_t>(args.Number("zoomwidth"));
    s.zoneHeight = static_cast<uint32_t>(args.Number("zoomheight"));
    s.zoneX = static_cast<uint32_t>(args.Number("x"));
    s.zoneY = static_cast<uint32_t>(args.Number("y"));
    s.zoom = LensStep(s.zoom + (event == "zonezoom_in" ? 1 : -1), 1);
    return 1;
}

uint32_t GotoPoint(PtzState& s, std::string_view, const PtzArgs& args) {
    const int64_t x = args.Number("x");
    const int64_t y = args.Number("y");
    // Just the upper bound needs a test here, since ReadArgs has already refused negative values
    // for this row.
    if (x > 255 || y > 255) {
        return kMalformedStatus;  // one byte each
    }
    s.pointX = static_cast<uint32_t>(x);
    s.pointY = static_cast<uint32_t>(y);
    // The offset from the middle is the step. The picture's y grows downward while tilt grows
    // upward, hence the swapped subtraction: x 200 and y 28 give a pan of 72 and a tilt of 100,
    // right and up.
    MovePtz(s, x - 128, 128 - y);
    return 1;
}

uint32_t Wiper(PtzState& s, std::string_view, const PtzArgs& args) {
    return OpenClose(args.Text("mode"), &s.wiper) ? 1 : kMalformedStatus;
}

uint32_t Refactory(PtzState& s, std::string_view, const PtzArgs&) {
    // Replaces the whole state, so presets, cruises and patterns go back to their defaults along
    // with the position. Command records the event and counts it afterwards, on the fresh state.
    s = PtzState{};
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Presets, limits, cruises

uint32_t PresetSet(PtzState& s, std::string_view, const PtzArgs& args) {
    // Preset 0 is refused. Setting a number that is already held overwrites its name and position.
    const auto n = static_cast<uint32_t>(args.Number("preset"));
    if (n == 0) {
        return kPtzRefusedStatus;
    }
    // The braces fill the preset's fields in their declared order, so this line depends on that
    // order. Pan, tilt and zoom are kept; the focus is not.
    s.presets[n] = {std::string(args.Text("name")), s.pan, s.tilt, s.zoom};
    return 1;
}

// Serves "preset_call" and "preset_del", which both need a preset that exists. Deleting leaves the
// cruises as they are, so a cruise may still name a preset that is gone; Cruise allows for that.
uint32_t PresetCall(PtzState& s, std::string_view event, const PtzArgs& args) {
    const auto it = s.presets.find(static_cast<uint32_t>(args.Number("preset")));
    if (it == s.presets.end()) {
        return kPtzRefusedStatus;
    }
    if (event == "preset_del") {
        s.presets.erase(it);
        return 1;
    }
    PlacePtz(s, it->second.pan, it->second.tilt);
    s.zoom = it->second.zoom;
    // The jump to the preset ends the motion that was under way.
    s.motion.clear();
    return 1;
}

uint32_t Limit(PtzState& s, std::string_view event, const PtzArgs& args) {
    // Two switches share this code; the event picks which of them the mode is written to.
    bool* which = event == "manuallimitswitch_set" ? &s.keyLimit : &s.scanLimit;
    return OpenClose(args.Text("mode"), which) ? 1 : kMalformedStatus;
}

uint32_t Cruise(PtzState& s, std::string_view event, const PtzArgs& args) {
    const auto n = static_cast<uint32_t>(args.Number("cruisepath"));
    if (event == "pathcruise_stop") {
        // Stopping a cruise other than the running one changes nothing and is still answered with
        // 1.
        if (s.cruising == n) {
            s.cruising = 0;
            s.motion.clear();
        }
        return 1;
    }
    const auto it = s.cruises.find(n);
    // A cruise without points is refused like an unknown one. This also guards the call of front()
    // below, which needs at least one point.
    if (it == s.cruises.end() || it->second.empty()) {
        return kPtzRefusedStatus;
    }
    s.cruising = n;
    s.motion = "pathcruise";
    // The cruise starts at its first point.
    if (const auto preset = s.presets.find(it->second.front().preset); preset != s.presets.end()) {
        // If the first point's preset has been deleted, the camera stays where it is, yet the
        // cruise counts as started.
        PlacePtz(s, preset->second.pan, preset->second.tilt);
        s.zoom = preset->second.zoom;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Coordinates, zoom ratio, patterns

uint32_t Coordinates(PtzState& s, std::string_view event, const PtzArgs& args) {
    // Seven events share this function, so it goes by which values are there rather than by name.
    // "panposion_set" brings x alone, "zoomratio_set" neither x nor y.
    const bool pan = args.Has("x");
    const bool tilt = args.Has("y");
    // An axis that was not sent keeps its present value, which is already in the state's unit and
    // is not scaled again. The conditions also keep Position from being called on an absent value,
    // where it would divide by zero.
    PlacePtz(s, pan ? args.Position("x") : s.pan, tilt ? args.Position("y") : s.tilt);
    if (event == "tessaly_set_ptmove") {
        s.panSpeed = static_cast<uint32_t>(args.Number("panspeed"));
        s.tiltSpeed = static_cast<uint32_t>(args.Number("tilspeed"));
    }
    if (args.Has("zoomratio")) {
        s.zoom = LensStep(args.Number("zoomratio"), 1);
    }
    return 1;
}

uint32_t Pattern(PtzState& s, std::string_view event, const PtzArgs& args) {
    const auto n = static_cast<uint32_t>(args.Number("scanpath"));
    if (event == "syncscan_rec") {
        // Starting a recording replaces the number of one already running; there is no separate
        // refusal for that.
        s.recording = n;
    } else if (event == "syncscan_stoprec") {
        // A recording is ended by its own number. Just then is the pattern marked as held, which
        // is what "syncscan_preview" asks for; no path is stored.
        if (s.recording != n) {
            return kPtzRefusedStatus;
        }
        s.recording = 0;
        s.patterns[n] = true;
    } else if (event == "syncscan_delete") {
        // Erasing a number that is not held does nothing, so deleting twice is answered with 1
        // both times.
        s.patterns.erase(n);
    } else if (event == "syncscan_preview") {
        if (!s.patterns.contains(n)) {
            return kPtzRefusedStatus;
        }
        s.previewing = n;
        s.motion = "syncscan";
    } else if (s.previewing == n) {  // "syncscan_stoppreview"
        s.previewing = 0;
        s.motion.clear();
    }
    return 1;
}

// The whole command set. Command takes the first row whose event matches, so names must stay
// unique. Rows that leave out the last two fields are unscaled and posted to the ordinary command
// address; a new event with coordinates in x and y needs the scaled flag, or its multiplier
// attribute makes it malformed.
constexpr PtzEventRow kEvents[] = {
    {"moveup", kSpeeds, Move},
    {"movedown", kSpeeds, Move},
    {"moveleft", kSpeeds, Move},
    {"moveright", kSpeeds, Move},
    {"move_rightup", kSpeeds, Move},
    {"move_rightdown", kSpeeds, Move},
    {"move_leftup", kSpeeds, Move},
    {"move_leftdown", kSpeeds, Move},
    {"movestop", {}, MoveStop},
    {"zoomtele", kLensSpeed, Lens},
    {"zoomwide", kLensSpeed, Lens},
    {"zoomstop", kLensSpeed, Lens},
    {"focusnear", kLensSpeed, Lens},
    {"focusfar", kLensSpeed, Lens},
    {"focusstop", kLensSpeed, Lens},
    {"scan_start", kMode, Scan},
    {"scan_stop", kMode, Scan},
    {"zonezoom_in", kZone, ZoneZoom},
    {"zonezoom_out", kZone, ZoneZoom},
    {"gotopoint", kPoint, GotoPoint},
    {"wiper_set", kMode, Wiper},
    {"ptz_refactory", {}, Refactory},
    {"preset_set", kPresetName, PresetSet},
    {"preset_call", kPreset, PresetCall},
    {"preset_del", kPreset, PresetCall},
    {"manuallimitswitch_set", kMode, Limit},
    {"scanlimitswitch_set", kMode, Limit},
    {"pathcruise_start", kCruise, Cruise},
    {"pathcruise_stop", kCruise, Cruise},
    {"panposion_set", kPan, Coordinates, true},
    {"tiltposion_set", kTilt, Coordinates, true},
    {"ptposion_set", kPoint, Coordinates, true},
    {"ptz_set", kPtz, Coordinates, true},
    {"tessaly_set_ptzangle", kPtz, Coordinates, true},
    {"tessaly_set_ptmove", kPtMove, Coordinates, true},
    {"zoomratio_set", kRatio, Coordinates},
    {"syncscan_rec", kScanPath, Pattern, false, PtzWhere::kPatternRecord},
    {"syncscan_stoprec", kScanPath, Pattern, false, PtzWhere::kPatternRecord},
    {"syncscan_delete", kScanPath, Pattern},
    {"syncscan_preview", kScanPath, Pattern},
    {"syncscan_stoppreview", kScanPath, Pattern},
};

// Reads the values after the event as the row wants them; false: they do not suit it.
bool ReadArgs(const PtzEventRow& row, const ModelXml* first, PtzArgs* args) {
    // Counts the children matched so far. Text and comments between the elements are skipped and
    // do not count.
    size_t i = 0;
    for (const ModelXml* c = first; c != nullptr; c = c->next_sibling()) {
        if (c->type() != rapidxml::node_element) {
            continue;
        }
        // The size test comes first, so an extra child is refused before the list is read past its
        // end. The index moves on in the same step, which is what enforces the order.
        if (i == row.children.size() || NameOf(c) != row.children[i++]) {
            return false;
        }
        PtzArgs::Value v{NameOf(c), ValueOf(c)};
        v.isNumber = Decimal(v.text, &v.number);
        const bool scaled = row.scaled && (v.name == "x" || v.name == "y");
        // An unscaled child may have no attribute at all; a scaled one must have "mutiple" and
        // nothing else.
        const rapidxml::xml_attribute<>* attr = c->first_attribute();
        if (scaled) {
            // A multiplier of 0 or less is refused here, and Position relies on that when it
            // divides.
            if (attr == nullptr || std::string_view(attr->name(), attr->name_size()) != "mutiple" ||
                attr->next_attribute() != nullptr ||
                !Decimal({attr->value(), attr->value_size()}, &v.mutiple) || v.mutiple <= 0) {
                return false;
            }
        } else if (attr != nullptr) {
            return false;
        }
        const bool text = v.name == "mode" || v.name == "name";
        // A minus sign is allowed for scaled coordinates and for "zoomratio"; elsewhere it is
        // malformed. So x with a multiplier may be -455, while a panspeed of -1 is refused. That
        // lets the other handlers cast their numbers to unsigned without testing the sign.
        if (!text && (!v.isNumber || (!scaled && v.name != "zoomratio" && v.number < 0))) {
            return false;
        }
        args->values.push_back(v);
    }
    // Catches a command that ended early: "moveup" with "panspeed" alone has matched 1 of 2
    // children.
    return i == row.children.size();
}

ModelAnswer Command(ModelSections& sections, const ModelRequest& request, PtzWhere where) {
    // The event has to be the first element of the body; text or comments before it are passed
    // over.
    const ModelXml* event = request.feature->first_node();
    while (event != nullptr && event->type() != rapidxml::node_element) {
        event = event->next_sibling();
    }
    if (event == nullptr || NameOf(event) != "ptzevent") {
        return Status(kMalformedStatus);
    }
    const std::string_view name = ValueOf(event);
    for (const PtzEventRow& row : kEvents) {
        if (row.event != name) {
            continue;
        }
        PtzArgs args;
        // A known event posted to the wrong address is malformed, while an unknown name falls out
        // of the loop and is refused. So "syncscan_rec" on the ordinary address gets
        // kMalformedStatus.
        if (row.where != where || !ReadArgs(row, event->next_sibling(), &args)) {
            return Status(kMalformedStatus);
        }
        // The handler works on a local copy, which is stored back on status 1 alone. That is why
        // handlers may change fields before they find a reason to refuse.
        PtzState state = LoadPtz(sections, kPtzChannel);
        const uint32_t status = row.apply(state, name, args);
        if (status == 1) {
            // Set after apply, because "ptz_refactory" replaces the whole state and would wipe an
            // earlier entry.
            state.lastEvent = std::string(name);
            ++state.commands;
            StorePtz(sections, kPtzChannel, state);
        }
        return Status(status);
    }
    return Status(kPtzRefusedStatus);
}

// Handlers in the path table take no address, so each address has its own thin function to pass
// the right PtzWhere.
ModelAnswer PtzCommand(ModelSections& sections, const ModelRequest& request) {
    return Command(sections, request, PtzWhere::kCommand);
}

ModelAnswer PtzPatternRecord(ModelSections& sections, const ModelRequest& request) {
    return Command(sections, request, PtzWhere::kPatternRecord);
}

constexpr ModelPath kPaths[] = {
    CustomPath("POST", kPtzPath, ModelBody::kFeature, "ptzparam", PtzCommand),
    CustomPath("POST", kPtzPatternRecordPath, ModelBody::kFeature, "ptzparam", PtzPatternRecord),
};

}  // namespace

// The section list is empty: this family declares none of its own and reaches its state through
// LoadPtz and StorePtz.
const ModelFamily& ModelFamily_Ptz() {
    static const ModelFamily family{{}, kPaths};
    return family;
}

}  // namespace devsim
