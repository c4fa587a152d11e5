// The camera model's family: the video encoders of video source 1, a main and a sub stream,
// each with its current values and the capability list the camera announces.
#include <array>
#include <cstddef>

#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// The current values of an encoder with the allowed values of four of them as attributes.
constexpr std::array<ModelField, 14> Values(const char* resolution, const char* rate,
                                            const char* fps, const char* codec,
                                            const char* iframe) {
    // An attribute's entry stands before the entry of its element. The array size in the return
    // type must follow the list: an extra entry does not compile, a missing one leaves an empty
    // field at the end. The limits are the same for both encoders; only the five parameters
    // differ.
    return {{
        {"resolution", resolution},
        {"dataratetype", "CBR"},
        {"maxdatarate/@min", "32", K::kNumber},
        {"maxdatarate/@max", "16384", K::kNumber},
        {"maxdatarate", rate, K::kNumber},
        {"quality/@opt", "lowest,lower,low,middle,higher,highest"},
        {"quality", "higher"},
        {"framerate", fps, K::kNumber},
        {"videocodetype/@opt", "H.264,H.265,MJPEG"},
        {"videocodetype", codec},
        {"Encodercomplexity", "middle"},
        {"iframespeed/@min", "1", K::kNumber},
        {"iframespeed/@max", "250", K::kNumber},
        {"iframespeed", iframe, K::kNumber},
    }};
}

// Two capability entries (stream types 1 and 2), each with two named frame-rate ranges.
constexpr ModelField kCapList[] = {
    {"caplist/cap#1/@steamtype", "1", K::kNumber},
    {"caplist/cap#1/@streamid", "1", K::kNumber},
    {"caplist/cap#1/resolutioncap/@opt", "1920x1080,1280x720"},
    {"caplist/cap#1/encodercomplexitycap/@opt", "low,middle,high"},
    {"caplist/cap#1/frameratelist/frameratecap#1/@name", "50Hz"},
    {"caplist/cap#1/frameratelist/frameratecap#1/min", "1", K::kNumber},
    {"caplist/cap#1/frameratelist/frameratecap#1/max", "25", K::kNumber},
    {"caplist/cap#1/frameratelist/frameratecap#1/def", "25", K::kNumber},
    {"caplist/cap#1/frameratelist/frameratecap#2/@name", "60Hz"},
    {"caplist/cap#1/frameratelist/frameratecap#2/min", "1", K::kNumber},
    {"caplist/cap#1/frameratelist/frameratecap#2/max", "30", K::kNumber},
    {"caplist/cap#1/frameratelist/frameratecap#2/def", "30", K::kNumber},
    {"caplist/cap#2/@steamtype", "2", K::kNumber},
    {"caplist/cap#2/@streamid", "2", K::kNumber},
    {"caplist/cap#2/resolutioncap/@opt", "704x576,352x288"},
    {"caplist/cap#2/encodercomplexitycap/@opt", "low,middle"},
    {"caplist/cap#2/frameratelist/frameratecap#1/@name", "50Hz"},
    {"caplist/cap#2/frameratelist/frameratecap#1/min", "1", K::kNumber},
    {"caplist/cap#2/frameratelist/frameratecap#1/max", "25", K::kNumber},
    {"caplist/cap#2/frameratelist/frameratecap#1/def", "15", K::kNumber},
    {"caplist/cap#2/frameratelist/frameratecap#2/@name", "60Hz"},
    {"caplist/cap#2/frameratelist/frameratecap#2/min", "1", K::kNumber},
    {"caplist/cap#2/frameratelist/frameratecap#2/max", "30", K::kNumber},
    {"caplist/cap#2/frameratelist/frameratecap#2/def", "15", K::kNumber},
};

// Puts two field tables into one at compile time. The second is taken as a reference to a built-in
// array so that its length B is deduced; with 14 values and 24 capability fields the result has
// 38.
template <size_t A, size_t B>
constexpr std::array<ModelField, A + B> Join(const std::array<ModelField, A>& a,
                                             const ModelField (&b)[B]) {
    // The braces give each element a value before the loops assign the real ones.
    std::array<ModelField, A + B> out{};
    for (size_t i = 0; i < A; ++i) {
        out[i] = a[i];
    }
    // Continues right after the first table: with A = 14 the capability fields take indexes 14 to
    // 37.
    for (size_t i = 0; i < B; ++i) {
        out[A + i] = b[i];
    }
    return out;
}

// The start values fit the announced limits: the resolution is in the list of cap#1, the rate of
// 4096 lies within 32 to 16384, and 25 frames are the maximum of the 50Hz range.
constexpr auto kMainEncoder = Join(Values("1920x1080", "4096", "25", "H.265", "50"), kCapList);
// Here the resolution comes from cap#2 and 15 is that entry's default frame rate. Both encoders
// carry the whole capability list, not just their own entry.
constexpr auto kSubEncoder = Join(Values("704x576", "1024", "15", "H.264", "30"), kCapList);

// These names tie a get and a set together: both rows of an encoder in kPaths name the same
// section, so a change to one stream leaves the other alone.
constexpr ModelSection kSections[] = {
    {"videoenc/1/1", kMainEncoder},
    {"videoenc/1/2", kSubEncoder},
};

// Only current values can be set. The attribute limits and the capability list are not named here,
// so they are no part of what a client sends. The eight values must come together, while
// "streamtype" may be left out; neither section has a field of that name.
constexpr ModelAccept kSetEncoder[] = {
    Need("resolution"),        Need("dataratetype"), Need("maxdatarate"),
    Need("quality"),           Need("framerate"),    Need("videocodetype"),
    Need("Encodercomplexity"), Need("iframespeed"),  May("streamtype"),
};

// Each path serves two rows of the table below, which differ in the body kind.
constexpr char kMainPath[] = "//zuvapi//video//1//enc//1";
constexpr char kSubPath[] = "//zuvapi//video//1//enc//2";

// Each encoder's get (the login document alone) before its set on the same path.
constexpr ModelPath kPaths[] = {
    {"POST", kMainPath, ModelBody::kAuthOnly, nullptr, "videoenc/1/1", {}, "videoencinfo"},
    {"POST", kMainPath, ModelBody::kFeature, "videoencinfo", "videoenc/1/1", kSetEncoder, nullptr},
    {"POST", kSubPath, ModelBody::kAuthOnly, nullptr, "videoenc/1/2", {}, "videoencinfo"},
    {"POST", kSubPath, ModelBody::kFeature, "videoencinfo", "videoenc/1/2", kSetEncoder, nullptr},
};

}  // namespace

// Built on the first call; later calls return the same object.
const ModelFamily& ModelFamily_Video() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
