// The live-video control exports: the key-frame request, the audio switch and volume, and the
// multi-video mode of a video source, each a row of the frame.
#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykvideoctl.h"

namespace {

using namespace cgixml;

// The get and the set of the volume share this table, so a change here alters both the reply that
// is read and the request that is sent.
constexpr XmlField kVolumeFields[] = {
    Bool("enableaudio", XML_AT(TVolumeInfo, enableaudio)),
    U8("volume", XML_AT(TVolumeInfo, volume)),
};
constexpr XmlRecord kVolumeRecord{nullptr, false, sizeof(TVolumeInfo), kVolumeFields};
static_assert(XmlRecordFits(kVolumeRecord));

// Only the mode text is listed; videosource goes into the path through Path_SetMode and is not
// part of the body.
constexpr XmlField kModeFields[] = {
    Text("multivideo", XML_AT(TMultiVideoParam, multivideo)),
};
constexpr XmlRecord kModeRecord{nullptr, false, sizeof(TMultiVideoParam), kModeFields};
static_assert(XmlRecordFits(kModeRecord));

// The call of the multi-video get: the path's number and the caller's outputs.
struct TModeGet {
    // Already cut to one byte by VYK_GetMultiVideoMode.
    uint8_t source;
    // Never null once the record is built, because the export passes no record for a null info;
    // Analvze_MultiVideoMode relies on this.
    TMultiVideoInfo* info;
    // May be null when the caller wants no length.
    int32_t* infoLen;
};

// "//zuvapi//video//<source>//multivideo".
bool ModePath(uint8_t source, char* out, size_t outSize) {
    // Source 2 gives "//zuvapi//video//2//multivideo".
    const int n = std::snprintf(out, outSize, "//zuvapi//video//%u//multivideo",
                                static_cast<unsigned>(source));
    // A negative n is an encoding error, and n of outSize or more is a cut path; both report
    // failure, so a shortened path is not used.
    return n > 0 && static_cast<size_t>(n) < outSize;
}
bool Path_GetMode(const void* record, char* out, size_t outSize) {
    // The get's record is the local TModeGet, while the set's is the caller's own
    // TMultiVideoParam. Each path function must therefore be paired with the row whose export
    // passes that type.
    return ModePath(static_cast<const TModeGet*>(record)->source, out, outSize);
}
bool Path_SetMode(const void* record, char* out, size_t outSize) {
    return ModePath(static_cast<const TMultiVideoParam*>(record)->videosource, out, outSize);
}

// The mode cleared, then read; the length only when the reply holds the mode's element.
void Analvze_MultiVideoMode(const XmlNode* root, void* record) {
    const auto* get = static_cast<const TModeGet*>(record);
    // Clearing comes before the root test, so a reply without the element leaves zeros rather than
    // the caller's old bytes; *infoLen is then untouched.
    std::memset(get->info, 0, sizeof(*get->info));
    if (root == nullptr) {
        return;
    }
    Analvze_XmlStr(root, "multivideo", get->info->multivideo);
    if (get->infoLen != nullptr) {
        *get->infoLen = static_cast<int32_t>(sizeof(TMultiVideoInfo));
    }
}

// The live play's id; a play id of 0 is no play and refuses the request.
bool Build_SendKeyFrame(XmlDocument& doc, XmlNode* feature, const void* record,
                        TTempStrPool& /*pool*/) {
    // The record is the address of the playId argument in VYK_SendKeyFrame, so it is read as a
    // bare uint32_t.
    const uint32_t playId = *static_cast<const uint32_t*>(record);
    // The zero test short-circuits, so no node is added for a refused id; a node that cannot be
    // added also fails the build.
    return playId != 0 && AddNode_U32(playId, doc, feature, "playid") != nullptr;
}

// This row has no field table; its body comes from the build hook. The lambda sets that member on
// a copy of the SetRow result and still yields a compile-time constant.
constexpr TFrameRow kSendKeyFrame = [] {
    TFrameRow row =
        SetRow("Send Key Frame", "//zuvapi//video//keyframequr", 3, "keyframequrparam", nullptr);
    row.build = Build_SendKeyFrame;
    return row;
}();

// Both volume rows have a fixed path without a source number and are served by the field table
// alone, with no hook.
constexpr TFrameRow kGetVolume =
    GetRow("Get Video Volume", "//zuvapi//video//volume", 3, "volumeinfo", &kVolumeRecord);
constexpr TFrameRow kSetVolume =
    SetRow("Set Video Volume", "//zuvapi//video//volume", 3, "volumeinfo", &kVolumeRecord);

// The get and set of the mode use the same element name and lookup order; keep them in step.
constexpr TFrameRow kGetMode = PathGetRow("Get Multi Video Mode", 3, "multivideoinfo", Path_GetMode,
                                          Analvze_MultiVideoMode, FrameLookup::kSlotsFirst);
constexpr TFrameRow kSetMode = PathSetRow("Set Multi Video Mode", 3, "multivideoinfo", &kModeRecord,
                                          Path_SetMode, nullptr, FrameLookup::kSlotsFirst);

}  // namespace

extern "C" {

int VYK_SendKeyFrame(int* handle, uint32_t playId, int32_t* error) {
    // The address of the by-value argument is valid only until this call returns.
    return RunFrameExport(kSendKeyFrame, handle, &playId, error);
}

int VYK_GetVideoVolume_RTCP(int* handle, TVolumeInfo* info, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kGetVolume, handle, info, error);
}

int VYK_SetVideoVolume_RTCP(int* handle, const TVolumeInfo* info, int /*reserved*/,
                            int32_t* error) {
    return RunFrameExport(kSetVolume, handle, info, error);
}

int VYK_GetMultiVideoMode(int* handle, int videoSource, TMultiVideoInfo* info, int32_t* infoLen,
                          int32_t* error) {
    // Only the low byte of videoSource is kept, so 257 addresses source 1.
    TModeGet get{static_cast<uint8_t>(videoSource & 0xFF), info, infoLen};
    // The reply hook clears *info unchecked, so a null info is passed on as a null record instead
    // of a call record holding a null pointer.
    return RunFrameExport(kGetMode, handle, info != nullptr ? &get : nullptr, error);
}

int VYK_SetMultiVideoMode(int* handle, const TMultiVideoParam* param, int /*reserved*/,
                          int32_t* error) {
    // One record serves both steps: Path_SetMode takes videosource from it and kModeRecord the
    // mode text.
    return RunFrameExport(kSetMode, handle, param, error);
}

}  // extern "C"
