// The record schedule and snapshot exports: each is a row of the per-call frame. The two gets
// with a capability text read through hooks (recsnap_records.h); the timed and event snapshots
// read an element under one name and send it under another, which their tables say.
#include <cstddef>
#include <cstdint>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/network_rows.h"
#include "requests/management/recsnap_records.h"
#include "vopkit/vykrecsnap.h"

namespace {

using namespace cgixml;

// Two entries share the member snapspeed: a reply's "snapspeed" of 5 is stored there, and a later
// set sends the same 5 as "snapspid". Dropping either marker would mix the two names in one
// direction.
constexpr XmlField kSnapTimeFields[] = {
    Bool("enable", XML_AT(TSnapTimeInfo, enable)),
    Text("snaptype", XML_AT(TSnapTimeInfo, snaptype)),
    U16("snapspeed", XML_AT(TSnapTimeInfo, snapspeed)).ReadOnly(),
    U16("snapspid", XML_AT(TSnapTimeInfo, snapspeed)).WriteOnly(),
    U16("snapnum", XML_AT(TSnapTimeInfo, snapnum)),
};
constexpr XmlRecord kSnapTimeRecord{nullptr, false, sizeof(TSnapTimeInfo), kSnapTimeFields};
static_assert(XmlRecordFits(kSnapTimeRecord));

// Here enable has two names as well: it is read from "enable" and sent as "enabletimesnap".
// eventsnapnum keeps one name both ways.
constexpr XmlField kSnapEventFields[] = {
    Bool("enable", XML_AT(TSnapEventInfo, enable)).ReadOnly(),
    Bool("enabletimesnap", XML_AT(TSnapEventInfo, enable)).WriteOnly(),
    U16("snapspeed", XML_AT(TSnapEventInfo, snapspeed)).ReadOnly(),
    U16("snapspid", XML_AT(TSnapEventInfo, snapspeed)).WriteOnly(),
    U16("eventsnapnum", XML_AT(TSnapEventInfo, eventsnapnum)),
};
constexpr XmlRecord kSnapEventRecord{nullptr, false, sizeof(TSnapEventInfo), kSnapEventFields};
static_assert(XmlRecordFits(kSnapEventRecord));

constexpr char kRecSchedulePath[] = "//zuvapi//storage//recordschedule";
constexpr char kSnapPicCfgPath[] = "//zuvapi//storage//snappicconfigex";
constexpr char kSnapTimePath[] = "//zuvapi//storage//snappictime";
constexpr char kSnapEventPath[] = "//zuvapi//storage//snappicevent";

// The 0 matters: the frame's record is a TRecSnapCall, and clearing it would wipe the caller's
// pointers before the hook could use them. Analvze_RecSchedule clears the caller's real record
// itself.
constexpr TFrameRow kGetRecSchedule = NetGetRow("Get Rec Schedule", kRecSchedulePath, 3,
                                                "recscheduleinfo", nullptr, Analvze_RecSchedule, 0);
// The table writes the fixed fields and the hook then appends "esps", which the table does not
// cover.
const TFrameRow kSetRecSchedule =
    NetSetRow("Set Rec Schedule", kRecSchedulePath, 3, "recscheduleinfo", &kRecScheduleRecord,
              Build_SetRecSchedule);
// Again the record is a TRecSnapCall that must not be cleared. This hook does not clear the
// caller's record either.
constexpr TFrameRow kGetSnapPicCfg = NetGetRow("Get Snap Pic Cfg", kSnapPicCfgPath, 3,
                                               "snappiccfginfo", nullptr, Analvze_SnapPicCfg, 0);
const TFrameRow kSetSnapPicCfg = NetSetRow("Set Snap Pic Cfg", kSnapPicCfgPath, 3, "snappiccfginfo",
                                           &kSnapPicCfgRecord, nullptr);
// The element name is the same as for the picture format; only the path tells the two requests
// apart. With 0 as the clear size, the caller's record is not zeroed first, so members the reply
// does not fill keep their old values.
constexpr TFrameRow kGetSnapTime =
    NetGetRow("Get Snap Time", kSnapTimePath, 3, "snappiccfginfo", &kSnapTimeRecord, nullptr, 0);
constexpr TFrameRow kSetSnapTime =
    NetSetRow("Set Snap Time", kSnapTimePath, 3, "snappiccfginfo", &kSnapTimeRecord, nullptr);
// The caller's record is not cleared here either, so callers should start from a known state.
constexpr TFrameRow kGetSnapEvent = NetGetRow("Get Snap Event", kSnapEventPath, 3,
                                              "snappiceventinfo", &kSnapEventRecord, nullptr, 0);
constexpr TFrameRow kSetSnapEvent =
    NetSetRow("Set Snap Event", kSnapEventPath, 3, "snappiceventinfo", &kSnapEventRecord, nullptr);

// A get with a capability text: a null or too short record fails the build (8).
int RunCapsGet(const TFrameRow& row, int* handle, void* info, size_t bytes, size_t least,
               char* caps, int* capsLength, int* error) {
    // Holds borrowed pointers only and ends with this call, so a hook must not keep its address.
    TRecSnapCall call{info, bytes, caps, capsLength};
    // The capability pointers are left out of the test because both are optional. The size test
    // also protects the hook, which subtracts the record's size from bytes.
    const bool usable = info != nullptr && bytes >= least;
    return RunFrameExport(row, handle, usable ? &call : nullptr, error);
}

}  // namespace

extern "C" {

int VYK_GetRecSchedule(int* handle, TRecScheduleInfo* info, int recordLength, char* capability,
                       int* capabilityLength, int* error) {
    // A negative length becomes 0 before the conversion; turned straight into size_t, -1 would be
    // a huge size and pass the minimum check.
    const size_t bytes = recordLength > 0 ? static_cast<size_t>(recordLength) : 0;
    return RunCapsGet(kGetRecSchedule, handle, info, bytes, sizeof(TRecScheduleInfo), capability,
                      capabilityLength, error);
}

// No length is passed for the trailing esps text, so it must end with a terminator; the build hook
// searches for it up to a limit.
int VYK_SetRecSchedule(int* handle, const TRecScheduleInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetRecSchedule, handle, info, error);
}

// The same size is given as the actual and the least one, so only a null info can fail the test.
// The reserved argument is not checked, and info must point to a full TSnapPicCfgInfo.
int VYK_GetSnapPicCfg(int* handle, TSnapPicCfgInfo* info, int /*reserved*/, char* capability,
                      int* capabilityLength, int* error) {
    return RunCapsGet(kGetSnapPicCfg, handle, info, sizeof(TSnapPicCfgInfo),
                      sizeof(TSnapPicCfgInfo), capability, capabilityLength, error);
}

int VYK_SetSnapPicCfg(int* handle, const TSnapPicCfgInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetSnapPicCfg, handle, info, error);
}

int VYK_GetSnapTime(int* handle, TSnapTimeInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetSnapTime, handle, info, error);
}

int VYK_SetSnapTime(int* handle, const TSnapTimeInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetSnapTime, handle, info, error);
}

int VYK_GetSnapEvent(int* handle, TSnapEventInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetSnapEvent, handle, info, error);
}

int VYK_SetSnapEvent(int* handle, const TSnapEventInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetSnapEvent, handle, info, error);
}

}  // extern "C"
