// The video-analysis event exports: each is a row of the per-call frame. Gets send no body and
// read the event element; sets post the login document with the event element.
#include <cstddef>

#include "core/frame.h"
#include "requests/events/event_lists.h"
#include "requests/events/event_rect.h"
#include "requests/events/event_tables.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykevent.h"

namespace {

using eventrect::RectCall;
using eventrect::RectEvent;
using namespace eventtables;

// The sets post with a length send.
constexpr TFrameRow EventSet(const char* trace, const char* path, const char* feature,
                             const cgixml::XmlRecord* request) {
    // With request null the row has no table, and the body's content has to come from a build hook
    // added with WithBuild.
    return LengthSetRow(trace, path, 2, feature, request);
}

// Takes the row by value and returns the changed copy, so a helper such as GetRow can make the
// base row and the result is still a compile-time constant. WithBuild and WithPath work the same
// way and can be nested around one another.
constexpr TFrameRow WithParse(TFrameRow row, FrameParseFn parse) {
    row.parse = parse;
    return row;
}

constexpr TFrameRow WithBuild(TFrameRow row, FrameBuildFn build) {
    row.build = build;
    return row;
}

constexpr TFrameRow WithPath(TFrameRow row, FramePathFn makePath) {
    row.makePath = makePath;
    return row;
}

// ---------------------------------------------------------------------------------------------
// Motion detection and shield alarm. The rows carry no tables: the hooks read and write through
// the RectCall.

constexpr RectEvent kDetect{&DetectTables::kRead, &DetectTables::kWrite, &DetectTables::kLinkage};
// The two events share the same hook templates; only this set of tables, given as the template
// argument, tells them apart. A hook built with the other event's constant would still compile but
// use the wrong tables.
constexpr RectEvent kShield{&ShieldTables::kRead, &ShieldTables::kWrite, &ShieldTables::kLinkage};

// The null table goes together with the hook: ParseHook takes over the reading because it has to
// reach the area array and the capability text as well as the record, and a single record table
// describes only the record.
constexpr TFrameRow kGetDetect =
    WithParse(GetRow("Get Detect", "//zuvapi//event//detect//1", 1, "detectinfo", nullptr),
              eventrect::ParseHook<kDetect>);
constexpr TFrameRow kSetDetect =
    WithBuild(EventSet("Set Detect", "//zuvapi//event/detect//1", "detectinfo", nullptr),
              eventrect::BuildHook<kDetect>);
constexpr TFrameRow kGetShield = WithParse(
    GetRow("Get ShieldAlarm", "//zuvapi//event//shieldalarm//1", 2, "shieldalarminfo", nullptr),
    eventrect::ParseHook<kShield>);
constexpr TFrameRow kSetShield = WithBuild(
    EventSet("Set ShieldAlarm", "//zuvapi//event//shieldalarm//1", "shieldalarminfo", nullptr),
    eventrect::BuildHook<kShield>);

// Shared by both rectangle gets. It packs the caller's separate outputs into one RectCall, because
// the frame hands its hooks a single record pointer.
int GetRect(const TFrameRow& row, int* handle, void* info, TDetectArea* areas, int areaCount,
            char* capText, int* capTextLength, int* error) {
    if (info == nullptr) {
        // A null info has to be passed on as a null record, so that the frame does not build the
        // request. Wrapped in a RectCall it would look like a valid record, since the address of
        // the call is never null. The cast gives the null a pointer type, which a bare nullptr
        // lacks.
        return RunFrameExport(row, handle, static_cast<void*>(nullptr), error);
    }
    // RectCall has separate writable and read-only members for the record and the areas. A get
    // fills the writable ones and leaves the read-only ones null. The call lives on this stack
    // frame, so nothing may keep its address after RunFrameExport returns.
    RectCall call{info, nullptr, areas, nullptr, areaCount, capText, capTextLength};
    return RunFrameExport(row, handle, &call, error);
}

// The mirror of GetRect: only the read-only members are filled, and there is no capability text. A
// null info is not turned into a null record here; it reaches the build hook inside the call.
int SetRect(const TFrameRow& row, int* handle, const void* info, const TDetectArea* areas,
            int areaCount, int* error) {
    const RectCall call{nullptr, info, nullptr, areas, areaCount, nullptr, nullptr};
    return RunFrameExport(row, handle, static_cast<const void*>(&call), error);
}

// ---------------------------------------------------------------------------------------------
// List events. The gets read into a large slot: four items with their point lists and five a1
// targets each do not fit a middle slot's 4096 bytes.

constexpr char kAreaEnterSet[] = "//zuvapi//event//1//areadetectenter";
// The entry event uses the plain areadetect path, while enter and exit add a suffix to it. These
// paths are named arrays because IndexedSet takes them as template arguments, which a string
// literal cannot be. The gets use the same arrays, whatever the names say.
constexpr char kAreaEntrySet[] = "//zuvapi//event//1//areadetect";
constexpr char kAreaExitSet[] = "//zuvapi//event//1//areadetectout";
constexpr char kObjectLeftSet[] = "//zuvapi//event//1//thingsevt//leaveover";
constexpr char kObjectRemovalSet[] = "//zuvapi//event//1//thingsevt//take";
constexpr char kPersonSet[] = "//zuvapi//event//1//personevt//aggregate";

// One hook serves all three area gets because they fill the same record type. It runs in addition
// to the record table, not instead of it as in the rectangle rows. The offsets are template
// arguments, so the hook needs no state of its own.
constexpr FrameParseFn kAreaGate =
    eventlists::GateHook<TAreaDetectInfo, offsetof(TAreaDetectInfo, thresholdAttr1),
                         offsetof(TAreaDetectInfo, thresholdAttr2)>;
// The attribute pair differs from the area gate: here it is the second and third threshold
// attributes, not the first and second.
constexpr FrameParseFn kThingsGate =
    eventlists::GateHook<TThingsEvtInfo, offsetof(TThingsEvtInfo, thresholdAttr2),
                         offsetof(TThingsEvtInfo, thresholdAttr3)>;

// kPath is used twice, as the row's path and inside the path hook, so the two cannot drift apart.
// T must be the record type the export passes in, because the row itself does not carry that type
// and the compiler cannot check the match.
template <typename T, const char* kPath>
constexpr TFrameRow IndexedSet(const char* trace, const char* feature,
                               const cgixml::XmlRecord& record) {
    return WithPath(EventSet(trace, kPath, feature, &record), eventlists::PathHook<T, kPath>);
}

// The warning line needs neither a gate on the get nor a path hook on the set; one table describes
// the record in both directions.
constexpr TFrameRow kGetWarningLine = GetRow("Get WarningLine", "//zuvapi//event//1//warningline",
                                             1, "warninglineinfo", &WarningTables::kRecord);
constexpr TFrameRow kSetWarningLine = EventSet("Set WarningLine", "//zuvapi//event//1//warningline",
                                               "warninglineinfo", &WarningTables::kRecord);
// Only the sets have a path hook. Each area get asks on the fixed path.
constexpr TFrameRow kGetAreaEnter = WithParse(
    GetRow("Get AreaDetectEnter", kAreaEnterSet, 1, "areadetectinfo", &AreaTables::kRecord),
    kAreaGate);
// The enter, entry and exit rows share one table and one feature element and differ only in path
// and trace text, so a change to AreaTables::kRecord affects all six rows.
constexpr TFrameRow kSetAreaEnter = IndexedSet<TAreaDetectInfo, kAreaEnterSet>(
    "Set AreaDetectEnter", "areadetectinfo", AreaTables::kRecord);
constexpr TFrameRow kGetAreaEntry = WithParse(
    GetRow("Get AreaDetectEntry", kAreaEntrySet, 1, "areadetectinfo", &AreaTables::kRecord),
    kAreaGate);
constexpr TFrameRow kSetAreaEntry = IndexedSet<TAreaDetectInfo, kAreaEntrySet>(
    "Set AreaDetectEntry", "areadetectinfo", AreaTables::kRecord);
constexpr TFrameRow kGetAreaExit =
    WithParse(GetRow("Get AreaDetectExit", kAreaExitSet, 1, "areadetectinfo", &AreaTables::kRecord),
              kAreaGate);
constexpr TFrameRow kSetAreaExit = IndexedSet<TAreaDetectInfo, kAreaExitSet>(
    "Set AreaDetectExit", "areadetectinfo", AreaTables::kRecord);
// Object left and object removal are paired in the same way: both use ThingsTables::kRecord and
// the thingsevtinfo element, and the path alone selects the event.
constexpr TFrameRow kGetObjectLeft =
    WithParse(GetRow("Get ObjectLeft", kObjectLeftSet, 1, "thingsevtinfo", &ThingsTables::kRecord),
              kThingsGate);
constexpr TFrameRow kSetObjectLeft = IndexedSet<TThingsEvtInfo, kObjectLeftSet>(
    "Set ObjectLeft", "thingsevtinfo", ThingsTables::kRecord);
constexpr TFrameRow kGetObjectRemoval = WithParse(
    GetRow("Get ObjectRemoval", kObjectRemovalSet, 1, "thingsevtinfo", &ThingsTables::kRecord),
    kThingsGate);
constexpr TFrameRow kSetObjectRemoval = IndexedSet<TThingsEvtInfo, kObjectRemovalSet>(
    "Set ObjectRemoval", "thingsevtinfo", ThingsTables::kRecord);
// Person aggregation combines the two forms: its get relies on the table alone, without a gate,
// while its set still goes through the path hook.
constexpr TFrameRow kGetPersonAggregate =
    GetRow("Get PersonAggregate", kPersonSet, 1, "personevtinfo", &PersonTables::kRecord);
constexpr TFrameRow kSetPersonAggregate = IndexedSet<TPersonEvtInfo, kPersonSet>(
    "Set PersonAggregate", "personevtinfo", PersonTables::kRecord);

// ---------------------------------------------------------------------------------------------
// Single-setting events

constexpr TFrameRow kGetVirtualFocus =
    GetRow("Get VirtualFocus", "//zuvapi//event//1//virtualfocus", 3, "virtualfocusinfo",
           &kVirtualFocusRecord);
// The single-setting events hold no item list, so their sets keep a fixed path and their gets pass
// 3 where the list gets pass 1 for the large slot.
constexpr TFrameRow kSetVirtualFocus =
    EventSet("Set VirtualFocus", "//zuvapi//event//1//virtualfocus", "virtualfocusinfo",
             &kVirtualFocusRecord);
constexpr TFrameRow kGetSightChange = GetRow("Get SightChange", "//zuvapi//event//1//sightchange",
                                             3, "sightchangeinfo", &kSightChangeRecord);
constexpr TFrameRow kSetSightChange = EventSet("Set SightChange", "//zuvapi//event//1//sightchange",
                                               "sightchangeinfo", &kSightChangeRecord);
// The feature element is audioexception, without the info ending the other events have. The get
// and the set must both keep this spelling.
constexpr TFrameRow kGetAudioExcept =
    GetRow("Get AudioExcept", "//zuvapi//event//1//audioexception", 3, "audioexception",
           &kAudioExceptRecord);
constexpr TFrameRow kSetAudioExcept = EventSet(
    "Set AudioExcept", "//zuvapi//event//1//audioexception", "audioexception", &kAudioExceptRecord);
constexpr TFrameRow kGetFaceDetect = GetRow("Get FaceDetect", "//zuvapi//event//1//facedetect", 3,
                                            "facedetectinfo", &kFaceDetectRecord);
constexpr TFrameRow kSetFaceDetect = EventSet("Set FaceDetect", "//zuvapi//event//1//facedetect",
                                              "facedetectinfo", &kFaceDetectRecord);

}  // namespace

extern "C" {

// The size argument is ignored, so info must point to a whole TDetectInfo whatever the caller
// passes there.
int VYK_GetDetect(int* handle, TDetectInfo* info, int /*size*/, TDetectArea* areas, int areaCount,
                  char* capText, int* capTextLength, int* error) {
    return GetRect(kGetDetect, handle, info, areas, areaCount, capText, capTextLength, error);
}
int VYK_SetDetect(int* handle, const TDetectInfo* info, int /*reserved*/, const TDetectArea* areas,
                  int areaCount, int* error) {
    return SetRect(kSetDetect, handle, info, areas, areaCount, error);
}
int VYK_GetShieldAlarm(int* handle, TShieldAlarmInfo* info, int /*size*/, TDetectArea* areas,
                       int areaCount, char* capText, int* capTextLength, int* error) {
    return GetRect(kGetShield, handle, info, areas, areaCount, capText, capTextLength, error);
}
int VYK_SetShieldAlarm(int* handle, const TShieldAlarmInfo* info, int /*reserved*/,
                       const TDetectArea* areas, int areaCount, int* error) {
    return SetRect(kSetShield, handle, info, areas, areaCount, error);
}

// Defines both exports of an event, so AreaDetectExit gives VYK_GetAreaDetectExit and
// VYK_SetAreaDetectExit. A null info goes straight to the frame as a null record, with no check
// needed here. The macro must be used inside the extern "C" block, or the names would get C++
// linkage.
#define EVENT_EXPORTS(Name, Record, getRow, setRow)                                    \
    int VYK_Get##Name(int* handle, Record* info, int /*size*/, int* error) {           \
        return RunFrameExport(getRow, handle, info, error);                            \
    }                                                                                  \
    int VYK_Set##Name(int* handle, const Record* info, int /*reserved*/, int* error) { \
        return RunFrameExport(setRow, handle, info, error);                            \
    }

// Record must be the type that the tables of both rows describe. The rows are untyped, so a row of
// another event would compile here and then read or write at the wrong offsets or ask on the wrong
// path.
EVENT_EXPORTS(WarningLine, TWarningLineInfo, kGetWarningLine, kSetWarningLine)
EVENT_EXPORTS(AreaDetectEnter, TAreaDetectInfo, kGetAreaEnter, kSetAreaEnter)
EVENT_EXPORTS(AreaDetectEntry, TAreaDetectInfo, kGetAreaEntry, kSetAreaEntry)
EVENT_EXPORTS(AreaDetectExit, TAreaDetectInfo, kGetAreaExit, kSetAreaExit)
EVENT_EXPORTS(ObjectLeft, TThingsEvtInfo, kGetObjectLeft, kSetObjectLeft)
EVENT_EXPORTS(ObjectRemoval, TThingsEvtInfo, kGetObjectRemoval, kSetObjectRemoval)
EVENT_EXPORTS(PersonAggregate, TPersonEvtInfo, kGetPersonAggregate, kSetPersonAggregate)
EVENT_EXPORTS(VirtualFocus, TVirtualFocusInfo, kGetVirtualFocus, kSetVirtualFocus)
EVENT_EXPORTS(SightChange, TSightChangeInfo, kGetSightChange, kSetSightChange)
EVENT_EXPORTS(AudioExcept, TAudioExceptInfo, kGetAudioExcept, kSetAudioExcept)
EVENT_EXPORTS(FaceDetect, TFaceDetectInfo, kGetFaceDetect, kSetFaceDetect)
#undef EVENT_EXPORTS

}  // extern "C"
