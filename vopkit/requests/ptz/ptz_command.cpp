// The PTZ command document and the vocabulary of events the exports send.
#include "requests/ptz/ptz_command.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

using namespace cgixml;

namespace {

// The comparison is exact in length and case: "moveup" matches, "MoveUp" and "moveup " do not.
bool OneOf(std::string_view event, std::initializer_list<std::string_view> events) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Both results are literals that live for the whole program, which matters because a command keeps
// only a view of its text.
std::string_view OpenClose(bool open) {
    return open ? "open" : "close";
}

// The event alone, or with "x" and "y" (scaled by mutiple) and "zoomratio" when it is the one
// event that carries them.
PtzCommand PositionZoom(std::string_view event, std::string_view carrier, int32_t x, int32_t y,
                        int32_t zoomratio, uint8_t mutiple) {
    PtzCommand cmd(event);
    // Any other event is still sent, just without values. With a matching event, x 100, y 200,
    // zoomratio 3 and mutiple 10 give x and y each marked with 10, then zoomratio 3.
    if (event == carrier) {
        cmd.Scaled("x", x, mutiple).Scaled("y", y, mutiple).Signed("zoomratio", zoomratio);
    }
    return cmd;
}

}  // namespace

// The name is kept as a pointer, so it must outlive the command; the callers here pass literals.
// The 64-bit number holds 4294967295 without turning negative. Returning the command allows
// chaining, and the call order becomes the order in the document.
PtzCommand& PtzCommand::Unsigned(const char* name, uint32_t value) {
    m_values.push_back({name, TPtzValue::Form::kUnsigned, value});
    return *this;
}

PtzCommand& PtzCommand::Signed(const char* name, int32_t value) {
    m_values.push_back({name, TPtzValue::Form::kSigned, value});
    return *this;
}

// The zero only fills the number's place in the aggregate; the writer doesn't look at it for a
// text.
PtzCommand& PtzCommand::Text(const char* name, std::string_view text) {
    m_values.push_back({name, TPtzValue::Form::kText, 0, text});
    return *this;
}

// The empty braces stand for the unused text, so that mutiple lands in the last member. Reordering
// TPtzValue would break these initialisers.
PtzCommand& PtzCommand::Scaled(const char* name, int32_t value, int32_t mutiple) {
    m_values.push_back({name, TPtzValue::Form::kScaled, value, {}, mutiple});
    return *this;
}

bool WritePtzCommand(XmlDocument& doc, XmlNode* ptzparam, const PtzCommand& cmd) {
    // Tested before the first node is added, so a false result leaves the document unchanged.
    if (ptzparam == nullptr) {
        return false;
    }
    AddNode_Text(cmd.event(), doc, ptzparam, "ptzevent");
    // Each form needs its own case here: a form without one would be skipped silently and the
    // function would still return true.
    for (const TPtzValue& v : cmd.values()) {
        switch (v.form) {
            case TPtzValue::Form::kUnsigned:
                // The cast loses nothing, because Unsigned put a 32-bit value into the wider
                // field.
                AddNode_U32(static_cast<uint32_t>(v.number), doc, ptzparam, v.name);
                break;
            case TPtzValue::Form::kSigned:
                AddNode_Int(static_cast<int32_t>(v.number), doc, ptzparam, v.name);
                break;
            case TPtzValue::Form::kText:
                AddNode_Text(v.text, doc, ptzparam, v.name);
                break;
            case TPtzValue::Form::kScaled:
                // The attribute goes on the node just created: x 1250 with mutiple 10 becomes an
                // "x" element with text 1250 and attribute value 10.
                AddAttr_Int(doc, AddNode_Int(static_cast<int32_t>(v.number), doc, ptzparam, v.name),
                            "mutiple", v.mutiple);
                break;
        }
    }
    return true;
}

std::optional<std::string_view> PtzTailText(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    // The scan stops after 1024 bytes even when no terminator turns up, so an endless text is not
    // followed further.
    const size_t length = ::strnlen(text, kPtzTextLimit);
    // Reaching the limit means no terminator was seen. A text of 1023 characters passes, one of
    // 1024 is refused, and an empty text is returned as an empty event.
    if (length == kPtzTextLimit) {
        return std::nullopt;
    }
    return std::string_view(text, length);
}

// The straight moves are spelled without an underscore and the diagonal ones with it; the spelling
// is sent as is, so it must not be evened out.
bool IsPtzMoveEvent(std::string_view event) {
    return OneOf(event, {"moveup", "movedown", "moveleft", "moveright", "move_rightup",
                         "move_rightdown", "move_leftup", "move_leftdown"});
}

// The two stop events belong to the list as well, so they also carry "ispspeed".
bool IsPtzLensEvent(std::string_view event) {
    return OneOf(event, {"zoomtele", "zoomwide", "zoomstop", "focusnear", "focusfar", "focusstop"});
}

PtzCommand Command_PtzMove(std::string_view event, uint16_t speed, uint16_t tiltSpeed) {
    PtzCommand cmd(event);
    // "moveup" with 40 and 30 sends panspeed 40 and tilspeed 30; "zoomtele" with 40 and 30 sends
    // only ispspeed 40. The two lists share no event, so the order of the tests doesn't matter.
    if (IsPtzMoveEvent(event)) {
        cmd.Unsigned("panspeed", speed).Unsigned("tilspeed", tiltSpeed);
    } else if (IsPtzLensEvent(event)) {
        cmd.Unsigned("ispspeed", speed);
    }
    return cmd;
}

PtzCommand Command_PtzScan(std::string_view event, std::string_view mode) {
    PtzCommand cmd(event);
    // The mode follows whatever event was given; neither text is checked against a vocabulary.
    cmd.Text("mode", mode);
    return cmd;
}

PtzCommand Command_PtzZoneZoom(std::string_view event, uint32_t zoomwidth, uint32_t zoomheight,
                               uint32_t x, uint32_t y) {
    PtzCommand cmd(event);
    cmd.Unsigned("zoomwidth", zoomwidth)
        .Unsigned("zoomheight", zoomheight)
        .Unsigned("x", x)
        .Unsigned("y", y);
    return cmd;
}

PtzCommand Command_PtzGotoPoint(std::string_view event, uint8_t x, uint8_t y) {
    PtzCommand cmd(event);
    cmd.Unsigned("x", x).Unsigned("y", y);
    return cmd;
}

PtzCommand Command_SetPtzWiper(bool open) {
    // The event is fixed here, so the caller controls only the mode.
    PtzCommand cmd("wiper_set");
    cmd.Text("mode", OpenClose(open));
    return cmd;
}

PtzCommand Command_SetPtzRefactory(std::string_view event) {
    return PtzCommand(event);
}

PtzCommand Command_SetPtzPreset(std::string_view event, uint16_t preset, std::string_view name) {
    PtzCommand cmd(event);
    cmd.Unsigned("preset", preset);
    // For other events the name is dropped without an error, while the preset number is still
    // sent.
    if (event == "preset_set") {
        cmd.Text("name", name);
    }
    return cmd;
}

PtzCommand Command_SetPtzLimit(std::string_view event, uint8_t keylimit, uint8_t scanlimit) {
    PtzCommand cmd(event);
    if (event == "manuallimitswitch_set") {
        // Only 1 means open: a keylimit of 2 sends "close", whereas the wiper export treats every
        // nonzero byte as open. Each event looks at its own argument and ignores the other.
        cmd.Text("mode", OpenClose(keylimit == 1));
    } else if (event == "scanlimitswitch_set") {
        cmd.Text("mode", OpenClose(scanlimit == 1));
    }
    return cmd;
}

PtzCommand Command_SetPtzPathCruiseEvent(std::string_view event, uint16_t cruisepath) {
    PtzCommand cmd(event);
    cmd.Unsigned("cruisepath", cruisepath);
    return cmd;
}

PtzCommand Command_SetPtzCoorDinateEvt(std::string_view event, int32_t x, int32_t y,
                                       uint8_t mutiple) {
    PtzCommand cmd(event);
    // Two separate tests rather than an else-if, because "ptposion_set" must pass both to send x
    // and then y. An event outside the three passes neither and goes out alone.
    if (event == "panposion_set" || event == "ptposion_set") {
        cmd.Scaled("x", x, mutiple);
    }
    if (event == "tiltposion_set" || event == "ptposion_set") {
        cmd.Scaled("y", y, mutiple);
    }
    return cmd;
}

PtzCommand Command_SetPtzCoorDinateEX(std::string_view event, int32_t x, int32_t y,
                                      int32_t zoomratio, uint8_t mutiple) {
    return PositionZoom(event, "ptz_set", x, y, zoomratio, mutiple);
}

PtzCommand Command_SetTessalyPTZAngle(std::string_view event, int32_t x, int32_t y,
                                      int32_t zoomratio, uint8_t mutiple) {
    return PositionZoom(event, "tessaly_set_ptzangle", x, y, zoomratio, mutiple);
}

PtzCommand Command_SetTessalyPTMove(std::string_view event, int32_t x, int32_t y, uint8_t mutiple,
                                    int32_t zoomratio, uint16_t panspeed, uint16_t tilspeed) {
    PtzCommand cmd(event);
    // Built here and not by PositionZoom, which has no place for the two speeds that follow
    // zoomratio.
    if (event == "tessaly_set_ptmove") {
        cmd.Scaled("x", x, mutiple)
            .Scaled("y", y, mutiple)
            .Signed("zoomratio", zoomratio)
            .Unsigned("panspeed", panspeed)
            .Unsigned("tilspeed", tilspeed);
    }
    return cmd;
}

PtzCommand Command_SetPtzRatio(std::string_view event, int32_t zoomratio) {
    PtzCommand cmd(event);
    // Added for every event, without the event test that the position commands make.
    cmd.Signed("zoomratio", zoomratio);
    return cmd;
}

std::optional<PtzCommand> Command_SetPtzPatternEvt(std::string_view event, uint8_t scanpath) {
    // Unlike the other commands, an unknown event yields no command at all instead of a bare
    // event. The range of scanpath is not checked here; PatternCommand does that before calling.
    if (!OneOf(event, {"syncscan_rec", "syncscan_stoprec", "syncscan_delete", "syncscan_preview",
                       "syncscan_stoppreview"})) {
        return std::nullopt;
    }
    PtzCommand cmd(event);
    cmd.Unsigned("scanpath", scanpath);
    return cmd;
}

const char* PtzPatternPath(std::string_view event) {
    // Both results are constants that the caller must not free. An unknown event also gets
    // kPtzPath, so this is no check of the event; PatternEvtPath calls PatternCommand first for
    // that reason.
    return OneOf(event, {"syncscan_rec", "syncscan_stoprec"}) ? kPtzPatternRecordPath : kPtzPath;
}
