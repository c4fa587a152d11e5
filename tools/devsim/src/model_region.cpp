// The camera model's family: the region settings of video source 1. Two privacy masks (a list of
// areas, each a polygon whose point count is an attribute), a region of interest (a list of at
// most one area) and the encoder cut (one rectangle). A set's areas replace the camera's whole;
// the masks' names and colours are the camera's own.
#include <string>

#include "model_families.h"
#include "model_media_xml.h"

namespace devsim {

namespace {

using K = ModelKind;

// Each of these names serves as section name, as the element a set sends and as the element a get
// answers, so changing one changes the requests and answers too.
constexpr char kShield[] = "shieldinfo";
constexpr char kRoi[] = "roiinfo";
constexpr char kCut[] = "enccutinfo";

// The points go round the outline: mask1 runs (10,20), (110,20), (110,90), (10,90), a rectangle
// 100 wide and 70 high. The "@size" entries must agree with the number of items listed after them.
constexpr ModelField kShieldDefaults[] = {
    {"enabled", "true", K::kBool},
    {"allcolor/@opt", "black,white,gray"},
    {"allcolor", "black"},
    {"vgawidth", "704", K::kNumber},
    {"vgaheight", "576", K::kNumber},
    {"widthmin", "16", K::kNumber},
    {"heightmin", "16", K::kNumber},
    {"arealist/@max", "4", K::kNumber},
    {"arealist/@size", "2", K::kCount},
    {"arealist/area#1/name", "mask1"},
    {"arealist/area#1/color", "black"},
    {"arealist/area#1/points/@size", "4", K::kCount},
    {"arealist/area#1/points/@type", "rect"},
    {"arealist/area#1/points/point#1/x", "10", K::kNumber},
    {"arealist/area#1/points/point#1/y", "20", K::kNumber},
    {"arealist/area#1/points/point#2/x", "110", K::kNumber},
    {"arealist/area#1/points/point#2/y", "20", K::kNumber},
    {"arealist/area#1/points/point#3/x", "110", K::kNumber},
    {"arealist/area#1/points/point#3/y", "90", K::kNumber},
    {"arealist/area#1/points/point#4/x", "10", K::kNumber},
    {"arealist/area#1/points/point#4/y", "90", K::kNumber},
    {"arealist/area#2/name", "mask2"},
    {"arealist/area#2/color", "gray"},
    {"arealist/area#2/points/@size", "3", K::kCount},
    {"arealist/area#2/points/@type", "polygon"},
    {"arealist/area#2/points/point#1/x", "300", K::kNumber},
    {"arealist/area#2/points/point#1/y", "300", K::kNumber},
    {"arealist/area#2/points/point#2/x", "400", K::kNumber},
    {"arealist/area#2/points/point#2/y", "350", K::kNumber},
    {"arealist/area#2/points/point#3/x", "320", K::kNumber},
    {"arealist/area#2/points/point#3/y", "420", K::kNumber},
};

// The list size is a plain number here, while the masks use kCount. SetRoiArea leaves the size as
// it was sent and does not derive it from the areas.
constexpr ModelField kRoiDefaults[] = {
    {"enabled", "true", K::kBool},
    {"codelevel/@opt", "low,middle,high"},
    {"codelevel", "high"},
    {"vgawidth", "1920", K::kNumber},
    {"vgaheight", "1080", K::kNumber},
    {"widthmin", "32", K::kNumber},
    {"heightmin", "32", K::kNumber},
    {"arealist/@max", "1", K::kNumber},
    {"arealist/@size", "1", K::kNumber},
    {"arealist/area#1/points/@size", "4", K::kCount},
    {"arealist/area#1/points/@type", "rect"},
    {"arealist/area#1/points/point#1/x", "600", K::kNumber},
    {"arealist/area#1/points/point#1/y", "300", K::kNumber},
    {"arealist/area#1/points/point#2/x", "1300", K::kNumber},
    {"arealist/area#1/points/point#2/y", "300", K::kNumber},
    {"arealist/area#1/points/point#3/x", "1300", K::kNumber},
    {"arealist/area#1/points/point#3/y", "800", K::kNumber},
    {"arealist/area#1/points/point#4/x", "600", K::kNumber},
    {"arealist/area#1/points/point#4/y", "800", K::kNumber},
};

// The only area carries no "#1", unlike the lists above, so kSetCut can name its four values
// directly. The default rectangle covers the full 1920 by 1080.
constexpr ModelField kCutDefaults[] = {
    {"enabled", "false", K::kBool},
    {"vgawidth", "1920", K::kNumber},
    {"vgaheight", "1080", K::kNumber},
    {"widthmin", "64", K::kNumber},
    {"heightmin", "64", K::kNumber},
    {"regioncoordinateslist/@max", "1", K::kNumber},
    {"regioncoordinateslist/@size", "1", K::kNumber},
    {"regioncoordinateslist/area/x", "0", K::kNumber},
    {"regioncoordinateslist/area/y", "0", K::kNumber},
    {"regioncoordinateslist/area/width", "1920", K::kNumber},
    {"regioncoordinateslist/area/height", "1080", K::kNumber},
};

constexpr ModelSection kSections[] = {
    {kShield, kShieldDefaults},
    {kRoi, kRoiDefaults},
    {kCut, kCutDefaults},
};

// An area of the request: one "points" with exactly size and type, size saying how many "point"
// items follow, each exactly x and y, at most `most`; stored under prefix ("arealist/area#N/").
bool TakeArea(const ModelXml* area, size_t most, const std::string& prefix, ModelEntries& section) {
    // Exactly one "points" child is required first, so front() on the next line has an element to
    // return.
    if (!XmlChildrenAre(area, {"points"})) {
        return false;
    }
    const ModelXml* points = XmlChildren(area).front();
    const std::vector<const ModelXml*> items = XmlChildren(points);
    // The size is compared as text with the counted items, so "4" fits four points and "04" does
    // not. Once this test has passed, both attributes are known to be there, and the type can be
    // read below without another check.
    if (!XmlAttrsAre(points, {"size", "type"}) || items.size() > most ||
        XmlAttr(points, "size") != std::to_string(items.size())) {
        return false;
    }
    section.push_back({prefix + "points/@size", std::to_string(items.size()), K::kCount});
    section.push_back({prefix + "points/@type", *XmlAttr(points, "type")});
    for (size_t j = 0; j < items.size(); ++j) {
        // A bad point ends the area at once, but the entries pushed before it stay in the section.
        // The caller passes the false on.
        if (XmlName(items[j]) != "point" || !XmlChildrenAre(items[j], {"x", "y"})) {
            return false;
        }
        const std::string at = prefix + "points/point#" + std::to_string(j + 1) + "/";
        // Each value is stored under the name of its own child, so the coordinates cannot be
        // swapped whatever order they come in. Values above 65535 are refused.
        for (const ModelXml* c : XmlChildren(items[j])) {
            const std::string value = XmlJoinedText(c);
            if (!XmlDecimal(value, 65535)) {
                return false;
            }
            section.push_back({at + std::string(XmlName(c)), value, K::kNumber});
        }
    }
    return true;
}

// The prefix matches the areas and everything below them but not "arealist/@max" and
// "arealist/@size", which go on holding what the set sent.
void DropAreas(ModelEntries& section) {
    std::erase_if(section, [](const ModelEntry& e) { return e.path.starts_with("arealist/area"); });
}

// The masks of the request replace the camera's: as many areas as size says, at most four.
bool SetShieldAreas(ModelEntries& section, const ModelRequest& request) {
    // The areas come from the request, but max and size are read from the section. The hook
    // therefore needs the accepted values of kSetShield to be filed already.
    const ModelXml* list = FindXml(request.feature, "arealist");
    const std::vector<const ModelXml*> areas = XmlChildren(list);
    // The size must match the areas really sent, so a size of "2" with three areas is refused. The
    // old masks are still in place at this point.
    if (!XmlAttrsAre(list, {"max", "size"}) || EntryText(section, "arealist/@max") != "4" ||
        EntryText(section, "arealist/@size") != std::to_string(areas.size()) || areas.size() > 4) {
        return false;
    }
    // The old areas have to go before the new ones are added: push_back does not replace, so two
    // entries with the same path would remain. A request without areas and with size "0" clears
    // all masks.
    DropAreas(section);
    // The colour is the one this set has just sent. With "white", both mask1 and mask2 become
    // white, and the default gray of the second is gone.
    const std::string color = EntryText(section, "allcolor");
    for (size_t i = 0; i < areas.size(); ++i) {
        const std::string prefix = "arealist/area#" + std::to_string(i + 1) + "/";
        section.push_back({prefix + "name", "mask" + std::to_string(i + 1)});
        section.push_back({prefix + "color", color});
        // A mask may have up to 8 points. The name and colour are pushed first, so they come
        // before the points in the section.
        if (XmlName(areas[i]) != "area" || !TakeArea(areas[i], 8, prefix, section)) {
            return false;
        }
    }
    return true;
}

// The region's area, when the request holds one, replaces the camera's; size is 0 or 1.
bool SetRoiArea(ModelEntries& section, const ModelRequest& request) {
    const ModelXml* list = FindXml(request.feature, "arealist");
    const std::vector<const ModelXml*> areas = XmlChildren(list);
    const std::string size = EntryText(section, "arealist/@size");
    // The size must be "0" or "1", and at most one area may follow. The two are not compared with
    // each other here.
    if (!XmlAttrsAre(list, {"max", "size"}) || EntryText(section, "arealist/@max") != "1" ||
        (size != "0" && size != "1") || areas.size() > 1) {
        return false;
    }
    // Without an area the stored polygon is kept, and only the plain values of the set change.
    if (areas.empty()) {
        return true;
    }
    // The old area is dropped before the new one is read, so the entries of area#1 are not
    // doubled. The region takes at most 4 points, where a mask takes 8.
    DropAreas(section);
    return XmlName(areas[0]) == "area" && TakeArea(areas[0], 4, "arealist/area#1/", section);
}

// The rectangle is one area in a list of one.
bool SetCut(ModelEntries& section, const ModelRequest& request) {
    // Checks the shape only and stores nothing, because kSetCut names each value of the rectangle.
    // The order of the tests matters: front() is called only once the list is known to hold
    // exactly one "area".
    const ModelXml* list = FindXml(request.feature, "regioncoordinateslist");
    return XmlAttrsAre(list, {"max", "size"}) && XmlChildrenAre(list, {"area"}) &&
           XmlChildrenAre(XmlChildren(list).front(), {"x", "y", "width", "height"}) &&
           EntryText(section, "regioncoordinateslist/@max") == "1" &&
           EntryText(section, "regioncoordinateslist/@size") == "1";
}

// The areas are not listed because their number varies; SetShieldAreas files them. The same holds
// for kSetRoi and SetRoiArea.
constexpr ModelAccept kSetShield[] = {
    Need("enabled"),  Need("allcolor"),  Need("vgawidth"),      Need("vgaheight"),
    Need("widthmin"), Need("heightmin"), Need("arealist/@max"), Need("arealist/@size"),
};
constexpr ModelAccept kSetRoi[] = {
    Need("enabled"),  Need("codelevel"), Need("vgawidth"),      Need("vgaheight"),
    Need("widthmin"), Need("heightmin"), Need("arealist/@max"), Need("arealist/@size"),
};
constexpr ModelAccept kSetCut[] = {
    Need("enabled"),
    Need("vgawidth"),
    Need("vgaheight"),
    Need("widthmin"),
    Need("heightmin"),
    Need("regioncoordinateslist/@max"),
    Need("regioncoordinateslist/@size"),
    Need("regioncoordinateslist/area/x"),
    Need("regioncoordinateslist/area/y"),
    Need("regioncoordinateslist/area/width"),
    Need("regioncoordinateslist/area/height"),
};

constexpr char kShieldPath[] = "//zuvapi//video//1//shield";
constexpr char kRoiPath[] = "//zuvapi//video//1//roi";
constexpr char kCutPath[] = "//zuvapi//video//1//enccut";

// Each get (the login document alone) before its set on the same path.
constexpr ModelPath kPaths[] = {
    {"POST", kShieldPath, ModelBody::kAuthOnly, nullptr, kShield, {}, kShield},
    {"POST", kShieldPath, ModelBody::kFeature, kShield, kShield, kSetShield, nullptr,
     SetShieldAreas},
    {"POST", kRoiPath, ModelBody::kAuthOnly, nullptr, kRoi, {}, kRoi},
    {"POST", kRoiPath, ModelBody::kFeature, kRoi, kRoi, kSetRoi, nullptr, SetRoiArea},
    {"POST", kCutPath, ModelBody::kAuthOnly, nullptr, kCut, {}, kCut},
    {"POST", kCutPath, ModelBody::kFeature, kCut, kCut, kSetCut, nullptr, SetCut},
};

}  // namespace

// The three sections are independent of each other: each has one get, one set and one hook, and no
// hook touches another's section.
const ModelFamily& ModelFamily_Region() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
