// The image-settings exports: per feature a record table, a get row and a set row on the
// feature's channel path; and the restoring of a section to its defaults.
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/image/image_request.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykimage.h"

namespace {

using namespace cgixml;

// ---------------------------------------------------------------------------------------------
// Records

constexpr XmlField kColorFields[] = {
    U8("brightnesslevel", XML_AT(TImageColorInfo, brightnesslevel)),
    U8("contrastlevel", XML_AT(TImageColorInfo, contrastlevel)),
    U8("saturationlevel", XML_AT(TImageColorInfo, saturationlevel)),
    U8("huelevel", XML_AT(TImageColorInfo, huelevel)),
};
// The records in this file have no element name of their own; the root element comes from the row
// that uses them.
constexpr XmlRecord kColor{nullptr, false, sizeof(TImageColorInfo), kColorFields};

// All three values are texts, the limits included, so they pass through in the camera's own form
// without any conversion to numbers.
constexpr XmlField kFocusFields[] = {
    Text("focusstyle", XML_AT(TImageFocusInfo, focusstyle)),
    Text("focusmin", XML_AT(TImageFocusInfo, focusmin)),
    Text("focusmax", XML_AT(TImageFocusInfo, focusmax)),
};
constexpr XmlRecord kFocus{nullptr, false, sizeof(TImageFocusInfo), kFocusFields};

// The element names are wire text and must keep this spelling, whatever is done to the C++ names
// beside them.
constexpr XmlField kWhiteBlanceFields[] = {
    Text("whiteblancestyle", XML_AT(TImageWhiteBlanceInfo, whiteblancestyle)),
    U8("whiteblancered", XML_AT(TImageWhiteBlanceInfo, whiteblancered)),
    U8("whiteblanceblue", XML_AT(TImageWhiteBlanceInfo, whiteblanceblue)),
};
constexpr XmlRecord kWhiteBlance{nullptr, false, sizeof(TImageWhiteBlanceInfo), kWhiteBlanceFields};

// The mode is a text, while size and level are single bytes and so limited to 0 to 255.
constexpr XmlField kIrisFields[] = {
    Text("irismode", XML_AT(TImageIrisInfo, irismode)),
    U8("irissize", XML_AT(TImageIrisInfo, irissize)),
    U8("irislevel", XML_AT(TImageIrisInfo, irislevel)),
};
constexpr XmlRecord kIris{nullptr, false, sizeof(TImageIrisInfo), kIrisFields};

// The level is read from "shutterlevel" and written as "level".
constexpr XmlField kShutterFields[] = {
    Text("shutermode", XML_AT(TImageShutterInfo, shutermode)),
    Text("shutermin", XML_AT(TImageShutterInfo, shutermin)),
    Text("shutterlevel", XML_AT(TImageShutterInfo, shutterlevel)).ReadOnly(),
    Text("level", XML_AT(TImageShutterInfo, shutterlevel)).WriteOnly(),
};
// Two fields share the one member. A text read from "shutterlevel" is kept in shutterlevel and
// goes back out under "level"; without the direction marks, both names would be looked for on a
// read and both sent on a write.
constexpr XmlRecord kShutter{nullptr, false, sizeof(TImageShutterInfo), kShutterFields};

constexpr XmlField kGainFields[] = {
    Text("gainmode", XML_AT(TImageGainInfo, gainmode)),
    U8("gainmax", XML_AT(TImageGainInfo, gainmax)),
    U8("gainlevel", XML_AT(TImageGainInfo, gainlevel)),
};
constexpr XmlRecord kGain{nullptr, false, sizeof(TImageGainInfo), kGainFields};

// The element is "contrlmode" here but "controlmode" in the laser table below. Making the two
// alike would change what is sent and looked for.
constexpr XmlField kInfraredFields[] = {
    Text("contrlmode", XML_AT(TImageInfraredInfo, contrlmode)),
    U8("level", XML_AT(TImageInfraredInfo, level)),
};
constexpr XmlRecord kInfrared{nullptr, false, sizeof(TImageInfraredInfo), kInfraredFields};

// The level sits between the two mode texts, and a set sends the elements in table order.
constexpr XmlField kLaserFields[] = {
    Text("controlmode", XML_AT(TImageLaserInfo, controlmode)),
    U8("level", XML_AT(TImageLaserInfo, level)),
    Text("spotmode", XML_AT(TImageLaserInfo, spotmode)),
};
constexpr XmlRecord kLaser{nullptr, false, sizeof(TImageLaserInfo), kLaserFields};

// A single text, handed through as it is; no list of permitted values is checked here.
constexpr XmlField kCorridorModeFields[] = {
    Text("corridormode", XML_AT(TImageCorridorModeInfo, corridormode)),
};
constexpr XmlRecord kCorridorMode{nullptr, false, sizeof(TImageCorridorModeInfo),
                                  kCorridorModeFields};

// Image mode and power-line frequency: one text, "mode".
constexpr XmlField kModeFields[] = {
    Text("mode", XML_AT(TImageModeInfo, mode)),
};
constexpr XmlRecord kMode{nullptr, false, sizeof(TImageModeInfo), kModeFields};
// kMode is laid out for TImageModeInfo but also fills and writes the power-line record. Equal size
// and an equal offset of mode make that valid, and a change to only one of the types stops the
// build here.
static_assert(sizeof(TImagePowerLineFrequencyInfo) == sizeof(TImageModeInfo) &&
              offsetof(TImagePowerLineFrequencyInfo, mode) == offsetof(TImageModeInfo, mode));

// 2D and 3D noise reduction.
constexpr XmlField kDenoiseFields[] = {
    Text("mode", XML_AT(TImageDenoise2DInfo, mode)),
    U8("level", XML_AT(TImageDenoise2DInfo, level)),
};
constexpr XmlRecord kDenoise{nullptr, false, sizeof(TImageDenoise2DInfo), kDenoiseFields};
// kDenoise takes its offsets from the 2D type and serves the 3D rows too, so the two types have to
// change together.
static_assert(sizeof(TImageDenoise3DInfo) == sizeof(TImageDenoise2DInfo) &&
              offsetof(TImageDenoise3DInfo, level) == offsetof(TImageDenoise2DInfo, level));

// The text is the camera's own, not a truth value.
constexpr XmlField kLocalEchoFields[] = {
    Text("enable", XML_AT(TImageLocalEchoInfo, enable)),
};
constexpr XmlRecord kLocalEcho{nullptr, false, sizeof(TImageLocalEchoInfo), kLocalEchoFields};

// Each record table above has its term in this compile-time check; add one for each new table.
static_assert(XmlRecordFits(kColor) && XmlRecordFits(kFocus) && XmlRecordFits(kWhiteBlance) &&
              XmlRecordFits(kIris) && XmlRecordFits(kShutter) && XmlRecordFits(kGain) &&
              XmlRecordFits(kInfrared) && XmlRecordFits(kLaser) && XmlRecordFits(kCorridorMode) &&
              XmlRecordFits(kMode) && XmlRecordFits(kDenoise) && XmlRecordFits(kLocalEcho));

// ---------------------------------------------------------------------------------------------
// Reads: the record and the elements of the capability text

constexpr const char* kFocusCap[] = {"focusstyle", "focusmin", "focusmax"};
// Only the style contributes to the capability text; the red and blue values do not.
constexpr const char* kWhiteBlanceCap[] = {"whiteblancestyle"};
// The names are those of the reply, so the level appears as "shutterlevel" and not as the "level"
// that a set sends.
constexpr const char* kShutterCap[] = {"shutermode", "shutermin", "shutterlevel"};
constexpr const char* kInfraredCap[] = {"contrlmode"};
// Of the laser's two mode texts only "spotmode" is listed; "controlmode" is read into the record
// but gives no capability text.
constexpr const char* kLaserCap[] = {"spotmode"};
constexpr const char* kCorridorModeCap[] = {"corridormode"};
// Shared by image mode, power-line frequency and both noise reductions, whose replies all keep the
// choice in "mode". An element added here would be asked of all of them.
constexpr const char* kModeCap[] = {"mode"};
constexpr const char* kEnableCap[] = {"enable"};

// Colour, iris and gain have empty lists, and their exports accordingly pass no capability
// buffers.
constexpr TImageRead kColorRead{&kColor, {}};
constexpr TImageRead kFocusRead{&kFocus, kFocusCap};
constexpr TImageRead kWhiteBlanceRead{&kWhiteBlance, kWhiteBlanceCap};
constexpr TImageRead kIrisRead{&kIris, {}};
// The table has a read-only and a write-only entry for the level; this read goes by the former.
constexpr TImageRead kShutterRead{&kShutter, kShutterCap};
constexpr TImageRead kGainRead{&kGain, {}};
constexpr TImageRead kInfraredRead{&kInfrared, kInfraredCap};
constexpr TImageRead kLaserRead{&kLaser, kLaserCap};
constexpr TImageRead kCorridorModeRead{&kCorridorMode, kCorridorModeCap};
// Used by two exports, image mode and power-line frequency; they differ only in the row they pass
// along with it.
constexpr TImageRead kModeRead{&kMode, kModeCap};
// One description serves both noise reductions, in the same way as the table behind it.
constexpr TImageRead kDenoiseRead{&kDenoise, kModeCap};
constexpr TImageRead kLocalEchoRead{&kLocalEcho, kEnableCap};

// ---------------------------------------------------------------------------------------------
// Rows: a get posts the login's document, a set the feature element, both on the channel's path

constexpr char kColorPath[] = "color";
// Each path is a named array since it is a template argument of its rows. Get and set name the
// same array, so the two cannot drift apart.
constexpr char kFocusPath[] = "focus";
constexpr char kWhiteBlancePath[] = "whiteblance";
constexpr char kIrisPath[] = "iris";
constexpr char kShutterPath[] = "shutter";
constexpr char kGainPath[] = "gain";
constexpr char kInfraredPath[] = "infrared";
constexpr char kLaserPath[] = "laser";
constexpr char kCorridorModePath[] = "corridormode";
constexpr char kImageModePath[] = "imagemode";
constexpr char k2DDenoisePath[] = "noisereduce2d";
constexpr char k3DDenoisePath[] = "noisereduce3d";
constexpr char kLocalEchoPath[] = "localecho";
constexpr char kPowerLinePath[] = "powerlinefrequency";

// A get row knows only the path and the root element. The table that fills the caller's record
// arrives separately, as the TImageRead given to GetImage.
constexpr TFrameRow kGetColor = ImageGetRow<kColorPath>("image Color", "colorinfo");
constexpr TFrameRow kSetColor =
    ImageSetRow<kColorPath>("image Color", "colorinfo", &kPrefixed<kColor>);
// Root names follow no single pattern: this one is plain "focus", where colour has "colorinfo".
// Each has to be copied exactly, and the same for get and set.
constexpr TFrameRow kGetFocus = ImageGetRow<kFocusPath>("image Focus", "focus");
constexpr TFrameRow kSetFocus = ImageSetRow<kFocusPath>("image Focus", "focus", &kPrefixed<kFocus>);
constexpr TFrameRow kGetWhiteBlance =
    ImageGetRow<kWhiteBlancePath>("image WhiteBlance", "whiteblance");
// A set row takes its table through kPrefixed, since the record a caller passes to a set is not
// laid out like the bare one that a get fills.
constexpr TFrameRow kSetWhiteBlance =
    ImageSetRow<kWhiteBlancePath>("image WhiteBlance", "whiteblance", &kPrefixed<kWhiteBlance>);
constexpr TFrameRow kGetIris = ImageGetRow<kIrisPath>("image Iris", "irisinfo");
constexpr TFrameRow kSetIris = ImageSetRow<kIrisPath>("image Iris", "irisinfo", &kPrefixed<kIris>);
constexpr TFrameRow kGetShutter = ImageGetRow<kShutterPath>("image Shutter", "shutterinfo");
// Through this row the level goes out as "level", because the table's "shutterlevel" entry is
// read-only.
constexpr TFrameRow kSetShutter =
    ImageSetRow<kShutterPath>("image Shutter", "shutterinfo", &kPrefixed<kShutter>);
constexpr TFrameRow kGetGain = ImageGetRow<kGainPath>("image Gain", "gaininfo");
constexpr TFrameRow kSetGain = ImageSetRow<kGainPath>("image Gain", "gaininfo", &kPrefixed<kGain>);
constexpr TFrameRow kGetInfrared = ImageGetRow<kInfraredPath>("image Infrared", "infraredinfo");
constexpr TFrameRow kSetInfrared =
    ImageSetRow<kInfraredPath>("image Infrared", "infraredinfo", &kPrefixed<kInfrared>);
constexpr TFrameRow kGetLaser = ImageGetRow<kLaserPath>("image Laser", "laserinfo");
constexpr TFrameRow kSetLaser =
    ImageSetRow<kLaserPath>("image Laser", "laserinfo", &kPrefixed<kLaser>);
constexpr TFrameRow kGetCorridorMode =
    ImageGetRow<kCorridorModePath>("image CorridorMode", "corridormodeinfo");
constexpr TFrameRow kSetCorridorMode = ImageSetRow<kCorridorModePath>(
    "image CorridorMode", "corridormodeinfo", &kPrefixed<kCorridorMode>);
constexpr TFrameRow kGetImageMode = ImageGetRow<kImageModePath>("image ImageMode", "imagemodeinfo");
// Shares kPrefixed<kMode> with the power-line set; path and root element are what separate the two
// requests.
constexpr TFrameRow kSetImageMode =
    ImageSetRow<kImageModePath>("image ImageMode", "imagemodeinfo", &kPrefixed<kMode>);
constexpr TFrameRow kGet2DDenoise =
    ImageGetRow<k2DDenoisePath>("image 2DDenoise", "noisereduce2dinfo");
// The 2D and 3D sets differ in path and root only. The body below the root has the same two
// elements, mode and level.
constexpr TFrameRow kSet2DDenoise =
    ImageSetRow<k2DDenoisePath>("image 2DDenoise", "noisereduce2dinfo", &kPrefixed<kDenoise>);
constexpr TFrameRow kGet3DDenoise =
    ImageGetRow<k3DDenoisePath>("image 3DDenoise", "noisereduce3dinfo");
constexpr TFrameRow kSet3DDenoise =
    ImageSetRow<k3DDenoisePath>("image 3DDenoise", "noisereduce3dinfo", &kPrefixed<kDenoise>);
constexpr TFrameRow kGetLocalEcho = ImageGetRow<kLocalEchoPath>("image LocalEcho", "localechoinfo");
constexpr TFrameRow kSetLocalEcho =
    ImageSetRow<kLocalEchoPath>("image LocalEcho", "localechoinfo", &kPrefixed<kLocalEcho>);
constexpr TFrameRow kGetPowerLine =
    ImageGetRow<kPowerLinePath>("image PowerLineFrequency", "powerlinefrequencyinfo");
// The table is the one for the image mode, which the layout assertion beside kMode allows.
constexpr TFrameRow kSetPowerLine = ImageSetRow<kPowerLinePath>(
    "image PowerLineFrequency", "powerlinefrequencyinfo", &kPrefixed<kMode>);

// The restoring of a section: the login's document alone, the reply judged by its status.
constexpr TFrameRow kImgDef = [] {
    // The path is null because it depends on the call: Path_ImgDef makes it each time. No root
    // element and no table are given, as nothing is read out of the reply into a record. The
    // lambda allows the row to be adjusted and still be a compile-time constant.
    TFrameRow row = AskRow("image Def", nullptr, 3, nullptr, nullptr);
    row.makePath = Path_ImgDef;
    return row;
}();

}  // namespace

extern "C" {

// The null arguments take the place of capability text and length. Iris and gain below do the
// same, and all three have an empty capability list.
int VYK_GetColor(int* handle, int channel, TImageColorInfo* out, int, int* error) {
    return GetImage(kGetColor, kColorRead, handle, channel, out, nullptr, nullptr, error);
}
int VYK_GetIris(int* handle, int channel, TImageIrisInfo* out, int, int* error) {
    return GetImage(kGetIris, kIrisRead, handle, channel, out, nullptr, nullptr, error);
}
int VYK_GetGain(int* handle, int channel, TImageGainInfo* out, int, int* error) {
    return GetImage(kGetGain, kGainRead, handle, channel, out, nullptr, nullptr, error);
}
// From here on the gets also hand over capText and capLen, to be filled from the elements listed
// in the matching read description. The row and the read must belong to the same feature, and the
// compiler cannot check that pairing.
int VYK_GetFocus(int* handle, int channel, TImageFocusInfo* out, int, char* capText, int* capLen,
                 int* error) {
    return GetImage(kGetFocus, kFocusRead, handle, channel, out, capText, capLen, error);
}
int VYK_GetWhiteBlance(int* handle, int channel, TImageWhiteBlanceInfo* out, int, char* capText,
                       int* capLen, int* error) {
    return GetImage(kGetWhiteBlance, kWhiteBlanceRead, handle, channel, out, capText, capLen,
                    error);
}
// The levels and limits of the shutter arrive as texts, and all three elements that are read are
// also listed for the capability text.
int VYK_GetShutter(int* handle, int channel, TImageShutterInfo* out, int, char* capText,
                   int* capLen, int* error) {
    return GetImage(kGetShutter, kShutterRead, handle, channel, out, capText, capLen, error);
}
int VYK_GetInfrared(int* handle, int channel, TImageInfraredInfo* out, int, char* capText,
                    int* capLen, int* error) {
    return GetImage(kGetInfrared, kInfraredRead, handle, channel, out, capText, capLen, error);
}
int VYK_GetLaser(int* handle, int channel, TImageLaserInfo* out, int, char* capText, int* capLen,
                 int* error) {
    return GetImage(kGetLaser, kLaserRead, handle, channel, out, capText, capLen, error);
}
int VYK_GetCorridorMode(int* handle, int channel, TImageCorridorModeInfo* out, int, char* capText,
                        int* capLen, int* error) {
    return GetImage(kGetCorridorMode, kCorridorModeRead, handle, channel, out, capText, capLen,
                    error);
}
// Passes the read description it shares with VYK_GetPowerLineFrequency, so the row is the only
// thing that makes this the image mode.
int VYK_GetImageMode(int* handle, int channel, TImageModeInfo* out, int, char* capText, int* capLen,
                     int* error) {
    return GetImage(kGetImageMode, kModeRead, handle, channel, out, capText, capLen, error);
}
int VYK_Get2DDenoise(int* handle, int channel, TImageDenoise2DInfo* out, int, char* capText,
                     int* capLen, int* error) {
    return GetImage(kGet2DDenoise, kDenoiseRead, handle, channel, out, capText, capLen, error);
}
// The 3D record is filled through a table written for the 2D type, relying on the layout assertion
// beside kDenoise.
int VYK_Get3DDenoise(int* handle, int channel, TImageDenoise3DInfo* out, int, char* capText,
                     int* capLen, int* error) {
    return GetImage(kGet3DDenoise, kDenoiseRead, handle, channel, out, capText, capLen, error);
}
int VYK_GetLocalEcho(int* handle, int channel, TImageLocalEchoInfo* out, int, char* capText,
                     int* capLen, int* error) {
    return GetImage(kGetLocalEcho, kLocalEchoRead, handle, channel, out, capText, capLen, error);
}
// The output type differs from the one kMode was written for; the assertion beside that table
// keeps the two layouts equal.
int VYK_GetPowerLineFrequency(int* handle, int channel, TImagePowerLineFrequencyInfo* out, int,
                              char* capText, int* capLen, int* error) {
    return GetImage(kGetPowerLine, kModeRead, handle, channel, out, capText, capLen, error);
}

// The record is untyped in all the sets, so the compiler does not notice a wrong structure. It
// must have the prefixed layout that the row's kPrefixed table expects, not the bare type filled
// by the matching get.
int VYK_SetColor(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetColor, handle, record, error);
}
int VYK_SetFocus(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetFocus, handle, record, error);
}
int VYK_SetWhiteBlance(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetWhiteBlance, handle, record, error);
}
int VYK_SetIris(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetIris, handle, record, error);
}
// A record taken over from a get needs no renaming of the level by the caller; the table switches
// the element name on the way out.
int VYK_SetShutter(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetShutter, handle, record, error);
}
int VYK_SetGain(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetGain, handle, record, error);
}
int VYK_SetInfrared(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetInfrared, handle, record, error);
}
int VYK_SetLaser(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetLaser, handle, record, error);
}
int VYK_SetCorridorMode(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetCorridorMode, handle, record, error);
}
int VYK_SetImageMode(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetImageMode, handle, record, error);
}
int VYK_Set2DDenoise(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSet2DDenoise, handle, record, error);
}
// Takes the same record layout as the 2D set, so passing a record to the wrong one of the two
// would go unnoticed and change the other setting.
int VYK_Set3DDenoise(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSet3DDenoise, handle, record, error);
}
int VYK_SetLocalEcho(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetLocalEcho, handle, record, error);
}
// Takes the layout of the image-mode set, with the frequency as the text in mode.
int VYK_SetPowerLineFrequency(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetPowerLine, handle, record, error);
}

// The record serves to make the path, through Path_ImgDef; none of it is written into the body.
// There is no output besides the result and the error, since the reply is judged by its status
// alone.
int VYK_Img_Def(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kImgDef, handle, record, error);
}

}  // extern "C"
