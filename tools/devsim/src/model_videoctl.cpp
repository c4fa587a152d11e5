// The camera model's family: the live-video controls: the key frame asked for a live play, the
// audio switch and volume that go with the video, and the multi-video mode of video sources 1
// and 2.
#include "devsim/xml_text.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

constexpr ModelField kVolume[] = {
    {"enableaudio", "true", K::kBool},
    {"volume", "50", K::kNumber},
};
constexpr ModelField kMode[] = {
    {"multivideo", "single"},
};
// The play id of the last key frame asked for (0: none yet).
constexpr ModelField kKeyFrame[] = {
    {"playid", "0", K::kNumber},
};

constexpr ModelSection kSections[] = {
    {"videovolume", kVolume},
    {"multivideo/1", kMode},
    {"multivideo/2", kMode},
    {"keyframe", kKeyFrame},
};

constexpr ModelAccept kSetVolume[] = {Need("enableaudio"), Need("volume")};
constexpr ModelAccept kSetMode[] = {Need("multivideo")};
constexpr ModelAccept kKeyFrameAsk[] = {Need("playid")};

// A volume of at most 100.
bool SetVolume(ModelEntries& section, const ModelRequest&) {
    return Decimal(EntryText(section, "volume"), 100).has_value();
}

// Play id 0 names no live play.
bool AskKeyFrame(ModelEntries& section, const ModelRequest&) {
    const auto id = Decimal(EntryText(section, "playid"), UINT32_MAX);
    return id && *id != 0;
}

constexpr char kVolumePath[] = "//zuvapi//video//volume";
constexpr char kMode1[] = "//zuvapi//video//1//multivideo";
constexpr char kMode2[] = "//zuvapi//video//2//multivideo";

constexpr ModelPath kPaths[] = {
    {"GET", kVolumePath, ModelBody::kNone, nullptr, "videovolume", {}, "volumeinfo"},
    {"POST", kVolumePath, ModelBody::kFeature, "volumeinfo", "videovolume", kSetVolume, nullptr,
     SetVolume},
    {"POST", kMode1, ModelBody::kAuthOnly, nullptr, "multivideo/1", {}, "multivideoinfo"},
    {"POST", kMode1, ModelBody::kFeature, "multivideoinfo", "multivideo/1", kSetMode, nullptr},
    {"POST", kMode2, ModelBody::kAuthOnly, nullptr, "multivideo/2", {}, "multivideoinfo"},
    {"POST", kMode2, ModelBody::kFeature, "multivideoinfo", "multivideo/2", kSetMode, nullptr},
    {"POST", "//zuvapi//video//keyframequr", ModelBody::kFeature, "keyframequrparam", "keyframe",
     kKeyFrameAsk, nullptr, AskKeyFrame},
};

}  // namespace

const ModelFamily& ModelFamily_VideoCtl() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
