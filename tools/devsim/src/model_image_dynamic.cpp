// The camera model's dynamic-range and backlight modes of each video channel, all under
// "dynamicmodeInfo": wide dynamic range, fog through, gamma and smart infrared each on a path of
// their own, highlight compensation read on its own path and written on the backlight's, and
// backlight compensation with its region. Sections "image/<channel>/<feature>".
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "model_built_tables.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

constexpr int kDynamicChannels[] = {1, 2};

// In this table and the next four, the mode word is fixed per section. For the features in
// kEnhance it must equal the last segment of the path, because SetFeatureMode accepts no other
// word.
constexpr ModelField kWdr[] = {{"mode", "wdr"}, {"wdrlevel", "50", K::kNumber}};
constexpr ModelField kHlc[] = {{"mode", "hlc"}, {"hlclevel", "50", K::kNumber}};
constexpr ModelField kFog[] = {{"mode", "fogthrough"}, {"fogthroughlevel", "50", K::kNumber}};
constexpr ModelField kGamma[] = {{"mode", "gamma"}, {"gammalevel", "50", K::kNumber}};
constexpr ModelField kSmartIr[] = {{"mode", "smartir"}, {"smartirlevel", "50", K::kNumber}};
// The default rectangle runs from (0,0) to (1920,1080), the full vgawidth by vgaheight.
// SetDynamicMode never writes "@opt", "@size" or "@type"; it accepts only a "rect" of size 2, so
// the stored size and type keep matching the two stored points.
constexpr ModelField kBlc[] = {
    {"mode", "regionblc"},
    {"blclevel", "50", K::kNumber},
    {"hlcarea/sel/@opt", "up,down,left,right,center,custom"},
    {"hlcarea/sel", "center"},
    {"hlcarea/vgawidth", "1920", K::kNumber},
    {"hlcarea/vgaheight", "1080", K::kNumber},
    {"hlcarea/widthmin", "64", K::kNumber},
    {"hlcarea/heightmin", "64", K::kNumber},
    {"hlcarea/blcregion/@size", "2", K::kCount},
    {"hlcarea/blcregion/@type", "rect"},
    {"hlcarea/blcregion/point#1/x", "0", K::kNumber},
    {"hlcarea/blcregion/point#1/y", "0", K::kNumber},
    {"hlcarea/blcregion/point#2/x", "1920", K::kNumber},
    {"hlcarea/blcregion/point#2/y", "1080", K::kNumber},
};

// A null node reads as empty text, so a FindXml result can be passed in unchecked and the value
// tests then refuse it. The view points into the request's document and must be copied before it
// is stored.
std::string_view Text(const ModelXml* node) {
    return node != nullptr ? std::string_view(node->value(), node->value_size())
                           : std::string_view();
}

// A missing node and a missing attribute both give empty text, which fails a comparison with "2"
// or "rect".
std::string_view AttrText(const ModelXml* node, const char* name) {
    const auto* a = node != nullptr ? node->first_attribute(name) : nullptr;
    return a != nullptr ? std::string_view(a->value(), a->value_size()) : std::string_view();
}

// A level the device keeps: decimal, 0 to 255.
bool IsLevel(std::string_view text) {
    // These tests must come before std::stoi, which would throw on empty text and accept a sign or
    // leading blanks. "255" passes, "256" fails on the range, and "0255" fails on its length.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    return std::stoi(std::string(text)) <= 255;
}

// The same order of tests as in IsLevel, for 0 to 65535: five digits always fit an int, so "99999"
// converts and is then refused by the range.
bool IsDecimal(std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           text.find_first_not_of("0123456789") == std::string_view::npos &&
           std::stoi(std::string(text)) <= 65535;
}

// The mode word of a set is the feature's own: the last segment of its path.
bool SetFeatureMode(ModelEntries& section, const ModelRequest& request) {
    const std::string_view target = request.target;
    // For "//zuvapi//image//1//imageenhance//wdr" the last slash stands just before "wdr", which
    // becomes the word to match.
    const std::string_view word = target.substr(target.rfind('/') + 1);
    // The level is found by its kind and not by its name, which lets one hook serve all four
    // features of kEnhance.
    for (const ModelEntry& e : section) {
        if (e.kind == K::kNumber && !IsLevel(e.value)) {
            return false;
        }
    }
    return EntryText(section, "mode") == word;
}

// The elements of a feature element, in order.
std::vector<std::string_view> ChildNames(const ModelXml* node) {
    // The node must not be null. Repeated names are kept, so comparing the result with a list
    // checks the count and the order as well as the names.
    std::vector<std::string_view> names;
    for (const ModelXml* c = node->first_node(); c != nullptr; c = c->next_sibling()) {
        names.emplace_back(c->name(), c->name_size());
    }
    return names;
}

// The writes on "//zuvapi//image//<channel>//dynamicmode": the mode word "hlc" sets the highlight
// compensation's level, any other mode the backlight's mode, level and, when sent, its region
// (a custom selection and a rectangle of two points).
ModelAnswer SetDynamicMode(ModelSections& sections, const ModelRequest& request) {
    constexpr std::string_view kHead = "//zuvapi//image//";
    // For "//zuvapi//image//2//dynamicmode" the rest is "2//dynamicmode", and the text up to its
    // first slash is the channel, "2".
    const std::string_view rest = request.target.substr(kHead.size());
    const std::string channel(rest.substr(0, rest.find('/')));
    const ModelXml* f = request.feature;
    const std::string_view mode = Text(FindXml(f, "mode"));
    const ModelAnswer malformed{kMalformedStatus, {}, {}};
    if (mode == "hlc") {
        const std::string_view level = Text(FindXml(f, "hlclevel"));
        // Both elements must be there, in this order, with nothing else beside them.
        if (ChildNames(f) != std::vector<std::string_view>{"mode", "hlclevel"} || !IsLevel(level)) {
            return malformed;
        }
        // Only the level is written; the section's mode is "hlc" from its defaults.
        SetEntry(sections["image/" + channel + "/hlc"], "hlclevel", std::string(level), K::kNumber);
        return {};
    }
    const std::vector<std::string_view> names = ChildNames(f);
    const bool withArea = names == std::vector<std::string_view>{"mode", "blclevel", "hlcarea"};
    const std::string_view level = Text(FindXml(f, "blclevel"));
    if ((!withArea && names != std::vector<std::string_view>{"mode", "blclevel"}) ||
        !IsLevel(level)) {
        return malformed;
    }
    // The changes are made on a copy, because a bad coordinate can still be found after several
    // values are set. A refused request then leaves the stored section as it was.
    ModelEntries blc = sections["image/" + channel + "/blc"];
    SetEntry(blc, "mode", std::string(mode));
    SetEntry(blc, "blclevel", std::string(level), K::kNumber);
    if (withArea) {
        // The area is not null here, since withArea means that the feature's third child is
        // "hlcarea". The region may still be null.
        const ModelXml* area = FindXml(f, "hlcarea");
        const ModelXml* region = FindXml(area, "blcregion");
        const std::string_view sel = Text(FindXml(area, "sel"));
        // The order of these tests matters: a missing region gives an empty size and is refused
        // there, before ChildNames would follow the null pointer. The selection is searched for
        // the word "custom" and not compared with it, and is stored as it was sent.
        if (ChildNames(area) != std::vector<std::string_view>{"sel", "vgawidth", "vgaheight",
                                                              "widthmin", "heightmin",
                                                              "blcregion"} ||
            sel.find("custom") == std::string_view::npos || AttrText(region, "size") != "2" ||
            AttrText(region, "type") != "rect" ||
            ChildNames(region) != std::vector<std::string_view>{"point", "point"}) {
            return malformed;
        }
        SetEntry(blc, "hlcarea/sel", std::string(sel));
        // Each path serves twice, to find the element in the request and to name the entry in the
        // section, so the "#1" and "#2" must follow the numbering used in kBlc.
        for (const char* path :
             {"hlcarea/vgawidth", "hlcarea/vgaheight", "hlcarea/widthmin", "hlcarea/heightmin",
              "hlcarea/blcregion/point#1/x", "hlcarea/blcregion/point#1/y",
              "hlcarea/blcregion/point#2/x", "hlcarea/blcregion/point#2/y"}) {
            // A point without its x or y gives empty text here and is refused, which is why the
            // children of the points need no check of their own.
            const std::string_view value = Text(FindXml(f, path));
            if (!IsDecimal(value)) {
                return malformed;
            }
            SetEntry(blc, path, std::string(value), K::kNumber);
        }
    }
    // The copy takes the section's place only after every check has passed.
    sections["image/" + channel + "/blc"] = std::move(blc);
    return {};
}

// The name must also be the last segment of the path, as SetFeatureMode compares the mode with
// that segment.
struct DynamicFeature {
    const char* name;  // the section's last segment and the mode word
    const char* path;  // below the channel: read and write path
    // The element that carries the level; a set needs it beside the mode.
    const char* level;
    std::span<const ModelField> fields;
};

constexpr DynamicFeature kEnhance[] = {
    {"wdr", "imageenhance//wdr", "wdrlevel", kWdr},
    {"fogthrough", "imageenhance//fogthrough", "fogthroughlevel", kFog},
    {"gamma", "imageenhance//gamma", "gammalevel", kGamma},
    {"smartir", "imageenhance//smartir", "smartirlevel", kSmartIr},
};

struct DynamicTables : BuiltTables {
    std::deque<ModelAccept> accepts;
    ModelFamily family;

    DynamicTables() {
        for (const DynamicFeature& f : kEnhance) {
            accepts.push_back(Need("mode"));
            accepts.push_back(Need(f.level));
        }
        // Each channel gets six sections and eleven paths: a read and a write for each of the four
        // features, the read of "hlc", and the read and write of "dynamicmode". Two channels make
        // twelve sections and twenty-two paths.
        for (const int channel : kDynamicChannels) {
            const std::string head = "image/" + std::to_string(channel) + "/";
            const std::string root = "//zuvapi//image//" + std::to_string(channel) + "//";
            for (size_t i = 0; i < std::size(kEnhance); ++i) {
                const DynamicFeature& f = kEnhance[i];
                // The rows hold plain pointers, so the joined text goes through Keep; the
                // temporary string itself is gone at the end of the statement.
                const char* section = Keep(head + f.name);
                const char* path = Keep(root + f.path);
                const std::span<const ModelAccept> accept(&accepts[2 * i], 2);
                sections.push_back({section, f.fields});
                paths.push_back(
                    {"POST", path, ModelBody::kAuthOnly, nullptr, section, {}, "dynamicmodeInfo"});
                paths.push_back({"POST", path, ModelBody::kFeature, "dynamicmodeInfo", section,
                                 accept, nullptr, SetFeatureMode});
            }
            const char* hlc = Keep(head + "hlc");
            const char* blc = Keep(head + "blc");
            sections.push_back({hlc, kHlc});
            sections.push_back({blc, kBlc});
            // This path has a read only. The highlight level is written through "dynamicmode" with
            // the mode "hlc".
            paths.push_back({"POST",
                             Keep(root + "dynamicmode//hlc"),
                             ModelBody::kAuthOnly,
                             nullptr,
                             hlc,
                             {},
                             "dynamicmodeInfo"});
            const char* dynamic = Keep(root + "dynamicmode");
            paths.push_back(
                {"POST", dynamic, ModelBody::kAuthOnly, nullptr, blc, {}, "dynamicmodeInfo"});
            // The write needs a handler of its own because the mode in the request chooses which
            // of two sections, "hlc" or "blc", it changes.
            paths.push_back(CustomPath("POST", dynamic, ModelBody::kFeature, "dynamicmodeInfo",
                                       SetDynamicMode));
        }
        // This comes last, when both tables have their rows for every channel; taken earlier, the
        // family would lack the later ones.
        family = {sections, paths};
    }
};

}  // namespace

// The tables are built once, on the first call, and live until the program ends, so the reference
// and the kept texts stay valid for the callers.
const ModelFamily& ModelFamily_ImageDynamic() {
    static const DynamicTables tables;
    return tables.family;
}

}  // namespace devsim
