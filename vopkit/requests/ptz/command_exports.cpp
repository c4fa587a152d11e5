// The exports that only send a PTZ command: move, scan, zone zoom, go to point, wiper and the
// PTZ's own restoring. Each reads its record into the command of its export and writes it.
#include "core/frame.h"
#include "requests/ptz/ptz_command.h"
#include "vopkit/vykptz.h"

// Six exports each pass the caller's record to RunFrameExport together with a constant row. The
// row names the build hook that casts the untyped record back to its type, has a Command_ function
// choose the values and lets WritePtzCommand put them under the feature element. No state is
// shared between calls. A row and the pointer its export passes must agree on the record type,
// because the void pointer hides a mismatch from the compiler. The assertion ties the public text
// limit to the one PtzTailText enforces.
static_assert(VYK_PTZ_TEXT_LIMIT == kPtzTextLimit);

namespace {

using namespace cgixml;

// The event decides what the speeds become: "moveup" sends both, while "zoomtele" sends only
// speed, as "ispspeed", and tiltSpeed is dropped.
bool Build_PtzMove(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* p = static_cast<const TPtzMoveParam*>(record);
    return WritePtzCommand(doc, feature,
                           Command_PtzMove(FieldText(p->ptzevent), p->speed, p->tiltSpeed));
}

bool Build_PtzScan(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* p = static_cast<const TPtzScanParam*>(record);
    return WritePtzCommand(doc, feature,
                           Command_PtzScan(FieldText(p->ptzevent), FieldText(p->mode)));
}

bool Build_PtzZoneZoom(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* p = static_cast<const TPtzZoneZoomParam*>(record);
    return WritePtzCommand(
        doc, feature,
        Command_PtzZoneZoom(FieldText(p->ptzevent), p->zoomwidth, p->zoomheight, p->x, p->y));
}

bool Build_PtzGotoPoint(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* p = static_cast<const TPtzGotoPointParam*>(record);
    return WritePtzCommand(doc, feature, Command_PtzGotoPoint(FieldText(p->ptzevent), p->x, p->y));
}

// The record is one byte, not a structure, and any nonzero value counts as open: 2 opens just as 1
// does.
bool Build_SetPtzWiper(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const bool open = *static_cast<const uint8_t*>(record) != 0;
    return WritePtzCommand(doc, feature, Command_SetPtzWiper(open));
}

// Here the record is the text itself. A text with no terminator in its first 1024 bytes makes the
// hook return false before anything is written, and the && keeps the empty optional from being
// dereferenced.
bool Build_SetPtzRefactory(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto event = PtzTailText(static_cast<const char*>(record));
    return event && WritePtzCommand(doc, feature, Command_SetPtzRefactory(*event));
}

constexpr TFrameRow kPtzMove = PtzCommandRow("Ptz Move", Build_PtzMove);
constexpr TFrameRow kPtzScan = PtzCommandRow("Ptz Scan", Build_PtzScan);
constexpr TFrameRow kPtzZoneZoom = PtzCommandRow("Ptz Zone Zoom", Build_PtzZoneZoom);
constexpr TFrameRow kPtzGotoPoint = PtzCommandRow("Ptz Goto Point", Build_PtzGotoPoint);
constexpr TFrameRow kSetPtzWiper = PtzCommandRow("Set Ptz Wiper", Build_SetPtzWiper);
constexpr TFrameRow kSetPtzRefactory = PtzCommandRow("Set Ptz Refactory", Build_SetPtzRefactory);

}  // namespace

extern "C" {

// The unnamed int is ignored, so a wrong size goes unnoticed: param must point to a complete
// record.
int VYK_PtzMove(int* handle, const TPtzMoveParam* param, int, int* error) {
    return RunFrameExport(kPtzMove, handle, static_cast<const void*>(param), error);
}
int VYK_PtzScan(int* handle, const TPtzScanParam* param, int, int* error) {
    return RunFrameExport(kPtzScan, handle, static_cast<const void*>(param), error);
}
int VYK_PtzZoneZoom(int* handle, const TPtzZoneZoomParam* param, int, int* error) {
    return RunFrameExport(kPtzZoneZoom, handle, static_cast<const void*>(param), error);
}
int VYK_PtzGotoPoint(int* handle, const TPtzGotoPointParam* param, int, int* error) {
    return RunFrameExport(kPtzGotoPoint, handle, static_cast<const void*>(param), error);
}
int VYK_SetPtzWiper(int* handle, const uint8_t* open, int, int* error) {
    return RunFrameExport(kSetPtzWiper, handle, static_cast<const void*>(open), error);
}
int VYK_SetPtzRefactory(int* handle, const char* event, int, int* error) {
    return RunFrameExport(kSetPtzRefactory, handle, static_cast<const void*>(event), error);
}

}  // extern "C"
