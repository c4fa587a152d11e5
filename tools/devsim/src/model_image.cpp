// The camera model's family: the image settings of each video channel (colour, focus, white
// balance, iris, shutter, gain, infrared, laser, corridor mode, image mode, 2D and 3D noise
// reduction, local echo, power-line frequency), read and written on the channel's path, and the
// restoring of one feature to its defaults. The sections are named "image/<channel>/<element>".
#include <string>
#include <vector>

#include "model_built_tables.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// The channels the camera has.
constexpr int kImageChannels[] = {1, 2};

// The elements with attributes describe the values a field accepts.
constexpr ModelField kColor[] = {
    {"brightnesslevel", "50", K::kNumber},
    {"contrastlevel", "50", K::kNumber},
    {"saturationlevel", "50", K::kNumber},
    {"huelevel", "50", K::kNumber},
};
constexpr ModelField kFocus[] = {
    {"focusstyle/@opt", "auto,manual,semiauto"},
    {"focusstyle", "auto"},
    {"focusmin/@opt", "10cm,1m,3m"},
    {"focusmin", "1m"},
    {"focusmax/@opt", "3m,10m,infinity"},
    {"focusmax", "infinity"},
};
constexpr ModelField kWhiteBlance[] = {
    {"whiteblancestyle/@opt", "auto,manual,indoor,outdoor"},
    {"whiteblancestyle", "auto"},
    {"whiteblancered", "128", K::kNumber},
    {"whiteblanceblue", "128", K::kNumber},
};
constexpr ModelField kIris[] = {
    {"irismode", "auto"},
    {"irissize", "5", K::kNumber},
    {"irislevel", "50", K::kNumber},
};
constexpr ModelField kShutter[] = {
    {"shutermode/@opt", "auto,manual"},
    {"shutermode", "auto"},
    {"shutermin/@opt", "1/25,1/50,1/100"},
    {"shutermin", "1/25"},
    {"shutterlevel/@min", "1/25"},
    {"shutterlevel/@max", "1/100000"},
    {"shutterlevel", "1/50"},
};
constexpr ModelField kGain[] = {
    {"gainmode", "auto"},
    {"gainmax", "60", K::kNumber},
    {"gainlevel", "30", K::kNumber},
};
constexpr ModelField kInfrared[] = {
    {"contrlmode/@opt", "auto,manual,off"},
    {"contrlmode", "auto"},
    {"level", "80", K::kNumber},
};
constexpr ModelField kLaser[] = {
    {"controlmode", "auto"},
    {"level", "40", K::kNumber},
    {"spotmode/@opt", "small,large"},
    {"spotmode", "small"},
};
constexpr ModelField kCorridorMode[] = {
    {"corridormode/@opt", "off,90,270"},
    {"corridormode", "off"},
};
constexpr ModelField kImageMode[] = {
    {"mode/@opt", "standard,bright,soft"},
    {"mode", "standard"},
};
constexpr ModelField kDenoise[] = {
    {"mode/@opt", "auto,manual,off"},
    {"mode", "auto"},
    {"level", "50", K::kNumber},
};
constexpr ModelField kLocalEcho[] = {
    {"enable/@opt", "open,close"},
    {"enable", "close"},
};
constexpr ModelField kPowerLine[] = {
    {"mode/@opt", "50hz,60hz,outdoor"},
    {"mode", "50hz"},
};

constexpr ModelAccept kSetColor[] = {Need("brightnesslevel"), Need("contrastlevel"),
                                     Need("saturationlevel"), Need("huelevel")};
constexpr ModelAccept kSetFocus[] = {Need("focusstyle"), Need("focusmin"), Need("focusmax")};
constexpr ModelAccept kSetWhiteBlance[] = {Need("whiteblancestyle"), Need("whiteblancered"),
                                           Need("whiteblanceblue")};
constexpr ModelAccept kSetIris[] = {Need("irismode"), Need("irissize"), Need("irislevel")};
constexpr ModelAccept kSetShutter[] = {Need("shutermode"), Need("shutermin"), Need("level")};
constexpr ModelAccept kSetGain[] = {Need("gainmode"), Need("gainmax"), Need("gainlevel")};
constexpr ModelAccept kSetInfrared[] = {Need("contrlmode"), Need("level")};
constexpr ModelAccept kSetLaser[] = {Need("controlmode"), Need("level"), Need("spotmode")};
constexpr ModelAccept kSetCorridorMode[] = {Need("corridormode")};
constexpr ModelAccept kSetMode[] = {Need("mode")};
constexpr ModelAccept kSetDenoise[] = {Need("mode"), Need("level")};
constexpr ModelAccept kSetLocalEcho[] = {Need("enable")};

// The shutter's level is written as "level" and read as "shutterlevel".
bool SetShutter(ModelEntries& section, const ModelRequest&) {
    const std::string level = EntryText(section, "level");
    std::erase_if(section, [](const ModelEntry& e) { return e.path == "level"; });
    SetEntry(section, "shutterlevel", level);
    return true;
}

// The level is a number the device keeps within 0 to 255.
bool SetLevels(ModelEntries& section, const ModelRequest&) {
    for (const ModelEntry& e : section) {
        if (e.kind == K::kNumber && (e.value.size() > 3 || std::stoul(e.value) > 255)) {
            return false;
        }
    }
    return true;
}

struct ImageFeature {
    const char* path;  // the last segment of the channel's path, and the section to restore
    const char* root;  // the feature element
    std::span<const ModelField> fields;
    std::span<const ModelAccept> accepts;
    ModelSetHook set;
};

constexpr ImageFeature kFeatures[] = {
    {"color", "colorinfo", kColor, kSetColor, SetLevels},
    {"focus", "focus", kFocus, kSetFocus, nullptr},
    {"whiteblance", "whiteblance", kWhiteBlance, kSetWhiteBlance, SetLevels},
    {"iris", "irisinfo", kIris, kSetIris, SetLevels},
    {"shutter", "shutterinfo", kShutter, kSetShutter, SetShutter},
    {"gain", "gaininfo", kGain, kSetGain, SetLevels},
    {"infrared", "infraredinfo", kInfrared, kSetInfrared, SetLevels},
    {"laser", "laserinfo", kLaser, kSetLaser, SetLevels},
    {"corridormode", "corridormodeinfo", kCorridorMode, kSetCorridorMode, nullptr},
    {"imagemode", "imagemodeinfo", kImageMode, kSetMode, nullptr},
    {"noisereduce2d", "noisereduce2dinfo", kDenoise, kSetDenoise, SetLevels},
    {"noisereduce3d", "noisereduce3dinfo", kDenoise, kSetDenoise, SetLevels},
    {"localecho", "localechoinfo", kLocalEcho, kSetLocalEcho, nullptr},
    {"powerlinefrequency", "powerlinefrequencyinfo", kPowerLine, kSetMode, nullptr},
};

std::string SectionName(int channel, const ImageFeature& feature) {
    return "image/" + std::to_string(channel) + "/" + feature.root;
}

// Restores the feature named by the path's last segment on the path's channel:
// "//zuvapi//image//<channel>//def//<feature>".
ModelAnswer RestoreDefaults(ModelSections& sections, const ModelRequest& request) {
    constexpr std::string_view kHead = "//zuvapi//image//";
    std::string_view rest = request.target.substr(kHead.size());
    const size_t slash = rest.find("//def//");
    const std::string channel(rest.substr(0, slash));
    const std::string_view name = rest.substr(slash + 7);
    for (const ImageFeature& f : kFeatures) {
        if (name == f.path) {
            ModelEntries& entries = sections[SectionName(std::stoi(channel), f)];
            entries.clear();
            for (const ModelField& field : f.fields) {
                entries.push_back({field.path, field.value, field.kind});
            }
        }
    }
    return {};
}

// The tables for every channel, made once; the texts they point to live beside them.
struct ImageTables : BuiltTables {
    ModelFamily family;

    ImageTables() {
        for (const int channel : kImageChannels) {
            const std::string head = "//zuvapi//image//" + std::to_string(channel) + "//";
            for (const ImageFeature& f : kFeatures) {
                const char* section = Keep(SectionName(channel, f));
                const char* path = Keep(head + f.path);
                sections.push_back({section, f.fields});
                // The get (the login document alone) before the set on the same path.
                paths.push_back({"POST", path, ModelBody::kAuthOnly, nullptr, section, {}, f.root});
                paths.push_back({"POST", path, ModelBody::kFeature, f.root, section, f.accepts,
                                 nullptr, f.set});
                paths.push_back(CustomPath("POST", Keep(head + "def//" + f.path),
                                           ModelBody::kAuthOnly, nullptr, RestoreDefaults));
            }
        }
        family = {sections, paths};
    }
};

}  // namespace

const ModelFamily& ModelFamily_Image() {
    static const ImageTables tables;
    return tables.family;
}

}  // namespace devsim
