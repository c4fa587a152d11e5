// The camera model's family: the on-screen display of video source 1. The OSD data (common
// settings with the allowed values as attributes, the capabilities, the item list) answers one
// get; a set carries either the common settings or the item list, which replaces the camera's.
// A picture upload is announced, sent in pieces of hexadecimal text at their positions, and
// followed by its state: the camera keeps the picture's bytes (section "osdpicture/1", entry
// "data") and marks the upload finished once every byte has arrived.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/xml_text.h"
#include "model_custom_path.h"
#include "model_families.h"
#include "model_media_xml.h"

namespace devsim {

namespace {

using K = ModelKind;

constexpr char kData[] = "osdinfo";
constexpr char kState[] = "osdupload/1";
constexpr char kPicture[] = "osdpicture/1";

constexpr ModelField kDataDefaults[] = {
    {"commparam/isuploadosdpic", "true", K::kBool},
    {"commparam/resolutionwidth", "704", K::kNumber},
    {"commparam/resolutionheight", "576", K::kNumber},
    {"commparam/time/singlerow", "false", K::kBool},
    {"commparam/time/format/@opt", "YYYY-MM-DD,MM/DD/YYYY,DD/MM/YYYY"},
    {"commparam/time/format", "YYYY-MM-DD hh:mm:ss"},
    {"commparam/font/name/@opt", "auto,small,large"},
    {"commparam/font/name/@max", "3"},
    {"commparam/font/name", "auto"},
    {"commparam/font/color/@opt", "white,black,red"},
    {"commparam/font/color", "white"},
    {"commparam/font/bkcolor/@opt", "none,black"},
    {"commparam/font/bkcolor", "none"},
    {"commparam/font/transparent", "true", K::kBool},
    {"commparam/font/edge", "false", K::kBool},
    {"commparam/gauge/top", "4", K::kNumber},
    {"commparam/gauge/left", "6", K::kNumber},
    {"commparam/gauge/right", "8", K::kNumber},
    {"commparam/gauge/bottom", "10", K::kNumber},
    {"commparam/osdcaps/cap#1/@name", "time"},
    {"commparam/osdcaps/cap#1", "true", K::kBool},
    {"commparam/osdcaps/cap#2/@name", "picture"},
    {"commparam/osdcaps/cap#2", "false", K::kBool},
    {"commparam/osdcaps/cap#3/@name", "title"},
    {"commparam/osdcaps/cap#3", "true", K::kBool},
    {"osdlist/@size", "2", K::kCount},
    {"osdlist/osd#1/@type", "time"},
    {"osdlist/osd#1/visiable", "true", K::kBool},
    {"osdlist/osd#1/x", "16", K::kNumber},
    {"osdlist/osd#1/y", "16", K::kNumber},
    {"osdlist/osd#1/width", "320", K::kNumber},
    {"osdlist/osd#1/height", "32", K::kNumber},
    {"osdlist/osd#1/sn", "1", K::kNumber},
    {"osdlist/osd#1/dynindex", "0", K::kNumber},
    {"osdlist/osd#1/context", ""},
    {"osdlist/osd#2/@type", "title"},
    {"osdlist/osd#2/visiable", "true", K::kBool},
    {"osdlist/osd#2/x", "16", K::kNumber},
    {"osdlist/osd#2/y", "520", K::kNumber},
    {"osdlist/osd#2/width", "240", K::kNumber},
    {"osdlist/osd#2/height", "32", K::kNumber},
    {"osdlist/osd#2/sn", "2", K::kNumber},
    {"osdlist/osd#2/dynindex", "0", K::kNumber},
    {"osdlist/osd#2/context", "Gate <A> & B"},
};

constexpr ModelField kStateDefaults[] = {
    {"state/@opt", "idle,uploading,finished"},
    {"state", "idle"},
    {"progress", "0", K::kNumber},
};

constexpr ModelSection kSections[] = {
    {kData, kDataDefaults},
    {kState, kStateDefaults},
};

bool TruthText(std::string_view text) {
    return text == "true" || text == "false";
}

// The common settings: time, font and gauge with exactly their children in the camera's order.
bool CommonSettingsWellFormed(const ModelXml* comm) {
    if (!XmlChildrenAre(comm, {"time", "font", "gauge"})) {
        return false;
    }
    const std::vector<const ModelXml*> groups = XmlChildren(comm);
    return XmlChildrenAre(groups[0], {"singlerow", "format"}) &&
           XmlChildrenAre(groups[1], {"name", "color", "bkcolor", "transparent", "edge"}) &&
           XmlChildrenAre(groups[2], {"top", "left", "right", "bottom"});
}

// One item of the request as entries under prefix: the type attribute, then exactly visiable,
// x, y, width, height, sn, dynindex and context.
bool TakeItem(const ModelXml* osd, const std::string& prefix, ModelEntries& section) {
    static const std::vector<std::string_view> kChildren = {
        "visiable", "x", "y", "width", "height", "sn", "dynindex", "context"};
    if (XmlName(osd) != "osd" || !XmlAttrsAre(osd, {"type"}) || !XmlChildrenAre(osd, kChildren)) {
        return false;
    }
    section.push_back({prefix + "@type", *XmlAttr(osd, "type")});
    const std::vector<const ModelXml*> children = XmlChildren(osd);
    for (size_t k = 0; k < children.size(); ++k) {
        const std::string value = XmlJoinedText(children[k]);
        const bool number = k > 0 && k + 1 < children.size();
        if ((k == 0 && !TruthText(value)) || (number && !XmlDecimal(value, 65535))) {
            return false;
        }
        section.push_back({prefix + std::string(kChildren[k]), value,
                           k == 0   ? K::kBool
                           : number ? K::kNumber
                                    : K::kText});
    }
    return true;
}

// A set holds commparam and, for the item list, osdlist: either the common settings (merged
// from the accepted children) or an empty commparam and the items, which replace the camera's.
bool SetOsdData(ModelEntries& section, const ModelRequest& request) {
    const ModelXml* comm = FindXml(request.feature, "commparam");
    const ModelXml* list = FindXml(request.feature, "osdlist");
    if (comm == nullptr) {
        return false;
    }
    if (list == nullptr) {
        return CommonSettingsWellFormed(comm);
    }
    const std::vector<const ModelXml*> items = XmlChildren(list);
    if (!XmlChildren(comm).empty() || !XmlAttrsAre(list, {"size"}) ||
        XmlAttr(list, "size") != std::to_string(items.size())) {
        return false;
    }
    std::erase_if(section, [](const ModelEntry& e) { return e.path.starts_with("osdlist/"); });
    section.push_back({"osdlist/@size", std::to_string(items.size()), K::kCount});
    for (size_t i = 0; i < items.size(); ++i) {
        if (!TakeItem(items[i], "osdlist/osd#" + std::to_string(i + 1) + "/", section)) {
            return false;
        }
    }
    return true;
}

constexpr ModelAccept kSetData[] = {
    May("commparam/time/singlerow"), May("commparam/time/format"),
    May("commparam/font/name"),      May("commparam/font/color"),
    May("commparam/font/bkcolor"),   May("commparam/font/transparent"),
    May("commparam/font/edge"),      May("commparam/gauge/top"),
    May("commparam/gauge/left"),     May("commparam/gauge/right"),
    May("commparam/gauge/bottom"),   May("osdlist/@size"),
};

ModelAnswer Malformed() {
    return {kMalformedStatus, {}, {}};
}

// The feature element's children, exactly these names in order, as texts.
std::optional<std::vector<std::string>> Children(const ModelXml* feature,
                                                 const std::vector<std::string_view>& names) {
    if (!XmlChildrenAre(feature, names)) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    for (const ModelXml* c : XmlChildren(feature)) {
        out.push_back(XmlJoinedText(c));
    }
    return out;
}

// Announces a picture: its id, the alarm-input flag, its number, its length and the longest
// piece. An earlier upload is dropped.
ModelAnswer Prepare(ModelSections& sections, const ModelRequest& request) {
    const auto v =
        Children(request.feature, {"picid", "isalarmin", "sn", "filelength", "sendlenmax"});
    if (!v || !TruthText((*v)[1]) || !XmlDecimal((*v)[2], 255) || !XmlDecimal((*v)[3], 65535) ||
        !XmlDecimal((*v)[4], 65535) || (*v)[3] == "0" || (*v)[4] == "0") {
        return Malformed();
    }
    const size_t length = std::stoul((*v)[3]);
    ModelEntries& picture = sections[kPicture];
    picture = {
        {"picid", (*v)[0]},
        {"filelength", (*v)[3], K::kNumber},
        {"sendlenmax", (*v)[4], K::kNumber},
        {"data", std::string(length, '\0')},
        {"arrived", std::string(length, '0')},
    };
    SetEntry(sections[kState], "state", "uploading");
    SetEntry(sections[kState], "progress", "0", K::kNumber);
    return {};
}

// One piece: datalen bytes at startpos as 2 * datalen hexadecimal digits, within the announced
// picture and no longer than its longest piece.
ModelAnswer Upload(ModelSections& sections, const ModelRequest& request) {
    const auto v = Children(request.feature, {"startpos", "datalen", "data"});
    ModelEntries& picture = sections[kPicture];
    if (!v || !XmlDecimal((*v)[0], 65535) || !XmlDecimal((*v)[1], 65535) ||
        EntryText(sections[kState], "state") != "uploading") {
        return Malformed();
    }
    const size_t start = std::stoul((*v)[0]);
    const size_t length = std::stoul((*v)[1]);
    const std::string& hex = (*v)[2];
    ModelEntry* data = FindEntry(picture, "data");
    ModelEntry* arrived = FindEntry(picture, "arrived");
    if (data == nullptr || arrived == nullptr || length == 0 ||
        length > std::stoul(EntryText(picture, "sendlenmax")) ||
        start + length > data->value.size() || hex.size() != 2 * length) {
        return Malformed();
    }
    for (size_t i = 0; i < length; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) {
            return Malformed();
        }
        data->value[start + i] = static_cast<char>(high << 4 | low);
        arrived->value[start + i] = '1';
    }
    const size_t done =
        static_cast<size_t>(std::count(arrived->value.begin(), arrived->value.end(), '1'));
    ModelEntries& state = sections[kState];
    SetEntry(state, "progress", std::to_string(done * 100 / arrived->value.size()), K::kNumber);
    if (done == arrived->value.size()) {
        SetEntry(state, "state", "finished");
    }
    return {};
}

ModelAnswer StateQuery(ModelSections& sections, const ModelRequest&) {
    return {1, "uploadstateinfo", sections[kState]};
}

constexpr char kDataPath[] = "//zuvapi//video//1//osd//data";

// The get (the login document alone) before the set on the same path.
constexpr ModelPath kPaths[] = {
    {"POST", kDataPath, ModelBody::kAuthOnly, nullptr, kData, {}, kData},
    {"POST", kDataPath, ModelBody::kFeature, kData, kData, kSetData, nullptr, SetOsdData},
    CustomPath("POST", "//zuvapi//video//1//osd//upload//prepare", ModelBody::kFeature,
               "prepareuploadinfo", Prepare),
    CustomPath("POST", "//zuvapi//video//1//osd//upload//uploadfile", ModelBody::kFeature,
               "uploadinfo", Upload),
    CustomPath("POST", "//zuvapi//video//1//osd//upload//statequery", ModelBody::kAuthOnly, nullptr,
               StateQuery),
};

}  // namespace

const ModelFamily& ModelFamily_Osd() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
