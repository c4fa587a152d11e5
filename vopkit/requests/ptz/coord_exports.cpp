// Where the PTZ points and how far it zooms: the position, position-with-zoom and zoom ratio
// commands, the gets of position, zoom ratio and view angles, the deviation check and its result,
// and the target of the PTZ's HTTP forwarding. The gets read attributes by their position in the
// element (cameras name them differently), so their readers are hooks of the rows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/ptz/ptz_command.h"
#include "vopkit/vykptzpos.h"

namespace {

using namespace cgixml;

// ---------------------------------------------------------------------------------------------
// Commands

template <typename T>
const T& Rec(const void* record) {
    // The cast is unchecked: T must be the type that the export using the same row passes in.
    return *static_cast<const T*>(record);
}

// Coordinates are not scaled here: with "panposion_set", x 1250 and mutiple 10, the document holds
// x as 1250 with 10 beside it as an attribute, and y is left out.
bool Build_SetPtzCoorDinateEvt(XmlDocument& doc, XmlNode* feature, const void* record,
                               TTempStrPool&) {
    const auto& p = Rec<TPtzCoordinateInfo>(record);
    return WritePtzCommand(doc, feature,
                           Command_SetPtzCoorDinateEvt(FieldText(p.ptzevent), p.x, p.y, p.mutiple));
}

bool Build_SetPtzCoorDinateEX(XmlDocument& doc, XmlNode* feature, const void* record,
                              TTempStrPool&) {
    const auto& p = Rec<TPtzCoordinateExParam>(record);
    return WritePtzCommand(
        doc, feature,
        Command_SetPtzCoorDinateEX(FieldText(p.ptzevent), p.x, p.y, p.zoomratio, p.mutiple));
}

// Takes the same record type as Build_SetPtzCoorDinateEX but answers to another event. "ptz_set"
// sent through this export goes out as a bare event, without its coordinates.
bool Build_SetTessalyPTZAngle(XmlDocument& doc, XmlNode* feature, const void* record,
                              TTempStrPool&) {
    const auto& p = Rec<TPtzCoordinateExParam>(record);
    return WritePtzCommand(
        doc, feature,
        Command_SetTessalyPTZAngle(FieldText(p.ptzevent), p.x, p.y, p.zoomratio, p.mutiple));
}

// In this call mutiple comes before zoomratio, the reverse of the two hooks above. Both are
// integers, so a swap would still compile.
bool Build_SetTessalyPTMove(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto& p = Rec<TTessalyPtMoveParam>(record);
    return WritePtzCommand(doc, feature,
                           Command_SetTessalyPTMove(FieldText(p.ptzevent), p.x, p.y, p.mutiple,
                                                    p.zoomratio, p.panspeed, p.tilspeed));
}

// Only the ratio is sent. The zoomAttr1 and zoomAttr2 that Analvze_PtzRatio stores in this same
// record type are not written back.
bool Build_SetPtzRatio(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto& p = Rec<TPtzZoomRatioInfo>(record);
    return WritePtzCommand(doc, feature, Command_SetPtzRatio(FieldText(p.ptzevent), p.zoomratio));
}

// Works on its own copy of the row and returns it, so the rows can stay constexpr and
// PtzCommandRow keeps class 3 for its other users.
constexpr TFrameRow ClassTwo(TFrameRow row) {
    row.slotClass = 2;
    return row;
}

constexpr TFrameRow kSetPtzCoorDinateEvt =
    ClassTwo(PtzCommandRow("Set Ptz CoorDinate Evt", Build_SetPtzCoorDinateEvt));
constexpr TFrameRow kSetPtzCoorDinateEX =
    ClassTwo(PtzCommandRow("Set Ptz CoorDinate EX", Build_SetPtzCoorDinateEX));
constexpr TFrameRow kSetTessalyPTZAngle =
    ClassTwo(PtzCommandRow("Set Tessaly PTZ Angle", Build_SetTessalyPTZAngle));
constexpr TFrameRow kSetTessalyPTMove =
    ClassTwo(PtzCommandRow("Set Tessaly PT Move", Build_SetTessalyPTMove));
// Not wrapped in ClassTwo, so this command keeps the class 3 slots of PtzCommandRow, unlike the
// four above.
constexpr TFrameRow kSetPtzRatio = PtzCommandRow("Set Ptz Ratio", Build_SetPtzRatio);

// ---------------------------------------------------------------------------------------------
// The forwarding target and the deviation check

constexpr XmlField kTransHttpFields[] = {
    Text("ip", XML_AT(TPtzTransHttpInfo, ip)),
    U16("port", XML_AT(TPtzTransHttpInfo, port)),
    Text("url", XML_AT(TPtzTransHttpInfo, url)),
};
constexpr XmlRecord kTransHttpRecord{nullptr, false, sizeof(TPtzTransHttpInfo), kTransHttpFields};
// Checked at compile time, so a table that XmlRecordFits rejects stops the build instead of
// failing in a running export.
static_assert(XmlRecordFits(kTransHttpRecord));

// Overrides two settings of a row already filled by GetRow or SetRow. Command rows don't pass
// through here, since PtzCommandRow sets both itself.
constexpr TFrameRow PtzRow(TFrameRow row, FrameSend send) {
    row.lookup = FrameLookup::kLoginFirst;
    row.send = send;
    return row;
}

// The field table describes the body, so this set needs no build hook of its own.
constexpr TFrameRow kSetPtzWSInfo =
    PtzRow(SetRow("Set Ptz WS Info", "//zuvapi//network//ptztranhttp", 2, "ptztranhttpinfo",
                  &kTransHttpRecord),
           FrameSend::kLength);

// Starts from a get row and turns it into a POST that carries only the login part. The overrides
// must follow GetRow, which fills the row as a whole.
constexpr TFrameRow DeviationCheckRow() {
    TFrameRow row = PtzRow(
        GetRow("Ptz Deviation Check", "//zuvapi//video//ptzdeviationcheck", 2, nullptr, nullptr),
        FrameSend::kLength);
    row.method = "POST";
    row.body = FrameBody::kAuthOnly;
    // VYK_PtzDeviationCheck has no record and passes null, so the row must not demand one.
    row.needsRecord = false;
    return row;
}
constexpr TFrameRow kPtzDeviationCheck = DeviationCheckRow();

// ---------------------------------------------------------------------------------------------
// Gets

// The caller's record of a get sized by the caller, with the caps text of the position.
struct TPtzGetCall {
    void* info;
    // The size the caller gave, which may be larger than the structure; the readers clear all of
    // it, not just the part they fill.
    size_t bytes;
    // Set only by the position get. The other sized gets leave both pointers null, and their
    // readers don't touch them.
    char* caps = nullptr;
    int* capsLen = nullptr;
};

// The value of the element's attribute at that position (from 0) as a number; 0 when the
// element or the attribute is missing.
int32_t AttrAt(const XmlNode* element, int position) {
    // Attributes are counted in document order, whatever their names. With three attributes valued
    // 0, 90 and 10, position 2 gives 10 and position 3 gives 0.
    const XmlAttr* attr = element != nullptr ? element->first_attribute() : nullptr;
    for (int i = 0; attr != nullptr && i < position; ++i) {
        attr = attr->next_attribute();
    }
    if (attr == nullptr) {
        return 0;
    }
    // The length is passed along with the pointer, so the number ends at the attribute's own size.
    return static_cast<int32_t>(DecimalValue({attr->value(), attr->value_size()}));
}

// A signed number of the child into a packed field (the field is left when it is missing).
void ReadI32(const XmlNode* root, const char* name, void* out) {
    // Passes the field as an untyped address, because a packed field may not be aligned for an
    // int32_t pointer. The callee takes the target before the name, the opposite of this helper.
    Analvze_XmlU32(root, out, name);
}

// Copies the bytes instead of assigning through an int32_t pointer, which would be undefined
// behaviour on a misaligned packed field.
void StoreI32(void* out, int32_t value) {
    std::memcpy(out, &value, sizeof value);
}

// Relies on RunSizedGet having checked that the record holds a whole TPtzCoordinateInfo, and on
// its export having refused null caps pointers.
void Analvze_PtzCoorDinate(const XmlNode* root, void* record) {
    const auto* call = static_cast<const TPtzGetCall*>(record);
    std::memset(call->info, 0, call->bytes);
    auto* info = static_cast<TPtzCoordinateInfo*>(call->info);
    ReadI32(root, "x", &info->x);
    ReadI32(root, "y", &info->y);
    const XmlNode* x = FindChild(root, "x");
    // The third attribute of "x" serves for both coordinates; the one on "y" is not consulted.
    // Only the low eight bits are kept, so 300 would be stored as 44.
    info->mutiple = static_cast<uint8_t>(AttrAt(x, 2));
    // No event is read from the reply. A caller who reuses this record for a set command has to
    // fill in the event first.
    info->ptzevent[0] = '\0';
    // The start tags of "x" and "y", one after the other, within the caps buffer.
    char tag[kAttrLimit + 1];
    // Bytes written so far, without the terminator, and finally the length reported in capsLen. It
    // never exceeds the buffer size minus one.
    size_t used = 0;
    call->caps[0] = '\0';
    for (const char* name : {"x", "y"}) {
        Analvze_XmlAttrs(root, name, tag);
        // Keeps one byte free for the terminator. In a buffer of N bytes with 30 used, at most N -
        // 31 more are copied and a longer tag is cut off. Because used stays at or below N - 1,
        // the subtraction cannot wrap around.
        const size_t n = std::min(std::strlen(tag), VYK_PTZ_COORD_CAPS_BYTES - 1 - used);
        std::memcpy(call->caps + used, tag, n);
        used += n;
        call->caps[used] = '\0';
    }
    *call->capsLen = static_cast<int>(used);
}

void Analvze_PtzRatio(const XmlNode* root, void* record) {
    const auto* call = static_cast<const TPtzGetCall*>(record);
    std::memset(call->info, 0, call->bytes);
    auto* info = static_cast<TPtzZoomRatioInfo*>(call->info);
    ReadI32(root, "zoomratio", &info->zoomratio);
    const XmlNode* ratio = FindChild(root, "zoomratio");
    // The first two attributes are stored by position. A missing "zoomratio" element leaves both
    // at 0, since AttrAt accepts a null element.
    StoreI32(&info->zoomAttr1, AttrAt(ratio, 0));
    StoreI32(&info->zoomAttr2, AttrAt(ratio, 1));
    // This is the last byte the size check of VYK_GetPtzRatio guarantees. Writing any further into
    // ptzevent would require a larger minimum there.
    info->ptzevent[0] = '\0';
}

// Unlike the other three readers, this one receives the caller's structure itself and not a
// TPtzGetCall, because its export bypasses RunSizedGet. It therefore clears the structure's own
// size.
void Analvze_PtzHVangle(const XmlNode* root, void* record) {
    auto* info = static_cast<TPtzZoomAngleInfo*>(record);
    std::memset(info, 0, sizeof *info);
    ReadI32(root, "x", &info->x);
    ReadI32(root, "y", &info->y);
    const XmlNode* x = FindChild(root, "x");
    const XmlNode* y = FindChild(root, "y");
    StoreI32(&info->xAttr1, AttrAt(x, 0));
    StoreI32(&info->xAttr2, AttrAt(x, 1));
    StoreI32(&info->yAttr1, AttrAt(y, 0));
    StoreI32(&info->yAttr2, AttrAt(y, 1));
}

// The minimum size for this get is the whole structure, so every field written here lies inside
// the caller's memory.
void Analvze_PtzDevCheckRlt(const XmlNode* root, void* record) {
    const auto* call = static_cast<const TPtzGetCall*>(record);
    std::memset(call->info, 0, call->bytes);
    auto* info = static_cast<TPtzDevCheckInfo*>(call->info);
    Analvze_XmlStr(root, "mac", info->mac);
    ReadI32(root, "hvalue", &info->hvalue);
    ReadI32(root, "vvalue", &info->vvalue);
    Analvze_XmlBool(root, &info->finish, "finish");
}

// GetRow gets no field table because the parse hook does the reading. The hook must match what the
// export passes: a TPtzGetCall for the sized gets, the plain record for the view angles.
constexpr TFrameRow PtzGetRow(const char* trace, const char* path, const char* root,
                              FrameParseFn parse) {
    TFrameRow row = PtzRow(GetRow(trace, path, 3, root, nullptr), FrameSend::kOneShot);
    row.parse = parse;
    row.clearBytes = 0;  // the readers clear the record for its size
    return row;
}

constexpr TFrameRow kGetPtzCoorDinate =
    PtzGetRow("Get Ptz CoorDinate", "//zuvapi//video//ptz//coordinate", "ptzcoordinateinfo",
              Analvze_PtzCoorDinate);
constexpr TFrameRow kGetPtzRatio = PtzGetRow("Get Ptz Ratio", "//zuvapi//video//ptz//zoomratio ",
                                             "ptzzoomratioinfo", Analvze_PtzRatio);
constexpr TFrameRow kGetPtzHVangle = PtzGetRow("Get Ptz HVangle", "//zuvapi//video//ptz//zoomangle",
                                               "ptzzoomangle", Analvze_PtzHVangle);
// The outcome is fetched by this separate request, with finish among its fields; the row that
// posts the check has no reply reader.
constexpr TFrameRow kGetPtzDevCheckRlt =
    PtzGetRow("Get Ptz Dev Check Rlt", "//zuvapi//video//getcheckresult", "getcheckinfo",
              Analvze_PtzDevCheckRlt);

// A get into a record of the caller's size: a null record or one shorter than `least` fails the
// build (8) before anything is sent.
int RunSizedGet(const TFrameRow& row, int* handle, void* info, int size, size_t least,
                TPtzGetCall call, int* error) {
    // The sign is tested before the cast, because -1 converted to size_t would become a huge
    // number and pass the comparison with least.
    const bool usable = info != nullptr && size >= 0 && static_cast<size_t>(size) >= least;
    // call is this function's own copy, so its address is valid only while RunFrameExport runs.
    call.info = info;
    call.bytes = usable ? static_cast<size_t>(size) : 0;
    return RunFrameExport(row, handle, usable ? &call : nullptr, error);
}

}  // namespace

extern "C" {

int VYK_GetPtzCoorDinate(int* handle, TPtzCoordinateInfo* info, int size, char* caps, int* capsLen,
                         int* error) {
    // A missing caps buffer or length pointer is turned into a null record, so the single test in
    // RunSizedGet refuses all three cases and the reader can write without checks.
    const bool buffers = caps != nullptr && capsLen != nullptr;
    return RunSizedGet(kGetPtzCoorDinate, handle, buffers ? info : nullptr, size,
                       sizeof(TPtzCoordinateInfo), {nullptr, 0, caps, capsLen}, error);
}
int VYK_SetPtzCoorDinateEvt(int* handle, const TPtzCoordinateInfo* info, int, int* error) {
    return RunFrameExport(kSetPtzCoorDinateEvt, handle, static_cast<const void*>(info), error);
}
int VYK_SetPtzCoorDinateEX(int* handle, const TPtzCoordinateExParam* param, int, int* error) {
    return RunFrameExport(kSetPtzCoorDinateEX, handle, static_cast<const void*>(param), error);
}
int VYK_SetTessalyPTZAngle(int* handle, const TPtzCoordinateExParam* param, int, int* error) {
    return RunFrameExport(kSetTessalyPTZAngle, handle, static_cast<const void*>(param), error);
}
int VYK_SetTessalyPTMove(int* handle, const TTessalyPtMoveParam* param, int, int* error) {
    return RunFrameExport(kSetTessalyPTMove, handle, static_cast<const void*>(param), error);
}
int VYK_GetPtzRatio(int* handle, TPtzZoomRatioInfo* info, int size, int* error) {
    // A record may end right after the first byte of ptzevent, since the reader writes only the
    // terminator there. Callers with a shorter event field are thus accepted.
    return RunSizedGet(kGetPtzRatio, handle, info, size, offsetof(TPtzZoomRatioInfo, ptzevent) + 1,
                       {}, error);
}
int VYK_SetPtzRatio(int* handle, const TPtzZoomRatioInfo* info, int, int* error) {
    return RunFrameExport(kSetPtzRatio, handle, static_cast<const void*>(info), error);
}
// The size argument is unnamed and unused, so info must point to a complete TPtzZoomAngleInfo.
int VYK_GetPtzHVangle(int* handle, TPtzZoomAngleInfo* info, int, int* error) {
    return RunFrameExport(kGetPtzHVangle, handle, static_cast<void*>(info), error);
}
int VYK_PtzDeviationCheck(int* handle, int* error) {
    return RunFrameExport(kPtzDeviationCheck, handle, static_cast<const void*>(nullptr), error);
}
int VYK_GetPtzDevCheckRlt(int* handle, TPtzDevCheckInfo* info, int size, int* error) {
    return RunSizedGet(kGetPtzDevCheckRlt, handle, info, size, sizeof(TPtzDevCheckInfo), {}, error);
}
int VYK_SetPtzWSInfo(int* handle, const TPtzTransHttpInfo* info, int, int* error) {
    return RunFrameExport(kSetPtzWSInfo, handle, static_cast<const void*>(info), error);
}

}  // extern "C"
