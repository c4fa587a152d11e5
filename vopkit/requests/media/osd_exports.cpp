// The OSD settings exports of a video source: the three gets of the OSD data (one request, three
// readers), the common settings and the item list, each a row of the frame. The settings are
// tables; the capability names, the item list and the replaced caller text are hooks.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cgixml_groups.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/media/enc_common.h"
#include "requests/media/video_source.h"
#include "vopkit/vykosd.h"

namespace {

using namespace cgixml;
using mediasrc::NextNamed;

// The settings as a get reads them from commparam (every group over the whole record).
constexpr XmlField kTimeReadFields[] = {
    Text("format", XML_AT(TOsdInfo, format)),
    Bool("singlerow", XML_AT(TOsdInfo, singlerow)),
};
// The size is that of the whole TOsdInfo, not of its time part, because the positions in the table
// count from the start of the record. The same holds for the font and gauge records below.
constexpr XmlRecord kTimeReadRecord{nullptr, false, sizeof(TOsdInfo), kTimeReadFields};
static_assert(XmlRecordFits(kTimeReadRecord));

constexpr XmlField kFontReadFields[] = {
    Text("name", XML_AT(TOsdInfo, name)),       Text("color", XML_AT(TOsdInfo, color)),
    Text("bkcolor", XML_AT(TOsdInfo, bkcolor)), Bool("transparent", XML_AT(TOsdInfo, transparent)),
    Bool("edge", XML_AT(TOsdInfo, edge)),
};
constexpr XmlRecord kFontReadRecord{nullptr, false, sizeof(TOsdInfo), kFontReadFields};
static_assert(XmlRecordFits(kFontReadRecord));

// These four go by element name, so the order here need not match the one used when the margins
// are sent.
constexpr XmlField kGaugeReadFields[] = {
    U8("top", XML_AT(TOsdInfo, top)),
    U8("bottom", XML_AT(TOsdInfo, bottom)),
    U8("left", XML_AT(TOsdInfo, left)),
    U8("right", XML_AT(TOsdInfo, right)),
};
constexpr XmlRecord kGaugeReadRecord{nullptr, false, sizeof(TOsdInfo), kGaugeReadFields};
static_assert(XmlRecordFits(kGaugeReadRecord));

// The groups sit at position 0 because their own fields already carry positions within the whole
// TOsdInfo; any other base would shift them onto the wrong members. The upload flag and the
// resolution are read here but have no row in the write tables.
constexpr XmlField kCommReadFields[] = {
    Bool("isuploadosdpic", XML_AT(TOsdInfo, isuploadosdpic)),
    U16("resolutionwidth", XML_AT(TOsdInfo, resolutionwidth)),
    U16("resolutionheight", XML_AT(TOsdInfo, resolutionheight)),
    Group("time", 0, kTimeReadRecord),
    Group("font", 0, kFontReadRecord),
    Group("gauge", 0, kGaugeReadRecord),
};
constexpr XmlRecord kCommReadRecord{nullptr, false, sizeof(TOsdInfo), kCommReadFields};
static_assert(XmlRecordFits(kCommReadRecord));

// The outermost level holds nothing but commparam, so ReadFields can start at the reply's root and
// reach every setting through nested groups.
constexpr XmlField kOsdInfoFields[] = {Group("commparam", 0, kCommReadRecord)};
constexpr XmlRecord kOsdInfoRecord{nullptr, false, sizeof(TOsdInfo), kOsdInfoFields};
static_assert(XmlRecordFits(kOsdInfoRecord));

// The settings as a set sends them: singlerow before format, the margins top, left, right,
// bottom.
constexpr XmlField kTimeWriteFields[] = {
    Bool("singlerow", XML_AT(TOsdParam, singlerow)),
    Text("format", XML_AT(TOsdParam, format)),
};
constexpr XmlRecord kTimeWriteRecord{nullptr, true, sizeof(TOsdParam), kTimeWriteFields};
static_assert(XmlRecordFits(kTimeWriteRecord));

constexpr XmlField kFontWriteFields[] = {
    Text("name", XML_AT(TOsdParam, name)),
    Text("color", XML_AT(TOsdParam, color)),
    Text("bkcolor", XML_AT(TOsdParam, bkcolor)),
    Bool("transparent", XML_AT(TOsdParam, transparent)),
    Bool("edge", XML_AT(TOsdParam, edge)),
};
constexpr XmlRecord kFontWriteRecord{nullptr, true, sizeof(TOsdParam), kFontWriteFields};
static_assert(XmlRecordFits(kFontWriteRecord));

constexpr XmlField kGaugeWriteFields[] = {
    U8("top", XML_AT(TOsdParam, top)),
    U8("left", XML_AT(TOsdParam, left)),
    U8("right", XML_AT(TOsdParam, right)),
    U8("bottom", XML_AT(TOsdParam, bottom)),
};
constexpr XmlRecord kGaugeWriteRecord{nullptr, true, sizeof(TOsdParam), kGaugeWriteFields};
static_assert(XmlRecordFits(kGaugeWriteRecord));

// The read tables cannot be reused here: these positions are taken from TOsdParam, while the read
// ones are taken from TOsdInfo. A setting that is both read and sent therefore needs a row in each
// set of tables.
constexpr XmlField kCommWriteFields[] = {
    Group("time", 0, kTimeWriteRecord),
    Group("font", 0, kFontWriteRecord),
    Group("gauge", 0, kGaugeWriteRecord),
};
constexpr XmlRecord kCommWriteRecord{nullptr, true, sizeof(TOsdParam), kCommWriteFields};
static_assert(XmlRecordFits(kCommWriteRecord));

constexpr XmlField kOsdParamFields[] = {Group("commparam", 0, kCommWriteRecord)};
constexpr XmlRecord kOsdParamRecord{nullptr, false, sizeof(TOsdParam), kOsdParamFields};
static_assert(XmlRecordFits(kOsdParamRecord));

// An empty commparam, then osdlist with its size and the first count items. A count beyond the
// record's array is refused rather than read past it.
bool Build_SetOsdList(XmlDocument& doc, XmlNode* feature, const void* record,
                      TTempStrPool& /*pool*/) {
    const auto* param = static_cast<const TOsdListParam*>(record);
    // The count is checked before any node is added, and a count equal to VYK_OSD_ITEMS still
    // passes. commparam is created by the second operand, which puts it ahead of osdlist in the
    // request.
    if (param->count > VYK_OSD_ITEMS || AddNode_Text({}, doc, feature, "commparam") == nullptr) {
        return false;
    }
    XmlNode* list = AddNode_Text({}, doc, feature, "osdlist");
    // The size attribute and the loop below use the same count, so the announced number matches
    // the items written. With a count of 0 the list goes out with size 0 and no items.
    if (list == nullptr || AddAttr_Int(doc, list, "size", param->count) == nullptr) {
        return false;
    }
    for (size_t i = 0; i < param->count; ++i) {
        if (AddNode_Osd(doc, list, &param->item[i]) == nullptr) {
            return false;
        }
    }
    return true;
}

void Analvze_Osd(const XmlNode* root, void* record) {
    // The record is the TEncoderGet that VYK_GetOsd fills, not the caller's TOsdInfo. ClearedInfo
    // yields the caller's structure, or null when there is nothing to fill, and the reader then
    // stops without writing.
    auto* info = mediaenc::ClearedInfo<TOsdInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kOsdInfoRecord, info);
    const auto* get = static_cast<const mediaenc::TEncoderGet*>(record);
    // The caller's text buffer gets the start tag of the font's name element, a separate output
    // beside the name field filled above. The lookups are nested, so the result of a missing
    // commparam goes straight into the next FindChild.
    mediasrc::PutStartTag(FindChild(FindChild(root, "commparam"), "font"), "name", get->capText,
                          get->capTextLen);
    // The length is set last, once the structure has been filled, and is its full size whatever
    // the reply held.
    mediaenc::SetInfoLen(record, sizeof(TOsdInfo));
}

// The first attribute values of four settings, and the names of the capabilities the camera
// has, each with a blank, as far as they fit.
void Analvze_OsdCap(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TOsdCapInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    // No field table is used here because the values wanted are attributes, not element texts. The
    // time and font elements are the same ones Analvze_Osd reads for their content.
    const XmlNode* comm = FindChild(root, "commparam");
    const XmlNode* font = FindChild(comm, "font");
    Analvze_XmlAttr(FindChild(comm, "time"), "format", info->format);
    Analvze_XmlAttr(font, "name", info->name);
    Analvze_XmlAttr(font, "color", info->color);
    Analvze_XmlAttr(font, "bkcolor", info->bkcolor);
    std::string caps;
    // The size test ends the walk once the text has reached the field's size. Each round adds at
    // most that size plus one blank, so a long reply cannot grow the string beyond twice the
    // field.
    for (const XmlNode* cap = FindChild(FindChild(comm, "osdcaps"), "cap");
         cap != nullptr && caps.size() < sizeof(info->caps); cap = NextNamed(cap, "cap")) {
        const XmlAttr* first = cap->first_attribute();
        // A capability counts only if it has an attribute and its own text reads as true. Three
        // caps with first attributes a, b and c and the texts true, false and true give "a c ",
        // with the blank after the last name kept.
        if (first != nullptr && TrueText(std::string_view(cap->value(), cap->value_size()))) {
            caps.append(std::string_view(first->value(), first->value_size())
                            .substr(0, sizeof(info->caps)));
            caps += ' ';
        }
    }
    CopyField(info->caps, sizeof(info->caps), caps);
    mediaenc::SetInfoLen(record, sizeof(TOsdCapInfo));
}

// The items in document order, at most the record's; a reply without osdlist reads nothing.
void Analvze_OsdList(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TOsdListInfo>(root, record);
    const XmlNode* list = FindChild(root, "osdlist");
    // ClearedInfo has already run when the missing list is noticed, so this early return comes
    // after the clearing but before SetInfoLen.
    if (info == nullptr || list == nullptr) {
        return;
    }
    size_t n = 0;
    // The bound on n keeps the write within info->item; further osd elements are ignored. Both the
    // start and the step select by name, so other elements between the items take up no index.
    for (const XmlNode* osd = FindChild(list, "osd"); osd != nullptr && n < VYK_OSD_ITEMS;
         osd = NextNamed(osd, "osd"), ++n) {
        ReadFields(osd, kOsdRecord, &info->item[n]);
    }
    mediaenc::SetInfoLen(record, sizeof(TOsdListInfo));
}

// Gets and sets share this path. What differs is the row's kind and its reader or body, so a
// change here moves all five requests.
constexpr char kOsdData[] = "osd//data";

bool Path_GetOsdData(const void* record, char* out, size_t size) {
    return mediasrc::VideoGetPath(kOsdData, record, out, size);
}
// Both set records start with their video source.
bool Path_SetOsdData(const void* record, char* out, size_t size) {
    // Only the first byte of the record is read, so the video source must stay the first, one-byte
    // member of TOsdParam and TOsdListParam. Moving it would direct the request to another source
    // without a compile error.
    return mediasrc::VideoSourcePath(*static_cast<const uint8_t*>(record), kOsdData, out, size);
}

// The three get rows ask for the same path and root name and differ in their trace text and
// reader. Each reader casts to its own structure, so a row must be run only by the export that
// passes the matching type.
constexpr TFrameRow kGetOsdCap =
    PathGetRow("Get Osd Cap", 1, "osdinfo", Path_GetOsdData, Analvze_OsdCap);
constexpr TFrameRow kGetOsd = PathGetRow("Get Osd", 1, "osdinfo", Path_GetOsdData, Analvze_Osd);
constexpr TFrameRow kGetOsdList =
    PathGetRow("Get Osd List", 1, "osdinfo", Path_GetOsdData, Analvze_OsdList);

// TOsdParam is described completely by its table, so this row needs no build hook. The list row
// below is the reverse: it passes no table, and Build_SetOsdList writes the whole body.
constexpr TFrameRow kSetOsd =
    PathSetRow("Set Osd", 2, "osdinfo", &kOsdParamRecord, Path_SetOsdData);
constexpr TFrameRow kSetOsdList =
    PathSetRow("Set Osd List", 1, "osdinfo", nullptr, Path_SetOsdData, Build_SetOsdList);

}  // namespace

extern "C" {

int VYK_GetOsdCap(int* handle, int videoSource, TOsdCapInfo* info, int32_t* infoLen,
                  int32_t* error) {
    mediaenc::TEncoderGet get = mediasrc::SourceGet(videoSource, info, infoLen);
    return RunFrameExport(kGetOsdCap, handle, &get, error);
}

int VYK_GetOsd(int* handle, int videoSource, TOsdInfo* info, int32_t* infoLen, char* capText,
               int32_t* capTextLen, int32_t* error) {
    // get lives on this stack frame and only carries the caller's pointers to the reader. capText
    // and capTextLen are handed over here because Analvze_Osd is the one reader of the three that
    // uses them.
    mediaenc::TEncoderGet get =
        mediasrc::SourceGet(videoSource, info, infoLen, capText, capTextLen);
    return RunFrameExport(kGetOsd, handle, &get, error);
}

int VYK_SetOsd(int* handle, const TOsdParam* param, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kSetOsd, handle, param, error);
}

int VYK_GetOsdList(int* handle, int videoSource, TOsdListInfo* info, int32_t* infoLen,
                   int32_t* error) {
    mediaenc::TEncoderGet get = mediasrc::SourceGet(videoSource, info, infoLen);
    return RunFrameExport(kGetOsdList, handle, &get, error);
}

int VYK_SetOsdList(int* handle, const TOsdListParam* param, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kSetOsdList, handle, param, error);
}

}  // extern "C"
