// The audio encoder and decoder exports: each a row of the frame, the path from the call's
// numbers, the input choice and the decoder's output-mode attributes by hooks.
#include <array>
#include <string_view>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/media/enc_common.h"
#include "vopkit/vykaudio.h"

namespace {

using namespace cgixml;

// Each exported call picks one constant row and hands it to RunFrameExport together with a record,
// which the row's hooks receive back as an untyped pointer. The gets wrap the caller's outputs in
// a mediaenc::TEncoderGet and their hooks cast to that, while the sets pass the caller's parameter
// struct straight through and their hooks cast to it instead. The compiler cannot check this
// match, so a row, its hooks and the record given with it have to change together. The tables tie
// element names to struct members; what a table cannot express is read or written by a hook.
constexpr XmlField kEncInfoFields[] = {
    U8("volume", XML_AT(TAudioEncInfo, volume)),
    Bool("aec", XML_AT(TAudioEncInfo, aec)),
    Text("type", XML_AT(TAudioEncInfo, type)),
    Text("inputmode", XML_AT(TAudioEncInfo, inputmode)),
    Text("samprate", XML_AT(TAudioEncInfo, samprate)),
};
// The element name is null because the parse hook already holds audioencinfo and reads these
// fields as its direct children.
constexpr XmlRecord kEncInfoRecord{nullptr, false, sizeof(TAudioEncInfo), kEncInfoFields};
static_assert(XmlRecordFits(kEncInfoRecord));

// A set sends the type before the echo cancellation.
constexpr XmlField kEncParamFields[] = {
    U8("volume", XML_AT(TAudioEncParam, volume)),
    Text("type", XML_AT(TAudioEncParam, type)),
    Bool("aec", XML_AT(TAudioEncParam, aec)),
    Text("inputmode", XML_AT(TAudioEncParam, inputmode)),
    Text("samprate", XML_AT(TAudioEncParam, samprate)),
};
constexpr XmlRecord kEncParamRecord{nullptr, false, sizeof(TAudioEncParam), kEncParamFields};
static_assert(XmlRecordFits(kEncParamRecord));

// The two attributes of audoutputmode have no entry here; Analvze_AudioDec reads them itself after
// the table.
constexpr XmlField kDecInfoFields[] = {
    U8("volume", XML_AT(TAudioDecInfo, volume)),
    Bool("mixerrec", XML_AT(TAudioDecInfo, mixerrec)),
    Text("audoutputmode", XML_AT(TAudioDecInfo, audoutputmode)),
};
constexpr XmlRecord kDecInfoRecord{nullptr, false, sizeof(TAudioDecInfo), kDecInfoFields};
static_assert(XmlRecordFits(kDecInfoRecord));

// A set carries the output mode as text alone; the flag and the attribute text that a get reports
// have no counterpart in this table.
constexpr XmlField kDecParamFields[] = {
    U8("volume", XML_AT(TAudioDecParam, volume)),
    Bool("mixerrec", XML_AT(TAudioDecParam, mixerrec)),
    Text("audoutputmode", XML_AT(TAudioDecParam, audoutputmode)),
};
constexpr XmlRecord kDecParamRecord{nullptr, false, sizeof(TAudioDecParam), kDecParamFields};
static_assert(XmlRecordFits(kDecParamRecord));

// The children whose start tags a get reports, in the order they are appended to capText. samprate
// is not listed, so its attributes do not reach the caller.
constexpr std::array<const char*, 2> kCapTextNames = {"type", "inputmode"};

// The record is the TEncoderGet made by VYK_GetAudioEnc. Source 1 and id 2 give
// //zuvapi//audio//1//enc//2.
bool Path_GetAudioEnc(const void* record, char* out, size_t outSize) {
    return mediaenc::EncoderGetPath("audio", "enc", record, out, outSize);
}
bool Path_GetAudioDec(const void* record, char* out, size_t outSize) {
    return mediaenc::EncoderGetPath("audio", "dec", record, out, outSize);
}
// A set has no separate call numbers: source and id come out of the parameter struct that also
// supplies the body.
bool Path_SetAudioEnc(const void* record, char* out, size_t outSize) {
    const auto* param = static_cast<const TAudioEncParam*>(record);
    return mediaenc::EncoderPath("audio", param->audiosource, "enc", param->encoderid, out,
                                 outSize);
}
bool Path_SetAudioDec(const void* record, char* out, size_t outSize) {
    const auto* param = static_cast<const TAudioDecParam*>(record);
    return mediaenc::EncoderPath("audio", param->audiosource, "dec", param->decoderid, out,
                                 outSize);
}

// The record cleared; without audioencinfo nothing else is written.
void Analvze_AudioEnc(const XmlNode* root, void* record) {
    // ClearedInfo writes through the caller's info without testing it; EncoderGetPath has already
    // refused a null one while the request was being built.
    auto* info = mediaenc::ClearedInfo<TAudioEncInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kEncInfoRecord, info);
    const auto* get = static_cast<const mediaenc::TEncoderGet*>(record);
    // The tags go after the text the buffer already holds, so a caller who wants only this reply's
    // tags passes an empty string. They follow each other without a separator.
    mediaenc::AppendStartTags(root, kCapTextNames, get->capText, get->capTextLen);
    mediaenc::SetInfoLen(record, sizeof(TAudioEncInfo));
}

// The record cleared; without audiodecinfo nothing else is written. The output mode's first
// attribute holding "true" sets the flag, its second attribute is kept as text.
void Analvze_AudioDec(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TAudioDecInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kDecInfoRecord, info);
    // Both attributes are taken by position and not by name, so their order in the reply decides
    // which is the flag and which is the text.
    if (const XmlNode* mode = FindChild(root, "audoutputmode")) {
        if (const XmlAttr* first = mode->first_attribute()) {
            const std::string_view value(first->value(), first->value_size());
            // A case-sensitive substring search within the first kAttrLimit characters: a value
            // that merely contains true sets the flag, while TRUE does not.
            info->outputmodeflag = value.substr(0, kAttrLimit).find("true") != value.npos;
            // Without a second attribute outputmodeattr stays empty from the clearing.
            if (const XmlAttr* second = first->next_attribute()) {
                CopyField(info->outputmodeattr, sizeof(info->outputmodeattr),
                          std::string_view(second->value(), second->value_size()));
            }
        }
    }
    mediaenc::SetInfoLen(record, sizeof(TAudioDecInfo));
}

// One child select holding the input's name.
bool Build_SetAudioEncExt(XmlDocument& doc, XmlNode* feature, const void* record,
                          TTempStrPool& /*pool*/) {
    const auto* param = static_cast<const TAudioEncParam*>(record);
    const std::string_view mode = FieldText(param->inputmode);
    // A text containing linein in lower case selects LINE-IN. All others, the empty text included,
    // fall back to MIC-IN, so no input mode is refused.
    const char* name = mode.find("linein") != mode.npos ? "LINE-IN" : "MIC-IN";
    XmlNode* select = AddNode_Text({}, doc, feature, "select");
    return select != nullptr && AddNode_Text(name, doc, select, "name") != nullptr;
}

constexpr TFrameRow kGetAudioEnc =
    PathGetRow("Get Audio Enc", 2, "audioencinfo", Path_GetAudioEnc, Analvze_AudioEnc);
constexpr TFrameRow kSetAudioEnc =
    PathSetRow("Set Audio Enc", 2, "audioencinfo", &kEncParamRecord, Path_SetAudioEnc);
// The path is fixed and the record table is null, so the build hook writes the whole body. Of the
// caller's struct only inputmode is used; audiosource and encoderid play no part here.
constexpr TFrameRow kSetAudioEncExt = [] {
    TFrameRow row = LoginFirst(SetRow("Set Audio Enc Ext", "//zuvapi//audio//enc//sourcelist", 2,
                                      "audiosourelistinfo", nullptr));
    row.build = Build_SetAudioEncExt;
    return row;
}();
constexpr TFrameRow kGetAudioDec =
    PathGetRow("Get Audio Dec", 2, "audiodecinfo", Path_GetAudioDec, Analvze_AudioDec);
constexpr TFrameRow kSetAudioDec =
    PathSetRow("Set Audio Dec", 2, "audiodecinfo", &kDecParamRecord, Path_SetAudioDec);

}  // namespace

extern "C" {

int VYK_GetAudioEnc(int* handle, int audioSource, int encoderId, TAudioEncInfo* info,
                    int32_t* infoLen, char* capText, int32_t* capTextLen, int32_t* error) {
    mediaenc::TEncoderGet get =
        mediaenc::EncoderGet(audioSource, encoderId, info, infoLen, capText, capTextLen);
    return RunFrameExport(kGetAudioEnc, handle, &get, error);
}

int VYK_SetAudioEnc(int* handle, const TAudioEncParam* param, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kSetAudioEnc, handle, param, error);
}

int VYK_SetAudioEncExt(int* handle, const TAudioEncParam* param, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kSetAudioEncExt, handle, param, error);
}

int VYK_GetAudioDec(int* handle, int audioSource, int decoderId, TAudioDecInfo* info,
                    int32_t* infoLen, int32_t* error) {
    // The decoder get has no allowed-value texts, hence the two nulls; its parse hook does not
    // touch those members.
    mediaenc::TEncoderGet get =
        mediaenc::EncoderGet(audioSource, decoderId, info, infoLen, nullptr, nullptr);
    return RunFrameExport(kGetAudioDec, handle, &get, error);
}

int VYK_SetAudioDec(int* handle, const TAudioDecParam* param, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kSetAudioDec, handle, param, error);
}

}  // extern "C"
