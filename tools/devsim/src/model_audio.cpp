// The camera model's family: the audio encoders and decoders of audio sources 1 and 2, and the
// choice of the audio input.
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// An encoder with the allowed values of its coding type and input mode as attributes.
constexpr ModelField kEncoder[] = {
    {"volume", "50", K::kNumber},
    {"aec", "false", K::kBool},
    {"type/@opt", "G711A,G711U,AAC"},
    {"type", "G711A"},
    {"inputmode/@opt", "linein,micin"},
    {"inputmode", "linein"},
    {"samprate", "8000"},
};

// A decoder whose output mode says in attributes whether it may be chosen and what it offers.
constexpr ModelField kDecoder[] = {
    {"volume", "60", K::kNumber},      {"mixerrec", "false", K::kBool},
    {"audoutputmode/@enable", "true"}, {"audoutputmode/@opt", "lineout,speaker"},
    {"audoutputmode", "lineout"},
};

constexpr ModelField kSourceList[] = {
    {"select/name", "LINE-IN"},
};

constexpr ModelSection kSections[] = {
    {"audioenc/1/1", kEncoder}, {"audioenc/2/1", kEncoder},          {"audiodec/1/1", kDecoder},
    {"audiodec/2/1", kDecoder}, {"audiosourelistinfo", kSourceList},
};

constexpr ModelAccept kSetEncoder[] = {
    Need("volume"), Need("type"), Need("aec"), Need("inputmode"), Need("samprate"),
};
constexpr ModelAccept kSetDecoder[] = {Need("volume"), Need("mixerrec"), Need("audoutputmode")};

// The input's name is one of the two the camera knows.
bool SetSource(ModelEntries& section, const ModelRequest&) {
    const std::string name = EntryText(section, "select/name");
    return name == "LINE-IN" || name == "MIC-IN";
}
constexpr ModelAccept kSetSource[] = {Need("select/name")};

constexpr char kEnc1[] = "//zuvapi//audio//1//enc//1";
constexpr char kEnc2[] = "//zuvapi//audio//2//enc//1";
constexpr char kDec1[] = "//zuvapi//audio//1//dec//1";
constexpr char kDec2[] = "//zuvapi//audio//2//dec//1";

// Each encoder's and decoder's get (the login document alone) before its set on the same path.
constexpr ModelPath kPaths[] = {
    {"POST", kEnc1, ModelBody::kAuthOnly, nullptr, "audioenc/1/1", {}, "audioencinfo"},
    {"POST", kEnc1, ModelBody::kFeature, "audioencinfo", "audioenc/1/1", kSetEncoder, nullptr},
    {"POST", kEnc2, ModelBody::kAuthOnly, nullptr, "audioenc/2/1", {}, "audioencinfo"},
    {"POST", kEnc2, ModelBody::kFeature, "audioencinfo", "audioenc/2/1", kSetEncoder, nullptr},
    {"POST", kDec1, ModelBody::kAuthOnly, nullptr, "audiodec/1/1", {}, "audiodecinfo"},
    {"POST", kDec1, ModelBody::kFeature, "audiodecinfo", "audiodec/1/1", kSetDecoder, nullptr},
    {"POST", kDec2, ModelBody::kAuthOnly, nullptr, "audiodec/2/1", {}, "audiodecinfo"},
    {"POST", kDec2, ModelBody::kFeature, "audiodecinfo", "audiodec/2/1", kSetDecoder, nullptr},
    {"POST", "//zuvapi//audio//enc//sourcelist", ModelBody::kFeature, "audiosourelistinfo",
     "audiosourelistinfo", kSetSource, nullptr, SetSource},
};

}  // namespace

const ModelFamily& ModelFamily_Audio() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
