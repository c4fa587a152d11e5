// The camera model's IR-cut filter of each video channel: the type, the day/night switching
// parameters and the schedule (one window for every day, or seven weekday windows). A set must
// carry exactly what its type selects; the schedule it sends replaces the other form. Sections
// "image/<channel>/ircutfilter".
#include <string>
#include <string_view>
#include <vector>

#include "model_built_tables.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

constexpr int kIrcutChannels[] = {1, 2};

constexpr ModelField kIrcut[] = {
    {"ircutfiltertype/@opt", "auto,day,night,daynight,time,daynighttime"},
    {"ircutfiltertype", "auto"},
    {"trigger", "photosensor"},
    {"daytonightlevel", "middle"},
    {"daytonighttime", "5"},
    {"photolevel", "50", K::kNumber},
    {"fixedtime/all/@enable", "true"},
    {"fixedtime/all/starttime", "06:00:00"},
    {"fixedtime/all/endtime", "18:00:00"},
};

#define IRCUT_WEEKDAY(n)                                                             \
    May("fixedtime/weekday#" #n "/@index"), May("fixedtime/weekday#" #n "/@enable"), \
        May("fixedtime/weekday#" #n "/starttime"), May("fixedtime/weekday#" #n "/endtime")
constexpr ModelAccept kSetIrcut[] = {
    Need("ircutfiltertype"),
    May("trigger"),
    May("daytonightlevel"),
    May("daytonighttime"),
    May("photolevel"),
    May("fixedtime/all/@enable"),
    May("fixedtime/all/starttime"),
    May("fixedtime/all/endtime"),
    IRCUT_WEEKDAY(1),
    IRCUT_WEEKDAY(2),
    IRCUT_WEEKDAY(3),
    IRCUT_WEEKDAY(4),
    IRCUT_WEEKDAY(5),
    IRCUT_WEEKDAY(6),
    IRCUT_WEEKDAY(7),
};
#undef IRCUT_WEEKDAY

bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string_view Text(const ModelXml* node) {
    return node != nullptr ? std::string_view(node->value(), node->value_size())
                           : std::string_view();
}

std::string_view AttrText(const ModelXml* node, const char* name) {
    const auto* a = node->first_attribute(name);
    return a != nullptr ? std::string_view(a->value(), a->value_size()) : std::string_view();
}

void EraseBelow(ModelEntries& section, std::string_view prefix) {
    std::erase_if(section, [&](const ModelEntry& e) { return e.path.starts_with(prefix); });
}

// The type decides which groups come along: the switching parameters with "day" and "night",
// the schedule with "time". The schedule is the window for every day, in force, or all seven
// weekdays numbered 1 to 7; the form sent replaces the form kept.
bool SetIrcut(ModelEntries& section, const ModelRequest& request) {
    const ModelXml* feature = request.feature;
    const std::string_view type = Text(FindXml(feature, "ircutfiltertype"));
    const bool dayNight = Holds(type, "day") && Holds(type, "night");
    for (const char* name : {"trigger", "daytonightlevel", "daytonighttime", "photolevel"}) {
        if ((FindXml(feature, name) != nullptr) != dayNight) {
            return false;
        }
    }
    const ModelXml* fixed = FindXml(feature, "fixedtime");
    if ((fixed != nullptr) != Holds(type, "time")) {
        return false;
    }
    if (fixed == nullptr) {
        return true;
    }
    int all = 0;
    int days = 0;
    for (const ModelXml* c = fixed->first_node(); c != nullptr; c = c->next_sibling()) {
        const std::string_view name(c->name(), c->name_size());
        if (name == "all") {
            if (AttrText(c, "enable") != "true") {
                return false;
            }
            ++all;
        } else if (name == "weekday") {
            const std::string_view enable = AttrText(c, "enable");
            if (AttrText(c, "index") != std::to_string(++days) ||
                (enable != "true" && enable != "false")) {
                return false;
            }
        } else {
            return false;
        }
    }
    if (all == 1 && days == 0) {
        EraseBelow(section, "fixedtime/weekday");
        return true;
    }
    if (all == 0 && days == 7) {
        EraseBelow(section, "fixedtime/all");
        return true;
    }
    return false;
}

struct IrcutTables : BuiltTables {
    ModelFamily family;

    IrcutTables() {
        for (const int channel : kIrcutChannels) {
            const std::string number = std::to_string(channel);
            const char* section = Keep("image/" + number + "/ircutfilter");
            const char* path = Keep("//zuvapi//image//" + number + "//ircutfilter");
            sections.push_back({section, kIrcut});
            paths.push_back(
                {"POST", path, ModelBody::kAuthOnly, nullptr, section, {}, "ircutfilter"});
            paths.push_back({"POST", path, ModelBody::kFeature, "ircutfilter", section, kSetIrcut,
                             nullptr, SetIrcut});
        }
        family = {sections, paths};
    }
};

}  // namespace

const ModelFamily& ModelFamily_ImageIrcut() {
    static const IrcutTables tables;
    return tables.family;
}

}  // namespace devsim
