// The dynamic-range and backlight modes of a channel, all on the one record and the element
// "dynamicmodeInfo": wide dynamic range, highlight compensation, fog through, gamma and smart
// infrared write their own mode word and the level and read the level back; backlight
// compensation writes the record's mode and level and, for a custom selection, the region, and
// reads the region back when its mode is a region mode.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/image/image_request.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykimagedynamic.h"

namespace {

using namespace cgixml;
using D = TImageDynamicModeInfo;

// Every row of this section, get and set alike, uses this one root element, so the path and the
// mode word in the body are what tell the features apart.
constexpr char kRoot[] = "dynamicmodeInfo";

// ---------------------------------------------------------------------------------------------
// The five features of a mode word and a level: the word is written, never read.

constexpr XmlField kWdrFields[] = {Const("mode", "wdr"), U8("wdrlevel", XML_AT(D, level))};
// The table maps its own level element onto the shared level member. A record with level 5 goes
// out as mode "hlc" and hlclevel 5, and the mode text the caller left in the record plays no part.
constexpr XmlField kHlcFields[] = {Const("mode", "hlc"), U8("hlclevel", XML_AT(D, level))};
constexpr XmlField kFogFields[] = {Const("mode", "fogthrough"),
                                   U8("fogthroughlevel", XML_AT(D, level))};
constexpr XmlField kGammaFields[] = {Const("mode", "gamma"), U8("gammalevel", XML_AT(D, level))};
constexpr XmlField kSmartIrFields[] = {Const("mode", "smartir"),
                                       U8("smartirlevel", XML_AT(D, level))};
// These records carry no element name because the row supplies the root, kRoot, and the fields go
// directly under it. kArea below is named because it is written as an element of its own.
constexpr XmlRecord kWdr{nullptr, false, sizeof(D), kWdrFields};
constexpr XmlRecord kHlc{nullptr, false, sizeof(D), kHlcFields};
constexpr XmlRecord kFog{nullptr, false, sizeof(D), kFogFields};
constexpr XmlRecord kGamma{nullptr, false, sizeof(D), kGammaFields};
constexpr XmlRecord kSmartIr{nullptr, false, sizeof(D), kSmartIrFields};

// ---------------------------------------------------------------------------------------------
// Backlight compensation

constexpr XmlField kBlcFields[] = {Text("mode", XML_AT(D, mode)), U8("blclevel", XML_AT(D, level))};
// Unlike the five features above, the mode here is the caller's text in both directions. The same
// table serves the set row, the read description and Analvze_BLC, so a change to it reaches all
// three.
constexpr XmlRecord kBlc{nullptr, false, sizeof(D), kBlcFields};

// The region as it is written: a rectangle of the first two points.
constexpr size_t kX = offsetof(D, x);
// kX and kY are byte offsets of the first point's coordinates. The second point's lie two bytes
// further, one 16-bit element on, and Analvze_BLC uses the same sums when it reads.
constexpr size_t kY = offsetof(D, y);
constexpr XmlField kFirstPointFields[] = {U16("x", kX, 2), U16("y", kY, 2)};
constexpr XmlField kSecondPointFields[] = {U16("x", kX + 2, 2), U16("y", kY + 2, 2)};
// The point and region records are nested at group offset 0, so their field offsets count from the
// start of D and not from the point. That is why each of them gives sizeof(D) as its size.
constexpr XmlRecord kFirstPoint{nullptr, false, sizeof(D), kFirstPointFields};
constexpr XmlRecord kSecondPoint{nullptr, false, sizeof(D), kSecondPointFields};
// Size and type are constants here: the record's own size and type members are filled by a read
// but not consulted by a write. The two groups share the name "point" and become siblings, so
// their order decides which corner comes first.
constexpr XmlField kRegionFields[] = {
    Const("size", "2").Attr(),
    Const("type", "rect").Attr(),
    Group("point", 0, kFirstPoint),
    Group("point", 0, kSecondPoint),
};
constexpr XmlRecord kRegion{nullptr, false, sizeof(D), kRegionFields};
constexpr XmlField kAreaFields[] = {
    Text("sel", XML_AT(D, sel)),
    U16("vgawidth", XML_AT(D, vgawidth)),
    U16("vgaheight", XML_AT(D, vgaheight)),
    U16("widthmin", XML_AT(D, widthmin)),
    U16("heightmin", XML_AT(D, heightmin)),
    Group("blcregion", 0, kRegion),
};
// This name must stay the same as the one Analvze_BLC looks up. The table is used for writing
// only; the read picks the parts by hand because it also needs the start tag of "sel", the
// region's attributes and the last point.
constexpr XmlRecord kArea{"hlcarea", false, sizeof(D), kAreaFields};

// The check runs at compile time, and a further top-level table gets it only when it is given a
// term of its own here.
static_assert(XmlRecordFits(kWdr) && XmlRecordFits(kHlc) && XmlRecordFits(kFog) &&
              XmlRecordFits(kGamma) && XmlRecordFits(kSmartIr) && XmlRecordFits(kBlc) &&
              XmlRecordFits(kArea));

// The region follows the mode and level only for a custom selection.
bool Build_SetBLC(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    // The D is reached through PrefixedInfo, in step with the kPrefixed table on the set row, and
    // not by casting the record directly.
    const auto* info = PrefixedInfo<D>(record);
    // The selection decides here, not the mode, while the read below decides by the mode.
    // Returning true without adding anything lets the request go out with mode and level alone.
    if (!Holds(FieldText(info->sel), "custom")) {
        return true;
    }
    // A null result means the area could not be written; it is passed on as false, the same answer
    // a build gives for a record that cannot be sent.
    return WriteRecord(doc, feature, kArea, info) != nullptr;
}

// Mode and level; in a region mode also the selection with its start tag as the capability
// text, the region's shape from its attributes and the first and last of its points. Parts of
// the region the reply lacks stay cleared.
void Analvze_BLC(const XmlNode* root, void* record) {
    // The record of a get is not the D itself but a bundle of the caller's pointers: the info to
    // fill, the capability text and its length.
    const auto* out = static_cast<const TImageGetOut*>(record);
    auto* info = static_cast<D*>(out->info);
    // Clearing comes before the test of root, so a reply without a root element leaves zeros and
    // not the caller's old values.
    std::memset(info, 0, sizeof(D));
    if (root == nullptr) {
        return;
    }
    // This has to run before the mode test below, which judges the text just stored in info.
    ReadFields(root, kBlc, info);
    // Leaving here, or above for a missing root, touches neither capText nor capLen.
    if (!Holds(FieldText(info->mode), "regionblc")) {
        return;
    }
    const XmlNode* area = FindChild(root, "hlcarea");
    Analvze_XmlStr(area, "sel", info->sel);
    // The extra byte is for the terminator. The assertion ties the buffer to the capability size,
    // so the copy into capText below has room for the whole tag.
    char tag[kAttrLimit + 1];
    static_assert(sizeof(tag) <= VYK_IMAGE_CAPABILITY_BYTES);
    Analvze_XmlAttrs(area, "sel", tag);
    // The length is measured on the stored copy afterwards, so it counts the characters in capText
    // without the terminator.
    CopyField(out->capText, VYK_IMAGE_CAPABILITY_BYTES, tag);
    *out->capLen = static_cast<int>(std::strlen(out->capText));

    const XmlNode* region = FindChild(area, "blcregion");
    if (region == nullptr) {
        return;
    }
    // The loop accepts the attributes in either order and ignores others. Names and values are
    // taken with their sizes, so nothing here depends on a terminator in the parsed text.
    for (const XmlAttr* a = region->first_attribute(); a != nullptr; a = a->next_attribute()) {
        const std::string_view name(a->name(), a->name_size());
        const std::string_view value(a->value(), a->value_size());
        if (Holds(name, "size")) {
            // The size is what the attribute says, not a count of the points found, and can exceed
            // the two points kept below.
            info->size = static_cast<uint8_t>(DecimalValue(value));
        }
        if (Holds(name, "type")) {
            CopyField(info->type, sizeof(info->type), value);
        }
    }
    const XmlNode* first = FindChild(region, "point");
    // Starting from the first point makes a reply with a single point fill both places: one point
    // (5, 6) gives x = {5, 5} and y = {6, 6}.
    const XmlNode* last = first;
    for (const XmlNode* p = first; p != nullptr; p = p->next_sibling("point")) {
        last = p;
    }
    if (first == nullptr) {
        return;
    }
    // The members are addressed by byte offset, as in the write tables, so both directions agree
    // on where a point lies.
    auto* bytes = reinterpret_cast<char*>(info);
    Analvze_XmlU16(first, bytes + kX, "x");
    Analvze_XmlU16(first, bytes + kY, "y");
    // With points (10, 10), (50, 10) and (50, 40) the first and last are kept, giving x = {10, 50}
    // and y = {10, 40}; the middle one is passed over.
    Analvze_XmlU16(last, bytes + kX + 2, "x");
    Analvze_XmlU16(last, bytes + kY + 2, "y");
}

constexpr const char* kSelCap[] = {"sel"};

// An empty list means no element is wanted for the capability text, which fits GetPlain handing
// over no buffer for it.
constexpr TImageRead kWdrRead{&kWdr, {}};
constexpr TImageRead kHlcRead{&kHlc, {}};
constexpr TImageRead kFogRead{&kFog, {}};
constexpr TImageRead kGammaRead{&kGamma, {}};
constexpr TImageRead kSmartIrRead{&kSmartIr, {}};
// The list names "sel", the same element whose start tag Analvze_BLC takes as the capability text.
constexpr TImageRead kBlcRead{&kBlc, kSelCap};

// ---------------------------------------------------------------------------------------------
// Rows

constexpr char kWdrPath[] = "imageenhance//wdr";
// The paths are named arrays because they serve as template arguments, and a string literal cannot
// be one directly.
constexpr char kHlcReadPath[] = "dynamicmode//hlc";
constexpr char kDynamicPath[] = "dynamicmode";
constexpr char kFogPath[] = "imageenhance//fogthrough";
constexpr char kGammaPath[] = "imageenhance//gamma";
constexpr char kSmartIrPath[] = "imageenhance//smartir";

constexpr TFrameRow kGetWdr = ImageGetRow<kWdrPath>("image WDR", kRoot);
constexpr TFrameRow kSetWdr = ImageSetRow<kWdrPath>("image WDR", kRoot, &kPrefixed<kWdr>);
// Highlight compensation reads on a path of its own and writes on the backlight's.
constexpr TFrameRow kGetHlc = ImageGetRow<kHlcReadPath>("image HLC", kRoot);
// This row shares its path and root with kSetBlc. Only the body differs, so the constant "hlc"
// from the table is what marks the request.
constexpr TFrameRow kSetHlc = ImageSetRow<kDynamicPath>("image HLC", kRoot, &kPrefixed<kHlc>);
constexpr TFrameRow kGetFog = ImageGetRow<kFogPath>("image FogThrough", kRoot);
constexpr TFrameRow kSetFog = ImageSetRow<kFogPath>("image FogThrough", kRoot, &kPrefixed<kFog>);
constexpr TFrameRow kGetGamma = ImageGetRow<kGammaPath>("image Gamma", kRoot);
constexpr TFrameRow kSetGamma = ImageSetRow<kGammaPath>("image Gamma", kRoot, &kPrefixed<kGamma>);
constexpr TFrameRow kGetSmartIr = ImageGetRow<kSmartIrPath>("image SmartIR", kRoot);
constexpr TFrameRow kSetSmartIr =
    ImageSetRow<kSmartIrPath>("image SmartIR", kRoot, &kPrefixed<kSmartIr>);
// Backlight compensation is the one feature here whose get row brings its own parse function,
// since its region does not fit a plain field table.
constexpr TFrameRow kGetBlc = ImageGetRow<kDynamicPath>("image BLC", kRoot, Analvze_BLC);
// The table supplies mode and level, and Build_SetBLC then adds the area when the selection asks
// for it.
constexpr TFrameRow kSetBlc =
    ImageSetRow<kDynamicPath>("image BLC", kRoot, &kPrefixed<kBlc>, Build_SetBLC);

// The two null arguments stand for the capability text and its length, so this suits only reads
// whose capability list is empty.
int GetPlain(const TFrameRow& row, const TImageRead& read, int* handle, int channel, D* out,
             int* error) {
    return GetImage(row, read, handle, channel, out, nullptr, nullptr, error);
}

}  // namespace

extern "C" {

int VYK_GetWDR(int* handle, int channel, TImageDynamicModeInfo* out, int*, int* error) {
    return GetPlain(kGetWdr, kWdrRead, handle, channel, out, error);
}
// The unnamed parameter is an int here and a pointer in the neighbouring gets. C linkage keeps
// parameter types out of the symbol, so the linker would not notice a caller built against a
// different signature.
int VYK_GetHLC(int* handle, int channel, TImageDynamicModeInfo* out, int, int* error) {
    return GetPlain(kGetHlc, kHlcRead, handle, channel, out, error);
}
int VYK_GetFogThrough(int* handle, int channel, TImageDynamicModeInfo* out, int*, int* error) {
    return GetPlain(kGetFog, kFogRead, handle, channel, out, error);
}
int VYK_GetGamma(int* handle, int channel, TImageDynamicModeInfo* out, int*, int* error) {
    return GetPlain(kGetGamma, kGammaRead, handle, channel, out, error);
}
int VYK_GetSmartIR(int* handle, int channel, TImageDynamicModeInfo* out, int*, int* error) {
    return GetPlain(kGetSmartIr, kSmartIrRead, handle, channel, out, error);
}
// The only get of this group that passes the caller's capability buffers on; Analvze_BLC fills
// them for a region mode.
int VYK_GetBLC(int* handle, int channel, TImageDynamicModeInfo* out, int*, char* capText,
               int* capLen, int* error) {
    return GetImage(kGetBlc, kBlcRead, handle, channel, out, capText, capLen, error);
}

// The sets take no channel argument, so whatever the row needs for its path has to come from the
// record.
int VYK_SetWDR(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetWdr, handle, record, error);
}
int VYK_SetHLC(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetHlc, handle, record, error);
}
int VYK_SetFogThrough(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetFog, handle, record, error);
}
int VYK_SetGamma(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetGamma, handle, record, error);
}
int VYK_SetSmartIR(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetSmartIr, handle, record, error);
}
int VYK_SetBLC(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetBlc, handle, record, error);
}

}  // extern "C"
