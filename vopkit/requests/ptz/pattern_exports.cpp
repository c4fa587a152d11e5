// The pattern scans: reading which patterns the camera keeps and what it is doing with them, and
// the recording, deleting and playing events. A recording event is posted to a path of its own;
// an event outside the five, or a scan path beyond the patterns a camera keeps, is refused before
// anything is sent.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/frame.h"
#include "requests/management/row_forms.h"
#include "requests/ptz/ptz_command.h"
#include "vopkit/vykptzpos.h"

namespace {

using namespace cgixml;

// The caller's record and count.
struct TPatternsCall {
    TPtzPatternsInfo* info;
    int* count;
};

// The state and the scan running; the first attribute of "patternslist" is its size n, and
// flag i is the truth value of the (i + 1)-th "pattern" child. Only the record's flags are read
// and the count is kept within them.
void Analvze_PtzPatternsInfo(const XmlNode* root, void* record) {
    const auto* call = static_cast<const TPatternsCall*>(record);
    TPtzPatternsInfo* info = call->info;
    std::memset(info, 0, sizeof *info);
    Analvze_XmlStr(root, "state", info->state);
    Analvze_XmlU16(root, &info->scanindex, "scanindex");
    const XmlNode* list = FindChild(root, "patternslist");
    const XmlAttr* size = list != nullptr ? list->first_attribute() : nullptr;
    const auto n = size != nullptr
                       ? static_cast<int32_t>(DecimalValue({size->value(), size->value_size()}))
                       : 0;
    const int count = std::clamp(n, 0, VYK_PTZ_PATTERNS);
    const XmlNode* pattern = FindChild(list, "pattern");
    for (int i = 0; i < count && pattern != nullptr; ++i) {
        Child_XmlBool(pattern, &info->pattern[i]);
        pattern = pattern->next_sibling("pattern");
    }
    *call->count = count;
}

constexpr TFrameRow PatternsRow() {
    TFrameRow row = GetRow("Get Ptz Patterns Info", "//zuvapi//video//ptz//patterns//info ", 3,
                           "patternsinfo", nullptr);
    row.lookup = FrameLookup::kLoginFirst;
    row.parse = Analvze_PtzPatternsInfo;
    row.clearBytes = 0;
    return row;
}
constexpr TFrameRow kGetPtzPatternsInfo = PatternsRow();

const TPtzPatternEvtParam& Param(const void* record) {
    return *static_cast<const TPtzPatternEvtParam*>(record);
}

// The event's command; none for an event outside the five or a scan path beyond the patterns.
std::optional<PtzCommand> PatternCommand(const TPtzPatternEvtParam& p) {
    if (p.scanpath > VYK_PTZ_PATTERNS) {
        return std::nullopt;
    }
    return Command_SetPtzPatternEvt(FieldText(p.ptzevent), p.scanpath);
}

bool Build_SetPtzPatternEvt(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const std::optional<PtzCommand> cmd = PatternCommand(Param(record));
    return cmd && WritePtzCommand(doc, feature, *cmd);
}

bool PatternEvtPath(const void* record, char* out, size_t outSize) {
    const TPtzPatternEvtParam& p = Param(record);
    if (!PatternCommand(p)) {
        return false;
    }
    const char* path = PtzPatternPath(FieldText(p.ptzevent));
    const size_t n = std::strlen(path);
    if (n >= outSize) {
        return false;
    }
    std::memcpy(out, path, n + 1);
    return true;
}

constexpr TFrameRow PatternEvtRow() {
    TFrameRow row = PtzCommandRow("Set Ptz Pattern Evt", Build_SetPtzPatternEvt);
    row.makePath = PatternEvtPath;
    return row;
}
constexpr TFrameRow kSetPtzPatternEvt = PatternEvtRow();

}  // namespace

extern "C" {

int VYK_GetPtzPatternsInfo(int* handle, TPtzPatternsInfo* info, int* patternCount, int* error) {
    TPatternsCall call{info, patternCount};
    const bool usable = info != nullptr && patternCount != nullptr;
    return RunFrameExport(kGetPtzPatternsInfo, handle, usable ? &call : nullptr, error);
}

int VYK_SetPtzPatternEvt(int* handle, const TPtzPatternEvtParam* param, int, int* error) {
    return RunFrameExport(kSetPtzPatternEvt, handle, static_cast<const void*>(param), error);
}

}  // extern "C"
