// The camera model's image features without a channel argument: the fill-light plug-in (its
// write path ends in a blank), colorize and the hot-point switch of channel 1 (read by GET), the
// assist tele-zoom and malfunction settings, and the MTCF mode of video channel 1.
#include <string_view>

#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// Both levels must stay in this table as digits: SetFillLight converts them from the section even
// when the mode takes none and the request leaves them out.
constexpr ModelField kFillLight[] = {
    {"mode", "auto"},
    {"brightness", "50", K::kNumber},
    {"threshold", "30", K::kNumber},
};
constexpr ModelField kColorize[] = {
    {"colorize/@opt", "open,close,auto"},
    {"colorize", "close"},
};
constexpr ModelField kHotPoint[] = {{"enable", "close"}};
constexpr ModelField kTeleZoom[] = {
    {"mode", "close"},
    {"level", "middle"},
    {"adjhigh", "10", K::kNumber},
    {"telezoominratio", "20", K::kNumber},
    {"telecurlevel", "1", K::kNumber},
    {"telemultval", "2", K::kNumber},
    {"wideratio", "3", K::kNumber},
    {"midwidth", "960", K::kNumber},
    {"midheight", "540", K::kNumber},
    {"widescale/@mutiple", "2"},
    {"widescale", "150", K::kNumber},
};
constexpr ModelField kMalf[] = {
    {"mode", "close"},
    {"param1", "0", K::kNumber},
    {"param2", "0", K::kNumber},
};
// The default has to be one of the words SetMtcf accepts, since a set without a mode leaves this
// value in the section to be checked.
constexpr ModelField kMtcf[] = {{"mode", "stream2"}};

// The two levels are optional here because their presence depends on the mode; SetFillLight
// decides that afterwards.
constexpr ModelAccept kSetFillLight[] = {Need("mode"), May("brightness"), May("threshold")};
constexpr ModelAccept kSetColorize[] = {Need("colorize")};
constexpr ModelAccept kSetHotPoint[] = {Need("enable")};
// All eleven fields are needed, so a set replaces the whole section and SetTeleZoom does not judge
// a value left from an earlier set.
constexpr ModelAccept kSetTeleZoom[] = {
    Need("mode"),
    Need("level"),
    Need("adjhigh"),
    Need("telezoominratio"),
    Need("telecurlevel"),
    Need("telemultval"),
    Need("wideratio"),
    Need("midwidth"),
    Need("midheight"),
    Need("widescale"),
    Need("widescale/@mutiple"),
};
constexpr ModelAccept kSetMalf[] = {Need("mode"), Need("param1"), Need("param2")};
constexpr ModelAccept kSetMtcf[] = {May("mode")};

// Looks in the request and not in the section, because the section holds a value for the field
// even when the request left it out.
bool Present(const ModelRequest& request, const char* name) {
    return FindXml(request.feature, name) != nullptr;
}

// The match is exact and case-sensitive: "Open" is not "open", and an empty text matches none of
// the lists used below.
bool OneOf(std::string_view text, std::initializer_list<std::string_view> words) {
    for (const std::string_view w : words) {
        if (text == w) {
            return true;
        }
    }
    return false;
}

// Only the modes other than "auto" and "close" take a brightness and a threshold, both 16-bit.
bool SetFillLight(ModelEntries& section, const ModelRequest& request) {
    const bool plain = OneOf(EntryText(section, "mode"), {"auto", "close"});
    for (const char* name : {"brightness", "threshold"}) {
        // The first test refuses a level sent with a plain mode and a level missing with any
        // other. With "auto", a sent brightness gives true == true and fails; with "manual", a
        // missing threshold gives false == false and fails. The length test must come before the
        // conversion: five digits cannot overflow std::stoul, and "65536" is then caught by the
        // range test.
        if (Present(request, name) == plain || EntryText(section, name).size() > 5 ||
            std::stoul(EntryText(section, name)) > 65535) {
            return false;
        }
    }
    return true;
}

// The multiple is compared as text, so "2" passes and "02" does not.
bool SetTeleZoom(ModelEntries& section, const ModelRequest&) {
    return OneOf(EntryText(section, "mode"), {"open", "close"}) &&
           OneOf(EntryText(section, "level"), {"high", "middle", "low", "custom"}) &&
           EntryText(section, "widescale/@mutiple") == "2";
}

bool SetMalf(ModelEntries& section, const ModelRequest&) {
    return OneOf(EntryText(section, "mode"), {"open", "close"});
}

// An empty setting changes nothing.
bool SetMtcf(ModelEntries& section, const ModelRequest&) {
    // When the request has no mode, this tests the stored one, which passes because it is the
    // default or a word accepted earlier.
    return OneOf(EntryText(section, "mode"), {"stream2", "ldc"});
}

// The section names are spelled again in kPaths, and the two spellings must agree for a path to
// reach its defaults.
constexpr ModelSection kSections[] = {
    {"image/filllight", kFillLight}, {"image/1/colorize", kColorize},
    {"image/1/hotpoint", kHotPoint}, {"assist/telezoom/1", kTeleZoom},
    {"assist/malf/1", kMalf},        {"video/1/mtcf", kMtcf},
};

// Only the read uses this constant. The write row spells its own path with the blank at the end,
// so the two must not be merged.
constexpr char kFillLightPath[] = "//zuvapi//ext//plugin//filllight";
constexpr char kColorizePath[] = "//zuvapi//image//1//colorize";
constexpr char kHotPointPath[] = "//zuvapi//image//1//hotpointswitch";
constexpr char kTeleZoomPath[] = "//zuvapi//assist//telezoom//1";
constexpr char kMalfPath[] = "//zuvapi//assist//malf//1";
constexpr char kMtcfPath[] = "//zuvapi//video//1//mtcf";

// Each get before the set on the same path.
constexpr ModelPath kPaths[] = {
    {"POST", kFillLightPath, ModelBody::kAuthOnly, nullptr, "image/filllight", {}, "filllightinfo"},
    {"POST", "//zuvapi//ext//plugin//filllight ", ModelBody::kFeature, "filllightinfo",
     "image/filllight", kSetFillLight, nullptr, SetFillLight},
    {"GET", kColorizePath, ModelBody::kNone, nullptr, "image/1/colorize", {}, "colorizeinfo"},
    {"POST", kColorizePath, ModelBody::kFeature, "colorizeinfo", "image/1/colorize", kSetColorize,
     nullptr},
    {"GET", kHotPointPath, ModelBody::kNone, nullptr, "image/1/hotpoint", {}, "hotpointinfo"},
    {"POST", kHotPointPath, ModelBody::kFeature, "hotpointinfo", "image/1/hotpoint", kSetHotPoint,
     nullptr},
    {"POST",
     kTeleZoomPath,
     ModelBody::kAuthOnly,
     nullptr,
     "assist/telezoom/1",
     {},
     "asstelezoominfo"},
    {"POST", kTeleZoomPath, ModelBody::kFeature, "asstelezoominfo", "assist/telezoom/1",
     kSetTeleZoom, nullptr, SetTeleZoom},
    {"POST", kMalfPath, ModelBody::kAuthOnly, nullptr, "assist/malf/1", {}, "assmalfinfo"},
    {"POST", kMalfPath, ModelBody::kFeature, "assmalfinfo", "assist/malf/1", kSetMalf, nullptr,
     SetMalf},
    {"POST", kMtcfPath, ModelBody::kAuthOnly, nullptr, "video/1/mtcf", {}, "mtcfinfo"},
    {"POST", kMtcfPath, ModelBody::kFeature, "mtcfinfo", "video/1/mtcf", kSetMtcf, nullptr,
     SetMtcf},
};

}  // namespace

// The family is built on the first call, and later calls return the same object.
const ModelFamily& ModelFamily_ImageAux() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
