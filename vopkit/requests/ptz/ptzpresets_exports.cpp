// The PTZ's presets (one or all read by GET, set with a PTZ command), its path cruises (read by
// GET on the path's number, written by POST, started and stopped with a PTZ command) and its
// weekly time tasks (read by GET, written by POST).
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/cgixml.h"
#include "core/cgixml_groups.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/ptz/ptz_command.h"
#include "requests/ptz/ptzcfg_rows.h"
#include "vopkit/vykptzcfg.h"

namespace {

using namespace cgixml;

// ---------------------------------------------------------------------------------------------
// Presets

// A name of up to 33 characters: its NUL may fall on the first byte of ptzevent, which the
// readers leave empty anyway.
constexpr XmlField kPresetReadFields[] = {
    U16("presetsn", XML_AT(TPtzPresetInfo, presetsn)),
    Bool("enable", XML_AT(TPtzPresetInfo, enable)),
    Text("name", offsetof(TPtzPresetInfo, name), sizeof(TPtzPresetInfo::name) + 1),
};
constexpr XmlRecord kPresetRead{"info", false, sizeof(TPtzPresetInfo), kPresetReadFields};
static_assert(XmlRecordFits(kPresetRead));

// The first info item of the reply's preset list.
const XmlNode* FirstPreset(const XmlNode* root) {
    return FindChild(FindChild(root, "presetlist"), "info");
}

struct TPresetGet {
    uint8_t number;  // the preset asked for (the path)
    TPtzPresetInfo* out;
};

bool Path_GetPtzPreset(const void* record, char* out, size_t outSize) {
    const auto& call = *static_cast<const TPresetGet*>(record);
    const int n = std::snprintf(out, outSize, "//zuvapi//video//ptz//preset//%d", call.number);
    return n > 0 && static_cast<size_t>(n) < outSize;
}

void Analvze_PtzPreset(const XmlNode* root, void* record) {
    TPtzPresetInfo* out = static_cast<const TPresetGet*>(record)->out;
    std::memset(out, 0, sizeof(*out));
    ReadFields(FirstPreset(root), kPresetRead, out);
}

// The first info item and the elements after it, as many as the array holds.
void Analvze_PtzPresetAll(const XmlNode* root, void* record) {
    auto* out = static_cast<TPtzPresetInfo*>(record);
    std::memset(out, 0, VYK_PTZ_PRESETS * sizeof(TPtzPresetInfo));
    const XmlNode* item = FirstPreset(root);
    for (size_t i = 0; i < VYK_PTZ_PRESETS && item != nullptr;
         ++i, item = cgixml::NextElement(item)) {
        ReadFields(item, kPresetRead, &out[i]);
    }
}

// ptzevent, the preset's number, and for "preset_set" its name.
bool Build_SetPtzPreset(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* info = static_cast<const TPtzPresetInfo*>(record);
    uint16_t number = 0;
    std::memcpy(&number, &info->presetsn, sizeof(number));
    return WritePtzCommand(doc, feature,
                           Command_SetPtzPreset(FieldText(info->ptzevent, sizeof(info->ptzevent)),
                                                number, FieldText(info->name, sizeof(info->name))));
}

// ---------------------------------------------------------------------------------------------
// Path cruises

constexpr XmlField kCruisePointReadFields[] = {
    U16("staytime", XML_AT(TPtzCruisePoint, staytime)),
    Bool("enable", XML_AT(TPtzCruisePoint, enable)),
    Text("name", XML_AT(TPtzCruisePoint, name)),
};
constexpr XmlRecord kCruisePointRead{"preset", false, sizeof(TPtzCruisePoint),
                                     kCruisePointReadFields};
static_assert(XmlRecordFits(kCruisePointRead));

// A cruise call: the path's number, the points and their count.
struct TCruiseCall {
    uint8_t path;
    TPtzPathCruiseInfo* points;  // a set only reads them
    int* countOut;               // a get writes the number of points read
    int count;                   // a set sends this many points
};

bool Path_GetPtzPathCruise(const void* record, char* out, size_t outSize) {
    const auto& call = *static_cast<const TCruiseCall*>(record);
    const int n = std::snprintf(out, outSize, "//zuvapi//video//ptz//pathcruise//%d", call.path);
    return n > 0 && static_cast<size_t>(n) < outSize;
}

// The first preset of the first cruise path and the elements after it, at most the capacity;
// every point carries the path number asked for.
void Analvze_PtzPathCruise(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TCruiseCall*>(record);
    std::memset(call.points, 0, sizeof(TPtzPathCruiseInfo));
    const XmlNode* item =
        FindChild(FindChild(FindChild(root, "cruiselist"), "cruisepath"), "preset");
    int count = 0;
    for (; count < VYK_PTZ_CRUISE_POINTS && item != nullptr;
         ++count, item = cgixml::NextElement(item)) {
        TPtzCruisePoint& point = call.points->points[count];
        const uint32_t path = call.path;
        std::memcpy(&point.cruise, &path, sizeof(path));
        ReadFields(item, kCruisePointRead, &point);
    }
    *call.countOut = count;
}

// cruiselist size="1" holding the one cruisepath, its points numbered from 1.
bool Build_SetPtzPathCruise(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto& call = *static_cast<const TCruiseCall*>(record);
    if (call.count > VYK_PTZ_CRUISE_POINTS) {
        return false;
    }
    XmlNode* list = AddNode_Text({}, doc, feature, "cruiselist");
    XmlNode* path = AddNode_Text({}, doc, list, "cruisepath");
    if (path == nullptr || AddAttr_Text(doc, list, "size", "1") == nullptr ||
        AddAttr_Int(doc, path, "index", call.path) == nullptr) {
        return false;
    }
    for (int i = 0; i < call.count; ++i) {
        if (AddNode_Preset(doc, path, &call.points->points[i], i + 1) == nullptr) {
            return false;
        }
    }
    return true;
}

// ptzevent and the path's number.
bool Build_SetPtzPathCruiseEvent(XmlDocument& doc, XmlNode* feature, const void* record,
                                 TTempStrPool&) {
    const auto* param = static_cast<const TPtzCruiseEventParam*>(record);
    uint16_t path = 0;
    std::memcpy(&path, &param->cruisepath, sizeof(path));
    return WritePtzCommand(
        doc, feature,
        Command_SetPtzPathCruiseEvent(FieldText(param->ptzevent, sizeof(param->ptzevent)), path));
}

// ---------------------------------------------------------------------------------------------
// Time tasks

constexpr int kDays = 7;

constexpr XmlField kTimeTaskFields[] = {
    Bool("enable", XML_AT(TPtzTimeTaskInfo, enable)),
    U32("waittime", XML_AT(TPtzTimeTaskInfo, waittime)),
};
constexpr XmlRecord kTimeTask{nullptr, false, sizeof(TPtzTimeTaskInfo), kTimeTaskFields};
static_assert(XmlRecordFits(kTimeTask));

struct TTimeTaskCall {
    TPtzTimeTaskInfo* info;   // a set only reads it
    TPtzTimeTaskItem* items;  // a set only reads them
    int n;
    char* caps;
    int* capsLen;
};

// The value of an element's first attribute as a number, 0 when it has none.
uint8_t FirstAttrNumber(const XmlNode& element) {
    const XmlAttr* a = element.first_attribute();
    return a != nullptr ? static_cast<uint8_t>(DecimalValue({a->value(), a->value_size()})) : 0;
}

// Seven weeks from the first week element on, n / 7 items each from its first time element on,
// whatever the following elements are named; the start tag of the last item's mode.
void Analvze_TimeTask(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TTimeTaskCall*>(record);
    std::memset(call.info, 0, sizeof(TPtzTimeTaskInfo));
    std::memset(call.items, 0, static_cast<size_t>(call.n) * sizeof(TPtzTimeTaskItem));
    ReadFields(root, kTimeTask, call.info);
    const int m = call.n / kDays;
    const XmlNode* last = nullptr;
    const XmlNode* week = FindChild(FindChild(root, "timeList"), "week");
    for (int d = 0; d < kDays && week != nullptr; ++d, week = cgixml::NextElement(week)) {
        const uint8_t day = FirstAttrNumber(*week);
        const XmlNode* time = FindChild(week, "time");
        for (int t = 0; t < m && time != nullptr; ++t, time = cgixml::NextElement(time)) {
            TPtzTimeTaskItem& item = call.items[d * m + t];
            ReadFields(time, kTaskTimeRecord, &item);
            item.week = day;
            item.index = FirstAttrNumber(*time);
            last = time;
        }
    }
    if (last != nullptr) {
        ptzcfg::ModeCaps(last, "mode", call.caps, call.capsLen);
    } else {
        call.caps[0] = '\0';
        *call.capsLen = 0;
    }
}

// enable, waittime and seven weeks numbered 1 to 7 of n / 7 items numbered from 1.
bool Build_SetTimeTask(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto& call = *static_cast<const TTimeTaskCall*>(record);
    WriteFields(doc, feature, kTimeTask, call.info);
    XmlNode* list = AddNode_Text({}, doc, feature, "timeList");
    if (list == nullptr) {
        return false;
    }
    const int m = call.n / kDays;
    for (int d = 0; d < kDays; ++d) {
        XmlNode* week = AddNode_Week(doc, list, d + 1);
        for (int t = 0; t < m; ++t) {
            if (AddNode_TaskTime(doc, week, &call.items[d * m + t], t + 1) == nullptr) {
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rows

constexpr TFrameRow kGetPreset = [] {
    TFrameRow row = CallGetRow("Get Ptz Preset", nullptr, 3, "presetinfo", Analvze_PtzPreset);
    row.makePath = Path_GetPtzPreset;
    return row;
}();
constexpr TFrameRow kGetPresetAll = CallGetRow("Get Ptz PresetAll", "//zuvapi//video//ptz//preset",
                                               3, "presetinfo", Analvze_PtzPresetAll);
constexpr TFrameRow kSetPreset = PtzCommandRow("Set Ptz Preset", Build_SetPtzPreset);

constexpr TFrameRow kGetPathCruise = [] {
    TFrameRow row =
        CallGetRow("Get Ptz PathCruise", nullptr, 2, "pathcruiseinfo", Analvze_PtzPathCruise);
    row.makePath = Path_GetPtzPathCruise;
    return row;
}();
constexpr TFrameRow kSetPathCruise =
    LengthSetRow("Set Ptz PathCruise", "//zuvapi//video//ptz//pathcruise", 2, "pathcruiseinfo",
                 nullptr, Build_SetPtzPathCruise);
constexpr TFrameRow kSetPathCruiseEvent =
    PtzCommandRow("Set Ptz PathCruiseEvent", Build_SetPtzPathCruiseEvent);

constexpr char kTimeTaskPath[] = "//zuvapi//video//ptz//timetask";
constexpr TFrameRow kGetTimeTask =
    CallGetRow("Get TimeTask", kTimeTaskPath, 1, "timetaskinfo", Analvze_TimeTask);
constexpr TFrameRow kSetTimeTask =
    LengthSetRow("Set TimeTask", kTimeTaskPath, 1, "timetaskinfo", nullptr, Build_SetTimeTask);

}  // namespace

extern "C" {

int VYK_GetPtzPreset(int* handle, int preset, TPtzPresetInfo* out, int, int* error) {
    TPresetGet call{static_cast<uint8_t>(preset), out};
    return RunFrameExport(kGetPreset, handle, out != nullptr ? static_cast<void*>(&call) : nullptr,
                          error);
}
int VYK_GetPtzPresetAll(int* handle, TPtzPresetInfo* out, int, int* error) {
    return RunFrameExport(kGetPresetAll, handle, static_cast<void*>(out), error);
}
int VYK_SetPtzPreset(int* handle, const TPtzPresetInfo* info, int, int* error) {
    return RunFrameExport(kSetPreset, handle, static_cast<const void*>(info), error);
}

int VYK_GetPtzPathCruise(int* handle, int path, TPtzPathCruiseInfo* out, int* count, int* error) {
    TCruiseCall call{static_cast<uint8_t>(path), out, count, 0};
    const bool complete = out != nullptr && count != nullptr;
    return RunFrameExport(kGetPathCruise, handle, complete ? static_cast<void*>(&call) : nullptr,
                          error);
}
int VYK_SetPtzPathCruise(int* handle, int path, const TPtzPathCruiseInfo* info, int count,
                         int* error) {
    // The set only reads the points; the call record carries them beside the path and count.
    TCruiseCall call{static_cast<uint8_t>(path), const_cast<TPtzPathCruiseInfo*>(info), nullptr,
                     count};
    return RunFrameExport(kSetPathCruise, handle,
                          info != nullptr ? static_cast<const void*>(&call) : nullptr, error);
}
int VYK_SetPtzPathCruiseEvent(int* handle, const TPtzCruiseEventParam* param, int, int* error) {
    return RunFrameExport(kSetPathCruiseEvent, handle, static_cast<const void*>(param), error);
}

int VYK_GetTimeTask(int* handle, TPtzTimeTaskInfo* out, int, TPtzTimeTaskItem* items, int n, int,
                    char* modeCaps, int* modeCapsLen, int* error) {
    TTimeTaskCall call{out, items, n, modeCaps, modeCapsLen};
    const bool complete = out != nullptr && items != nullptr && n >= 0 && modeCaps != nullptr &&
                          modeCapsLen != nullptr;
    return RunFrameExport(kGetTimeTask, handle, complete ? static_cast<void*>(&call) : nullptr,
                          error);
}
int VYK_SetTimeTask(int* handle, const TPtzTimeTaskInfo* info, int, const TPtzTimeTaskItem* items,
                    int n, int, int* error) {
    // The set only reads the record and items; the call record carries them beside the count.
    TTimeTaskCall call{const_cast<TPtzTimeTaskInfo*>(info), const_cast<TPtzTimeTaskItem*>(items), n,
                       nullptr, nullptr};
    const bool complete = info != nullptr && items != nullptr && n >= 0;
    return RunFrameExport(kSetTimeTask, handle,
                          complete ? static_cast<const void*>(&call) : nullptr, error);
}

}  // extern "C"
