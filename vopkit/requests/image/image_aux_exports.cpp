// Image features without a channel argument: the fill-light plug-in, colorize and the hot-point
// switch of channel 1 (read by a GET without a body), the assist tele-zoom and malfunction
// settings and the MTCF mode of video channel 1. Mode and level numbers travel as words.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/image/image_request.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykimageaux.h"

namespace {

using namespace cgixml;

// Mode and level texts of a reply are judged in a working copy of this many bytes.
constexpr size_t kWordBytes = 20;

// The reply's text of `name` under root, cut to kWordBytes - 1 characters (empty when missing).
struct ReplyWord {
    ReplyWord(const XmlNode* root, const char* name) { Analvze_XmlStr(root, name, text); }
    // The qualification is needed: inside the struct the plain name would find this member and not
    // the free function.
    bool Holds(std::string_view part) const { return ::Holds(text, part); }
    // The call in the constructor passes no length, so this must remain an array whose extent the
    // callee can see; it holds 19 characters and the terminator.
    char text[kWordBytes];
};

// Any non-zero mode is sent as "open", so a 7 that is written comes back as 1 from the parse
// functions below. The literals have static storage and outlive the document that is being built.
const char* OpenClose(uint8_t mode) {
    return mode == 0 ? "close" : "open";
}

// ---------------------------------------------------------------------------------------------
// Fill light: the mode, and the brightness and threshold of the modes that take them

using F = TFillLightInfo;
// The read takes all three elements through this one table. The write uses the two smaller tables
// below, because there the levels depend on the mode.
constexpr XmlField kFillLightFields[] = {
    Text("mode", XML_AT(F, mode)),
    U16("brightness", XML_AT(F, brightness)),
    U16("threshold", XML_AT(F, threshold)),
};
constexpr XmlRecord kFillLight{nullptr, false, sizeof(F), kFillLightFields};
constexpr XmlField kFillModeFields[] = {Text("mode", XML_AT(F, mode))};
constexpr XmlRecord kFillMode{nullptr, false, sizeof(F), kFillModeFields};
constexpr XmlField kFillLevelFields[] = {
    U16("brightness", XML_AT(F, brightness)),
    U16("threshold", XML_AT(F, threshold)),
};
constexpr XmlRecord kFillLevels{nullptr, false, sizeof(F), kFillLevelFields};

bool Build_SetFillLight(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* info = static_cast<const F*>(record);
    const std::string_view mode = FieldText(info->mode);
    // The comparison is exact. A mode "manual" with brightness 40 and threshold 10 sends all three
    // elements, "auto" sends the mode alone, and an empty text counts as a mode that takes levels.
    if (mode != "auto" && mode != "close") {
        WriteFields(doc, feature, kFillLevels, info);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Colorize and hot point

constexpr XmlField kColorizeFields[] = {Text("colorize", XML_AT(TColorizeInfo, colorize))};
// The same table reads the text for Analvze_ColorSize and writes it for the set row.
constexpr XmlRecord kColorize{nullptr, false, sizeof(TColorizeInfo), kColorizeFields};
constexpr XmlField kHotPointFields[] = {Text("enable", XML_AT(THotPointInfo, enable))};
constexpr XmlRecord kHotPoint{nullptr, false, sizeof(THotPointInfo), kHotPointFields};

// Where VYK_GetColorSize writes.
struct TColorizeOut {
    TColorizeInfo* info;
    char* attrText;  // VYK_COLORIZE_ATTR_BYTES bytes
};

// The record is the TColorizeOut pair that VYK_GetColorSize puts together, not a TColorizeInfo;
// casting it to the latter would overwrite the two pointers.
void Analvze_ColorSize(const XmlNode* root, void* record) {
    const auto* out = static_cast<const TColorizeOut*>(record);
    // The info is cleared even when there is no root element; attrText is written only when there
    // is one.
    std::memset(out->info, 0, sizeof(TColorizeInfo));
    if (root == nullptr) {
        return;
    }
    ReadFields(root, kColorize, out->info);
    Analvze_XmlAttr(root, "colorize", out->attrText, VYK_COLORIZE_ATTR_BYTES);
}

// ---------------------------------------------------------------------------------------------
// Assist tele zoom

using Z = TAssTeleZoomInfo;
// The counters, in the order they are written.
constexpr XmlField kTeleCounterFields[] = {
    U32("adjhigh", XML_AT(Z, adjhigh)),
    U32("telezoominratio", XML_AT(Z, telezoominratio)),
    U32("telecurlevel", XML_AT(Z, telecurlevel)),
    U32("telemultval", XML_AT(Z, telemultval)),
    U32("wideratio", XML_AT(Z, wideratio)),
    U32("midwidth", XML_AT(Z, midwidth)),
    U32("midheight", XML_AT(Z, midheight)),
};
// Mode, level and widescale are left out of this table because each needs a conversion, which the
// build and parse functions do by hand.
constexpr XmlRecord kTeleCounters{nullptr, false, sizeof(Z), kTeleCounterFields};

// The index is the level number: 0 is "high", 1 "middle", 2 "low" and 3 "custom". Both directions
// use the array, so reordering it changes the meaning of stored levels.
constexpr const char* kLevelWords[] = {"high", "middle", "low", "custom"};

bool Build_AssTeleZoomInfo(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    Z info;
    // Working on a copy gives properly aligned members whatever the address of the caller's record
    // is.
    std::memcpy(&info, record, sizeof(info));
    // The scale goes in hundredths, rounded; a value whose hundredths are no 32-bit unsigned
    // number cannot be sent.
    const double hundredths = static_cast<double>(info.widescale * 100) + 0.5;
    // A scale of 1.25 becomes 125.5 and is cut to 125 by the cast further down. The condition is
    // written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too. The test comes before any node is added and keeps the cast within the range of
    // uint32_t.
    if (!(hundredths >= 0 && hundredths < 4294967296.0)) {
        return false;
    }
    AddNode_Text(OpenClose(info.mode), doc, feature, "mode");
    // Every level from 3 up is sent as "custom", so a 9 cannot index past the four words.
    AddNode_Text(kLevelWords[info.level < 3 ? info.level : 3], doc, feature, "level");
    WriteFields(doc, feature, kTeleCounters, &info);
    XmlNode* scale = AddNode_U32(static_cast<uint32_t>(hundredths), doc, feature, "widescale");
    // The attribute belongs to the widescale element just added, and its name is wire text to be
    // kept as spelled. Failing to add it makes the whole build fail.
    return AddAttr_Text(doc, scale, "mutiple", "2") != nullptr;
}

// Only the three converted members are handled here; the counters are left to the table on the get
// row. Without a root element this function changes nothing.
void Analvze_AssTeleZoomInfo(const XmlNode* root, void* record) {
    if (root == nullptr) {
        return;
    }
    auto* info = static_cast<Z*>(record);
    info->mode = ReplyWord(root, "mode").Holds("open") ? 1 : 0;
    const ReplyWord level(root, "level");
    // Level 0 is also the result when the element is missing or its word is not in the list, so
    // the caller cannot tell those cases from "high".
    info->level = 0;
    for (uint8_t i = 0; i < 4; ++i) {
        // The first word that matches wins, in the order of kLevelWords.
        if (level.Holds(kLevelWords[i])) {
            info->level = i;
            break;
        }
    }
    uint32_t scale = 0;
    Analvze_XmlU32(root, &scale, "widescale");
    // The inverse of the build: a received 125 becomes 1.25.
    const float widescale = static_cast<float>(scale) / 100;
    // The float is copied in by offset as bytes, which asks nothing of the alignment of the
    // caller's record.
    std::memcpy(reinterpret_cast<char*>(info) + offsetof(Z, widescale), &widescale,
                sizeof(widescale));
}

// ---------------------------------------------------------------------------------------------
// Assist malfunction

using M = TAssMalfInfo;
constexpr XmlField kMalfParamFields[] = {
    U32("param1", XML_AT(M, param1)),
    U32("param2", XML_AT(M, param2)),
};
// The mode is missing here because it travels as a word; the build and parse functions below
// convert it on either side of this table.
constexpr XmlRecord kMalfParams{nullptr, false, sizeof(M), kMalfParamFields};

bool Build_AssMalfInfo(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* info = static_cast<const M*>(record);
    AddNode_Text(OpenClose(info->mode), doc, feature, "mode");
    WriteFields(doc, feature, kMalfParams, info);
    return true;
}

// The parameters come through the get row's table, so only the mode is set, and a missing root
// leaves it untouched.
void Analvze_AssMalfInfo(const XmlNode* root, void* record) {
    if (root != nullptr) {
        static_cast<M*>(record)->mode = ReplyWord(root, "mode").Holds("open") ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// MTCF: "stream2" for 0, "ldc" for 1; another value sends the element empty

bool Build_SetMTCF(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const uint8_t mode = static_cast<const TMtcfInfo*>(record)->mode;
    if (mode <= 1) {
        AddNode_Text(mode == 0 ? "stream2" : "ldc", doc, feature, "mode");
    }
    return true;
}

void Analvze_MTCF(const XmlNode* root, void* record) {
    auto* info = static_cast<TMtcfInfo*>(record);
    // The default is set before root is tested, so 0 stands for "stream2" as well as for a missing
    // or unknown word.
    info->mode = 0;
    if (root == nullptr) {
        return;
    }
    const ReplyWord mode(root, "mode");
    // "stream2" is tested first and takes precedence: a text in which both words are found gives
    // 0.
    if (!mode.Holds("stream2") && mode.Holds("ldc")) {
        info->mode = 1;
    }
}

// A compile-time check of each field table in this section; a new table needs a term here to be
// covered.
static_assert(XmlRecordFits(kFillLight) && XmlRecordFits(kFillMode) && XmlRecordFits(kFillLevels) &&
              XmlRecordFits(kColorize) && XmlRecordFits(kHotPoint) &&
              XmlRecordFits(kTeleCounters) && XmlRecordFits(kMalfParams));

// ---------------------------------------------------------------------------------------------
// Rows

constexpr char kFillLightPath[] = "//zuvapi//ext//plugin//filllight";
// The set's path ends in a blank: its request line has two blanks before the version.
constexpr char kFillLightSetPath[] = "//zuvapi//ext//plugin//filllight ";
// These are full paths with the number already in them, which is why the exports below have no
// channel parameter.
constexpr char kColorizePath[] = "//zuvapi//image//1//colorize";
constexpr char kHotPointPath[] = "//zuvapi//image//1//hotpointswitch";
constexpr char kTeleZoomPath[] = "//zuvapi//assist//telezoom//1";
constexpr char kMalfPath[] = "//zuvapi//assist//malf//1";
constexpr char kMtcfPath[] = "//zuvapi//video//1//mtcf";

// The row is taken by value and returned changed, so it can be used in constant expressions. Both
// functions are replaced, and a nullptr argument therefore removes whatever the row held.
constexpr TFrameRow With(TFrameRow row, FrameBuildFn build, FrameParseFn parse) {
    row.build = build;
    row.parse = parse;
    return row;
}

constexpr TFrameRow kGetFillLight =
    AskRow("image FillLight", kFillLightPath, 3, "filllightinfo", &kFillLight);
// The row's table holds only the mode. With kFillLight here, brightness and threshold would be
// sent for "auto" and "close" as well.
constexpr TFrameRow kSetFillLight =
    With(SetRow("image FillLight", kFillLightSetPath, 3, "filllightinfo", &kFillMode),
         Build_SetFillLight, nullptr);

// The reads of colorize and hot point look up the login before the slots.
constexpr TFrameRow kGetColorSize =
    LoginFirst(With(GetRow("image ColorSize", kColorizePath, 3, "colorizeinfo", nullptr), nullptr,
                    Analvze_ColorSize));
constexpr TFrameRow kSetColorSize =
    SetRow("image ColorSize", kColorizePath, 3, "colorizeinfo", &kColorize);
// One text in each direction needs no build or parse function, so get and set both rest on the
// kHotPoint table alone.
constexpr TFrameRow kGetHotPoint =
    LoginFirst(GetRow("image HotPointState", kHotPointPath, 3, "hotpointinfo", &kHotPoint));
constexpr TFrameRow kSetHotPoint =
    SetRow("image HotPointState", kHotPointPath, 3, "hotpointinfo", &kHotPoint);

// The work is shared: the table covers the counters and the parse function the mode, level and
// scale.
constexpr TFrameRow kGetTeleZoom =
    With(AskRow("image AssTeleZoomInfo", kTeleZoomPath, 3, "asstelezoominfo", &kTeleCounters),
         nullptr, Analvze_AssTeleZoomInfo);
// The row has no table because the build function writes every element itself, with mode and level
// ahead of the counters; naming kTeleCounters here too would ask for the counters twice.
constexpr TFrameRow kSetTeleZoom =
    With(SetRow("image AssTeleZoomInfo", kTeleZoomPath, 3, "asstelezoominfo", nullptr),
         Build_AssTeleZoomInfo, nullptr);
constexpr TFrameRow kGetMalf =
    With(AskRow("image AssMalfInfo", kMalfPath, 3, "assmalfinfo", &kMalfParams), nullptr,
         Analvze_AssMalfInfo);
// As with the tele zoom, the build function writes the parameters through kMalfParams itself,
// after the mode.
constexpr TFrameRow kSetMalf = With(
    SetRow("image AssMalfInfo", kMalfPath, 3, "assmalfinfo", nullptr), Build_AssMalfInfo, nullptr);
constexpr TFrameRow kGetMtcf =
    With(AskRow("image MTCF", kMtcfPath, 3, "mtcfinfo", nullptr), nullptr, Analvze_MTCF);
constexpr TFrameRow kSetMtcf =
    With(SetRow("image MTCF", kMtcfPath, 3, "mtcfinfo", nullptr), Build_SetMTCF, nullptr);

}  // namespace

extern "C" {

int VYK_GetFillLight(int* handle, TFillLightInfo* out, int, int* error) {
    return RunFrameExport(kGetFillLight, handle, out, error);
}
int VYK_SetFillLight(int* handle, const TFillLightInfo* in, int, int* error) {
    return RunFrameExport(kSetFillLight, handle, in, error);
}

// The row passes a single record pointer, so the two outputs are bundled for Analvze_ColorSize.
// The bundle lives on this stack frame and is valid only until this function returns.
int VYK_GetColorSize(int* handle, TColorizeInfo* out, int, char* attrText, int, int* error) {
    TColorizeOut call{out, attrText};
    // If either output is missing the row gets a null record, so the parse function is never
    // handed a pair with a hole in it.
    const bool complete = out != nullptr && attrText != nullptr;
    return RunFrameExport(kGetColorSize, handle, complete ? &call : nullptr, error);
}
int VYK_SetColorSize(int* handle, const TColorizeInfo* in, int, int* error) {
    return RunFrameExport(kSetColorSize, handle, in, error);
}
int VYK_GethotPointState(int* handle, THotPointInfo* out, int, int* error) {
    return RunFrameExport(kGetHotPoint, handle, out, error);
}
int VYK_SethotPointState(int* handle, const THotPointInfo* in, int, int* error) {
    return RunFrameExport(kSetHotPoint, handle, in, error);
}

int VYK_GetAssTeleZoomInfo(int* handle, TAssTeleZoomInfo* out, int, int* error) {
    return RunFrameExport(kGetTeleZoom, handle, out, error);
}
// Despite having no "Set" in its name, this is the writing half. A scale that the build function
// refuses makes the build fail.
int VYK_AssTeleZoomInfo(int* handle, const TAssTeleZoomInfo* in, int, int* error) {
    return RunFrameExport(kSetTeleZoom, handle, in, error);
}
int VYK_GetAssMalfInfo(int* handle, TAssMalfInfo* out, int, int* error) {
    return RunFrameExport(kGetMalf, handle, out, error);
}
// Also a set without "Set" in its name; the mode is sent as "open" for any non-zero value.
int VYK_AssMalfInfo(int* handle, const TAssMalfInfo* in, int, int* error) {
    return RunFrameExport(kSetMalf, handle, in, error);
}
int VYK_GetMTCF(int* handle, TMtcfInfo* out, int, int* error) {
    return RunFrameExport(kGetMtcf, handle, out, error);
}
// The mode is not checked here; values above 1 are dealt with by Build_SetMTCF.
int VYK_SetMTCF(int* handle, const TMtcfInfo* in, int, int* error) {
    return RunFrameExport(kSetMtcf, handle, in, error);
}

}  // extern "C"
