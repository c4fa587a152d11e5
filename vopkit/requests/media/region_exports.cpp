// The region exports of a video source (privacy masks, region of interest, encoder cut): each a
// row of the frame. The switch and picture sizes are one table; the masks' and the region's
// point lists, whose counts are attributes found by a part of their name, are hooks.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/media/enc_common.h"
#include "requests/media/video_source.h"
#include "vopkit/vykregion.h"

namespace {

using namespace cgixml;
using mediasrc::AttrContaining;
using mediasrc::NextNamed;

// The first nine bytes of every region record: the switch and the picture sizes.
using Head = TVideoEncCutInfo;
static_assert(offsetof(TVideoShieldInfo, heightmin) == offsetof(Head, heightmin) &&
              offsetof(TVideoRoiInfo, heightmin) == offsetof(Head, heightmin));
constexpr size_t kHeadBytes = offsetof(Head, x);

constexpr XmlField kHeadFields[] = {
    Bool("enabled", XML_AT(Head, enabled)),    U16("vgawidth", XML_AT(Head, vgawidth)),
    U16("vgaheight", XML_AT(Head, vgaheight)), U16("widthmin", XML_AT(Head, widthmin)),
    U16("heightmin", XML_AT(Head, heightmin)),
};
constexpr XmlRecord kHeadRecord{nullptr, false, kHeadBytes, kHeadFields};
static_assert(XmlRecordFits(kHeadRecord));

// The sizes of the header after its switch, as the sets send them behind a text of their own.
constexpr XmlField kSizeFields[] = {
    U16("vgawidth", XML_AT(Head, vgawidth)),
    U16("vgaheight", XML_AT(Head, vgaheight)),
    U16("widthmin", XML_AT(Head, widthmin)),
    U16("heightmin", XML_AT(Head, heightmin)),
};
constexpr XmlRecord kSizeRecord{nullptr, false, kHeadBytes, kSizeFields};
static_assert(XmlRecordFits(kSizeRecord));

// Masks: the switch, the common colour, then the sizes.
constexpr XmlField kShieldFields[] = {
    Bool("enabled", XML_AT(TVideoShieldInfo, enabled)),
    Text("allcolor", XML_AT(TVideoShieldInfo, allcolor)),
    Group(nullptr, 0, kSizeRecord),
};
constexpr XmlRecord kShieldRecord{nullptr, false, sizeof(TVideoShieldInfo), kShieldFields};
static_assert(XmlRecordFits(kShieldRecord));

constexpr XmlField kRoiFields[] = {
    Bool("enabled", XML_AT(TVideoRoiInfo, enabled)),
    Text("codelevel", XML_AT(TVideoRoiInfo, codelevel)),
    Group(nullptr, 0, kSizeRecord),
};
constexpr XmlRecord kRoiRecord{nullptr, false, sizeof(TVideoRoiInfo), kRoiFields};
static_assert(XmlRecordFits(kRoiRecord));

// The cut's one rectangle in a list of one.
constexpr XmlField kCutAreaFields[] = {
    U16("x", XML_AT(TVideoEncCutInfo, x)),
    U16("y", XML_AT(TVideoEncCutInfo, y)),
    U16("width", XML_AT(TVideoEncCutInfo, width)),
    U16("height", XML_AT(TVideoEncCutInfo, height)),
};
constexpr XmlRecord kCutAreaRecord{nullptr, true, sizeof(TVideoEncCutInfo), kCutAreaFields};
static_assert(XmlRecordFits(kCutAreaRecord));

constexpr XmlField kCutListFields[] = {
    Const("max", "1").Attr(),
    Const("size", "1").Attr(),
    Group("area", 0, kCutAreaRecord),
};
constexpr XmlRecord kCutListRecord{nullptr, false, sizeof(TVideoEncCutInfo), kCutListFields};
static_assert(XmlRecordFits(kCutListRecord));

constexpr XmlField kCutFields[] = {
    Group(nullptr, 0, kHeadRecord),
    Group("regioncoordinateslist", 0, kCutListRecord),
};
constexpr XmlRecord kCutRecord{nullptr, false, sizeof(TVideoEncCutInfo), kCutFields};
static_assert(XmlRecordFits(kCutRecord));

// The set records: the video source, then the get record.
constexpr XmlField kShieldParamFields[] = {
    Group(nullptr, offsetof(TVideoShieldParam, info), kShieldRecord)};
constexpr XmlRecord kShieldParamRecord{nullptr, false, sizeof(TVideoShieldParam),
                                       kShieldParamFields};
static_assert(XmlRecordFits(kShieldParamRecord));
constexpr XmlField kRoiParamFields[] = {Group(nullptr, offsetof(TVideoRoiParam, info), kRoiRecord)};
constexpr XmlRecord kRoiParamRecord{nullptr, false, sizeof(TVideoRoiParam), kRoiParamFields};
static_assert(XmlRecordFits(kRoiParamRecord));
constexpr XmlField kCutParamFields[] = {
    Group(nullptr, offsetof(TVideoEncCutParam, info), kCutRecord)};
constexpr XmlRecord kCutParamRecord{nullptr, false, sizeof(TVideoEncCutParam), kCutParamFields};
static_assert(XmlRecordFits(kCutParamRecord));

// A polygon as the records hold it: its type, its point count and the arrays of x and y.
struct Polygon {
    std::string_view type;
    uint8_t count;
    const uint16_t* x;  // copies of the packed arrays, aligned
    const uint16_t* y;
};

// "points" with the attributes size and type, holding count "point" items (x, y).
bool WritePoints(XmlDocument& doc, XmlNode* area, const Polygon& polygon) {
    XmlNode* points = AddNode_Text({}, doc, area, "points");
    if (points == nullptr || AddAttr_Int(doc, points, "size", polygon.count) == nullptr ||
        AddAttr_Text(doc, points, "type", polygon.type) == nullptr) {
        return false;
    }
    for (size_t j = 0; j < polygon.count; ++j) {
        XmlNode* point = AddNode_Text("information", doc, points, "point");
        if (AddNode_U32(polygon.x[j], doc, point, "x") == nullptr ||
            AddNode_U32(polygon.y[j], doc, point, "y") == nullptr) {
            return false;
        }
    }
    return true;
}

// The list of areas: "arealist" with the attributes max and size.
XmlNode* WriteAreaList(XmlDocument& doc, XmlNode* feature, int32_t max, int32_t size) {
    XmlNode* list = AddNode_Text({}, doc, feature, "arealist");
    if (list == nullptr || AddAttr_Int(doc, list, "max", max) == nullptr ||
        AddAttr_Int(doc, list, "size", size) == nullptr) {
        return nullptr;
    }
    return list;
}

// Masks: the first areacount masks, each an area of its points; name and colour stay the
// camera's. A count beyond an array is refused rather than read past the record.
bool Build_SetVideoShield(XmlDocument& doc, XmlNode* feature, const void* record,
                          TTempStrPool& /*pool*/) {
    const TVideoShieldInfo& info = static_cast<const TVideoShieldParam*>(record)->info;
    if (info.areacount > VYK_SHIELD_AREAS) {
        return false;
    }
    XmlNode* list = WriteAreaList(doc, feature, VYK_SHIELD_AREAS, info.areacount);
    if (list == nullptr) {
        return false;
    }
    for (size_t i = 0; i < info.areacount; ++i) {
        const TVideoShieldArea& area = info.area[i];
        if (area.pointcount > VYK_SHIELD_POINTS) {
            return false;
        }
        uint16_t x[VYK_SHIELD_POINTS];
        uint16_t y[VYK_SHIELD_POINTS];
        std::memcpy(x, area.x, sizeof(x));
        std::memcpy(y, area.y, sizeof(y));
        XmlNode* element = AddNode_Text("information", doc, list, "area");
        if (!WritePoints(doc, element, {FieldText(area.type), area.pointcount, x, y})) {
            return false;
        }
    }
    return true;
}

// The region: its area only when the switch is exactly 1.
bool Build_SetVideoRoi(XmlDocument& doc, XmlNode* feature, const void* record,
                       TTempStrPool& /*pool*/) {
    const TVideoRoiInfo& info = static_cast<const TVideoRoiParam*>(record)->info;
    XmlNode* list = WriteAreaList(doc, feature, 1, info.pointcount == 0 ? 0 : 1);
    if (list == nullptr) {
        return false;
    }
    if (info.enabled != 1) {
        return true;
    }
    if (info.pointcount > VYK_ROI_POINTS) {
        return false;
    }
    uint16_t x[VYK_ROI_POINTS];
    uint16_t y[VYK_ROI_POINTS];
    std::memcpy(x, info.x, sizeof(x));
    std::memcpy(y, info.y, sizeof(y));
    XmlNode* area = AddNode_Text("information", doc, list, "area");
    return WritePoints(doc, area, {FieldText(info.type), info.pointcount, x, y});
}

uint8_t Clamped(std::string_view count, size_t capacity) {
    return static_cast<uint8_t>(std::min<uint32_t>(DecimalValue(count), capacity));
}

// One area's polygon: the point count (clamped to capacity) and the type from the attributes of
// its points element, then the points in order while there are any.
template <size_t N>
void ReadPolygon(const XmlNode* area, char (&type)[N], uint8_t& count, uint16_t* x, uint16_t* y,
                 size_t capacity) {
    const XmlNode* points = FindChild(area, "points");
    if (points == nullptr) {
        return;
    }
    count = Clamped(AttrContaining(points, "size"), capacity);
    CopyField(type, N, AttrContaining(points, "type"));
    size_t j = 0;
    for (const XmlNode* point = FindChild(points, "point"); point != nullptr && j < count;
         point = NextNamed(point, "point"), ++j) {
        Analvze_XmlU16(point, &x[j], "x");
        Analvze_XmlU16(point, &y[j], "y");
    }
}

void Analvze_VideoShield(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TVideoShieldInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kShieldRecord, info);
    const XmlNode* list = FindChild(root, "arealist");
    info->areacount = Clamped(AttrContaining(list, "size"), VYK_SHIELD_AREAS);
    size_t i = 0;
    for (const XmlNode* area = FindChild(list, "area"); area != nullptr && i < info->areacount;
         area = NextNamed(area, "area"), ++i) {
        TVideoShieldArea& out = info->area[i];
        Analvze_XmlStr(area, "name", out.name);
        Analvze_XmlStr(area, "color", out.color);
        uint16_t x[VYK_SHIELD_POINTS] = {};
        uint16_t y[VYK_SHIELD_POINTS] = {};
        uint8_t count = 0;
        ReadPolygon(area, out.type, count, x, y, VYK_SHIELD_POINTS);
        out.pointcount = count;
        std::memcpy(out.x, x, sizeof(x));
        std::memcpy(out.y, y, sizeof(y));
    }
    const auto* get = static_cast<const mediaenc::TEncoderGet*>(record);
    mediasrc::PutStartTag(root, "allcolor", get->capText, get->capTextLen);
    mediaenc::SetInfoLen(record, sizeof(TVideoShieldInfo));
}

// The area count is the list's second attribute: 0 is no area (type "0"); without it the area's
// fields stay clear.
void Analvze_VideoRoi(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TVideoRoiInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kRoiRecord, info);
    mediaenc::SetInfoLen(record, sizeof(TVideoRoiInfo));
    const XmlNode* list = FindChild(root, "arealist");
    const XmlAttr* first = list != nullptr ? list->first_attribute() : nullptr;
    const XmlAttr* second = first != nullptr ? first->next_attribute() : nullptr;
    if (second == nullptr) {
        return;
    }
    if (DecimalValue(std::string_view(second->value(), second->value_size())) == 0) {
        CopyField(info->type, sizeof(info->type), "0");
        return;
    }
    uint16_t x[VYK_ROI_POINTS] = {};
    uint16_t y[VYK_ROI_POINTS] = {};
    uint8_t count = 0;
    ReadPolygon(FindChild(list, "area"), info->type, count, x, y, VYK_ROI_POINTS);
    info->pointcount = count;
    std::memcpy(info->x, x, sizeof(x));
    std::memcpy(info->y, y, sizeof(y));
}

void Analvze_VideoEncCut(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TVideoEncCutInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kCutRecord, info);
    mediaenc::SetInfoLen(record, sizeof(TVideoEncCutInfo));
}

bool Path_GetShield(const void* record, char* out, size_t size) {
    return mediasrc::VideoGetPath("shield", record, out, size);
}
bool Path_GetRoi(const void* record, char* out, size_t size) {
    return mediasrc::VideoGetPath("roi", record, out, size);
}
bool Path_GetEncCut(const void* record, char* out, size_t size) {
    return mediasrc::VideoGetPath("enccut", record, out, size);
}
// Every set record starts with its video source.
bool Path_SetShield(const void* record, char* out, size_t size) {
    return mediasrc::VideoSourcePath(*static_cast<const uint8_t*>(record), "shield", out, size);
}
bool Path_SetRoi(const void* record, char* out, size_t size) {
    return mediasrc::VideoSourcePath(*static_cast<const uint8_t*>(record), "roi", out, size);
}
bool Path_SetEncCut(const void* record, char* out, size_t size) {
    return mediasrc::VideoSourcePath(*static_cast<const uint8_t*>(record), "enccut", out, size);
}

constexpr TFrameRow kGetShield =
    PathGetRow("Get Video Shield", 2, "shieldinfo", Path_GetShield, Analvze_VideoShield);
constexpr TFrameRow kSetShield = PathSetRow(
    "Set Video Shield", 2, "shieldinfo", &kShieldParamRecord, Path_SetShield, Build_SetVideoShield);
constexpr TFrameRow kGetRoi =
    PathGetRow("Get Video Roi", 3, "roiinfo", Path_GetRoi, Analvze_VideoRoi);
// The region's set takes a buffer of the middle class: one of the small class cannot hold a
// region of four points with the login's document.
constexpr TFrameRow kSetRoi =
    PathSetRow("Set Video Roi", 2, "roiinfo", &kRoiParamRecord, Path_SetRoi, Build_SetVideoRoi);
constexpr TFrameRow kGetEncCut =
    PathGetRow("Get Video Enc Cut", 3, "enccutinfo", Path_GetEncCut, Analvze_VideoEncCut);
constexpr TFrameRow kSetEncCut =
    PathSetRow("Set Video Enc Cut", 3, "enccutinfo", &kCutParamRecord, Path_SetEncCut, nullptr);

}  // namespace

extern "C" {

int VYK_GetVideoShield(int* handle, int videoSource, TVideoShieldInfo* info, int32_t* infoLen,
                       char* capText, int32_t* capTextLen, int32_t* error) {
    mediaenc::TEncoderGet get =
        mediasrc::SourceGet(videoSource, info, infoLen, capText, capTextLen);
    return RunFrameExport(kGetShield, handle, &get, error);
}

int VYK_SetVideoShield(int* handle, const TVideoShieldParam* param, int /*reserved*/,
                       int32_t* error) {
    return RunFrameExport(kSetShield, handle, param, error);
}

int VYK_GetVideoRoi(int* handle, int videoSource, TVideoRoiInfo* info, int32_t* infoLen,
                    int32_t* error) {
    mediaenc::TEncoderGet get = mediasrc::SourceGet(videoSource, info, infoLen);
    return RunFrameExport(kGetRoi, handle, &get, error);
}

int VYK_SetVideoRoi(int* handle, const TVideoRoiParam* param, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kSetRoi, handle, param, error);
}

int VYK_GetVideoEncCut(int* handle, int videoSource, TVideoEncCutInfo* info, int32_t* infoLen,
                       int32_t* error) {
    mediaenc::TEncoderGet get = mediasrc::SourceGet(videoSource, info, infoLen);
    return RunFrameExport(kGetEncCut, handle, &get, error);
}

int VYK_SetVideoEncCut(int* handle, const TVideoEncCutParam* param, int /*reserved*/,
                       int32_t* error) {
    return RunFrameExport(kSetEncCut, handle, param, error);
}

}  // extern "C"
