// The video encoder exports: each a row of the frame, the path from the call's numbers and the
// capability list read by a hook.
#include <array>
#include <string_view>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/media/enc_common.h"
#include "vopkit/vykvideo.h"

namespace {

using namespace cgixml;

// The current values, in the order a set sends them.
constexpr XmlField kValueFields[] = {
    Text("resolution", XML_AT(TVideoEncValue, resolution)),
    Text("dataratetype", XML_AT(TVideoEncValue, dataratetype)),
    U16("maxdatarate", XML_AT(TVideoEncValue, maxdatarate)),
    Text("quality", XML_AT(TVideoEncValue, quality)),
    U8("framerate", XML_AT(TVideoEncValue, framerate)),
    Text("videocodetype", XML_AT(TVideoEncValue, videocodetype)),
    Text("Encodercomplexity", XML_AT(TVideoEncValue, Encodercomplexity)),
    U16("iframespeed", XML_AT(TVideoEncValue, iframespeed)),
};
constexpr XmlRecord kValueRecord{nullptr, false, sizeof(TVideoEncValue), kValueFields};
static_assert(XmlRecordFits(kValueRecord));

constexpr XmlField kParamFields[] = {
    Group(nullptr, offsetof(TVideoEncParam, value), kValueRecord),
    U8("streamtype", XML_AT(TVideoEncParam, streamtype)).OmitZero(),
};
constexpr XmlRecord kParamRecord{nullptr, false, sizeof(TVideoEncParam), kParamFields};
static_assert(XmlRecordFits(kParamRecord));

constexpr XmlField kFrameRateFields[] = {
    U8("min", XML_AT(TVideoEncFrameRateCap, min)),
    U8("max", XML_AT(TVideoEncFrameRateCap, max)),
    U8("def", XML_AT(TVideoEncFrameRateCap, def)),
};
constexpr XmlRecord kFrameRateRecord{nullptr, false, sizeof(TVideoEncFrameRateCap),
                                     kFrameRateFields};
static_assert(XmlRecordFits(kFrameRateRecord));

constexpr std::array<const char*, 4> kCapTextNames = {"quality", "videocodetype", "maxdatarate",
                                                      "iframespeed"};

bool Path_GetVideoEnc(const void* record, char* out, size_t outSize) {
    return mediaenc::EncoderGetPath("video", "enc", record, out, outSize);
}

bool Path_SetVideoEnc(const void* record, char* out, size_t outSize) {
    const auto* param = static_cast<const TVideoEncParam*>(record);
    return mediaenc::EncoderPath("video", param->videosource, "enc", param->streamid, out, outSize);
}

// The ranges of a frameratelist, from its first frameratecap on, at most the entry's capacity.
void ReadFrameRates(const XmlNode* list, TVideoEncCap& entry) {
    size_t n = 0;
    for (const XmlNode* range = FindChild(list, "frameratecap");
         range != nullptr && n < VYK_VIDEOENC_FRAMERATES; range = NextElement(range), ++n) {
        TVideoEncFrameRateCap& out = entry.frameratecap[n];
        if (const XmlAttr* a = range->first_attribute()) {
            CopyField(out.name, sizeof(out.name),
                      std::string_view(a->value(), a->value_size()).substr(0, kStrLimit));
        }
        ReadFields(range, kFrameRateRecord, &out);
    }
}

// One capability element into its entry: stream type and id from its attributes (names matched
// by containment), the two capability start tags, and the frame-rate ranges.
void ReadCap(const XmlNode* cap, TVideoEncCap& entry) {
    for (const XmlAttr* a = cap->first_attribute(); a != nullptr; a = a->next_attribute()) {
        const std::string_view name(a->name(), a->name_size());
        const auto value = static_cast<uint8_t>(
            DecimalValue(std::string_view(a->value(), a->value_size()).substr(0, kStrLimit)));
        if (name.find("steamtype") != std::string_view::npos) {
            entry.steamtype = value;
        } else if (name.find("streamid") != std::string_view::npos) {
            entry.streamid = value;
        }
    }
    Analvze_XmlAttrs(cap, "resolutioncap", entry.resolutioncap);
    Analvze_XmlAttrs(cap, "encodercomplexitycap", entry.encodercomplexitycap);
    if (const XmlNode* list = FindChild(cap, "frameratelist")) {
        ReadFrameRates(list, entry);
    }
}

// The whole record cleared; without videoencinfo nothing else is written. Otherwise the current
// values, the allowed-value texts and the capability list (each element its own entry, at most
// the record's capacity).
void Analvze_VideoEnc(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TVideoEncInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kValueRecord, &info->value);
    const auto* get = static_cast<const mediaenc::TEncoderGet*>(record);
    mediaenc::AppendStartTags(root, kCapTextNames, get->capText, get->capTextLen);
    size_t n = 0;
    for (const XmlNode* cap = FindChild(FindChild(root, "caplist"), "cap");
         cap != nullptr && n < VYK_VIDEOENC_CAPS; cap = NextElement(cap), ++n) {
        ReadCap(cap, info->cap[n]);
    }
    mediaenc::SetInfoLen(record, sizeof(TVideoEncInfo));
}

constexpr TFrameRow kGetVideoEnc =
    PathGetRow("Get Video Enc", 1, "videoencinfo", Path_GetVideoEnc, Analvze_VideoEnc);
constexpr TFrameRow kSetVideoEnc =
    PathSetRow("Set Video Enc", 1, "videoencinfo", &kParamRecord, Path_SetVideoEnc);

}  // namespace

extern "C" {

int VYK_GetVideoEnc(int* handle, int videoSource, int streamId, TVideoEncInfo* info,
                    int32_t* infoLen, char* capText, int32_t* capTextLen, int32_t* error) {
    mediaenc::TEncoderGet get =
        mediaenc::EncoderGet(videoSource, streamId, info, infoLen, capText, capTextLen);
    return RunFrameExport(kGetVideoEnc, handle, &get, error);
}

int VYK_SetVideoEnc(int* handle, const TVideoEncParam* param, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kSetVideoEnc, handle, param, error);
}

}  // extern "C"
