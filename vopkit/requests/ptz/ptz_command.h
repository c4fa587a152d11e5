#pragma once
// The PTZ command: one document for every export that steers the PTZ. A command is the feature
// element "ptzparam" (plain form) under the login's document, holding "ptzevent" with the event
// text and then the values the event needs, posted to "//zuvapi//video//ptz" (the pattern
// recording events go to a path of their own). Which values follow which event is decided here
// once, by one function per export (Command_<export>), so that every export sends the same
// vocabulary; an export's build hook reads its record, asks for its command and writes it with
// WritePtzCommand.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/cgixml.h"
#include "core/frame.h"

inline constexpr char kPtzPath[] = "//zuvapi//video//ptz";
inline constexpr char kPtzFeature[] = "ptzparam";
// Where the pattern recording events ("syncscan_rec", "syncscan_stoprec") are posted.
inline constexpr char kPtzPatternRecordPath[] = "//zuvapi//video//ptz//patterns//stare";

// The bytes within which an event text without a field of its own (the text at the end of a
// record) must end, its terminator included: a longer text would not fit the request's buffer.
inline constexpr size_t kPtzTextLimit = 1024;

// One value after the event.
struct TPtzValue {
    enum class Form : uint8_t {
        kUnsigned,  // "%lu"
        kSigned,    // "%d"
        kText,      // the text as it is (the printer escapes markup characters)
        kScaled,    // "%d" with the attribute "mutiple" ("%d")
    };
    const char* name;
    Form form;
    int64_t number = 0;  // kUnsigned: 0 to 2^32 - 1; kSigned, kScaled: a 32-bit value
    std::string_view text{};
    int32_t mutiple = 0;
};

// The event and its values in the order they are sent. Texts are referred to: they must stay
// alive until the document is printed (the caller's record during its export's call).
class PtzCommand {
public:
    explicit PtzCommand(std::string_view event) : m_event(event) {}

    PtzCommand& Unsigned(const char* name, uint32_t value);
    PtzCommand& Signed(const char* name, int32_t value);
    PtzCommand& Text(const char* name, std::string_view text);
    PtzCommand& Scaled(const char* name, int32_t value, int32_t mutiple);

    std::string_view event() const { return m_event; }
    const std::vector<TPtzValue>& values() const { return m_values; }

private:
    std::string_view m_event;
    std::vector<TPtzValue> m_values;
};

// Writes "ptzevent" and the values under the feature element. False when it is null.
bool WritePtzCommand(cgixml::XmlDocument& doc, cgixml::XmlNode* ptzparam, const PtzCommand& cmd);

// The event text at the end of a record: up to its terminator, which must come within
// kPtzTextLimit bytes (nothing otherwise).
std::optional<std::string_view> PtzTailText(const char* text);

// A PTZ command's row: POST of "ptzparam" to kPtzPath, class-3 slots, the login's text looked
// up first, the length send; the build hook writes the command. A family changes the slot class
// or the path hook where its command needs another.
constexpr TFrameRow PtzCommandRow(const char* trace, FrameBuildFn build) {
    return {.traceName = trace,
            .method = "POST",
            .path = kPtzPath,
            .slotClass = 3,
            .send = FrameSend::kLength,
            .lookup = FrameLookup::kLoginFirst,
            .body = FrameBody::kFeature,
            .feature = kPtzFeature,
            .request = nullptr,
            .replyRoot = nullptr,
            .reply = nullptr,
            .build = build,
            .parse = nullptr,
            .needsRecord = true};
}

// ---------------------------------------------------------------------------------------------
// The vocabulary: the command each export sends.

// The eight move events (pan and tilt speeds) and the six zoom and focus events (one speed).
bool IsPtzMoveEvent(std::string_view event);
bool IsPtzLensEvent(std::string_view event);

// A move event: "panspeed", "tilspeed"; a zoom or focus event: "ispspeed"; any other: nothing.
PtzCommand Command_PtzMove(std::string_view event, uint16_t speed, uint16_t tiltSpeed);
// "mode".
PtzCommand Command_PtzScan(std::string_view event, std::string_view mode);
// "zoomwidth", "zoomheight", "x", "y".
PtzCommand Command_PtzZoneZoom(std::string_view event, uint32_t zoomwidth, uint32_t zoomheight,
                               uint32_t x, uint32_t y);
// "x", "y", each 0 to 255.
PtzCommand Command_PtzGotoPoint(std::string_view event, uint8_t x, uint8_t y);
// "wiper_set" with "mode" "open" or "close".
PtzCommand Command_SetPtzWiper(bool open);
// The event alone.
PtzCommand Command_SetPtzRefactory(std::string_view event);
// "preset", and "name" only for "preset_set".
PtzCommand Command_SetPtzPreset(std::string_view event, uint16_t preset, std::string_view name);
// "manuallimitswitch_set": "mode" "open" when keylimit is 1, else "close"; "scanlimitswitch_set"
// the same by scanlimit; any other event: nothing.
PtzCommand Command_SetPtzLimit(std::string_view event, uint8_t keylimit, uint8_t scanlimit);
// "cruisepath".
PtzCommand Command_SetPtzPathCruiseEvent(std::string_view event, uint16_t cruisepath);
// "panposion_set": "x"; "tiltposion_set": "y"; "ptposion_set": "x", "y"; each with "mutiple";
// any other event: nothing.
PtzCommand Command_SetPtzCoorDinateEvt(std::string_view event, int32_t x, int32_t y,
                                       uint8_t mutiple);
// "ptz_set": "x", "y" (with "mutiple"), "zoomratio"; any other event: nothing.
PtzCommand Command_SetPtzCoorDinateEX(std::string_view event, int32_t x, int32_t y,
                                      int32_t zoomratio, uint8_t mutiple);
// "tessaly_set_ptzangle": "x", "y" (with "mutiple"), "zoomratio"; any other event: nothing.
PtzCommand Command_SetTessalyPTZAngle(std::string_view event, int32_t x, int32_t y,
                                      int32_t zoomratio, uint8_t mutiple);
// "tessaly_set_ptmove": "x", "y" (with "mutiple"), "zoomratio", "panspeed", "tilspeed"; any
// other event: nothing.
PtzCommand Command_SetTessalyPTMove(std::string_view event, int32_t x, int32_t y, uint8_t mutiple,
                                    int32_t zoomratio, uint16_t panspeed, uint16_t tilspeed);
// "zoomratio".
PtzCommand Command_SetPtzRatio(std::string_view event, int32_t zoomratio);
// The five pattern events with "scanpath"; nothing for any other event (no request is sent).
std::optional<PtzCommand> Command_SetPtzPatternEvt(std::string_view event, uint8_t scanpath);
// Where a pattern event is posted: kPtzPatternRecordPath for the two recording events, else
// kPtzPath.
const char* PtzPatternPath(std::string_view event);
