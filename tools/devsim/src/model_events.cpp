// The camera model's family: video-analysis events. Each event is a section at the camera's
// defaults (a full linkage block, four lines or areas with their points); a get answers it, a
// set merges the event element into it (model_event_merge.h). The list events keep their own
// item count: a set names in "select" the one item it sends, and the area, object and person
// sets carry that item's index at the end of their path.
#include <array>
#include <utility>
#include <string>
#include <vector>

#include "model_built_tables.h"
#include "model_custom_path.h"
#include "model_event_merge.h"
#include "model_families.h"

namespace devsim {
namespace {

// Items of a list event, points of an area, a1 targets of a linkage block at the defaults.
constexpr int kItems = 4;
// Gives both the announced size of a point list and the number of points added, so the two agree.
constexpr int kPoints = 4;

// The values choose where the ptz entries go. kShared puts ptz/enable and ptz/preset below
// otherlinkmode, kMotion puts ptz and preset there side by side and leaves out smtp, and kShield
// puts the ptz pair below linkmodes instead.
enum class Link { kShared, kMotion, kShield };

// An event: its section, its reply element, the list element and item (list events), and how
// its sets are addressed.
struct EventDef {
    // The key of the stored section differs for each event, while root may repeat: the three area
    // events all use "areadetectinfo", so root could not serve as the key.
    const char* section;
    const char* root;
    const char* getPath;
    const char* setPath;  // list events with an index: without "//<index>"
    const char* list;     // "linelist" or "areas" for list events, else null
    const char* item;     // "line" or "area"
    bool indexedSet;      // the set path ends in the item's index
};

// The position of a row is its identity: AllDefaults, SetEvent and kSetHooks all use the same
// index. A row added or moved here needs the same change in AllDefaults, or an event gets the
// defaults of another.
constexpr std::array<EventDef, 13> kEvents = {{
    {"detectinfo", "detectinfo", "//zuvapi//event//detect//1", "//zuvapi//event/detect//1", nullptr,
     nullptr, false},
    {"shieldalarminfo", "shieldalarminfo", "//zuvapi//event//shieldalarm//1",
     "//zuvapi//event//shieldalarm//1", nullptr, nullptr, false},
    {"warninglineinfo", "warninglineinfo", "//zuvapi//event//1//warningline",
     "//zuvapi//event//1//warningline", "linelist", "line", false},
    {"areadetectenter", "areadetectinfo", "//zuvapi//event//1//areadetectenter",
     "//zuvapi//event//1//areadetectenter", "areas", "area", true},
    {"areadetect", "areadetectinfo", "//zuvapi//event//1//areadetect",
     "//zuvapi//event//1//areadetect", "areas", "area", true},
    {"areadetectout", "areadetectinfo", "//zuvapi//event//1//areadetectout",
     "//zuvapi//event//1//areadetectout", "areas", "area", true},
    {"leaveover", "thingsevtinfo", "//zuvapi//event//1//thingsevt//leaveover",
     "//zuvapi//event//1//thingsevt//leaveover", "areas", "area", true},
    {"take", "thingsevtinfo", "//zuvapi//event//1//thingsevt//take",
     "//zuvapi//event//1//thingsevt//take", "areas", "area", true},
    {"personevtinfo", "personevtinfo", "//zuvapi//event//1//personevt//aggregate",
     "//zuvapi//event//1//personevt//aggregate", "areas", "area", true},
    {"virtualfocusinfo", "virtualfocusinfo", "//zuvapi//event//1//virtualfocus",
     "//zuvapi//event//1//virtualfocus", nullptr, nullptr, false},
    {"sightchangeinfo", "sightchangeinfo", "//zuvapi//event//1//sightchange",
     "//zuvapi//event//1//sightchange", nullptr, nullptr, false},
    {"audioexception", "audioexception", "//zuvapi//event//1//audioexception",
     "//zuvapi//event//1//audioexception", nullptr, nullptr, false},
    {"facedetectinfo", "facedetectinfo", "//zuvapi//event//1//facedetect",
     "//zuvapi//event//1//facedetect", nullptr, nullptr, false},
}};

// Builds the defaults of one section into entries.
class Defaults {
public:
    // Entries are appended as they come, with no search for an earlier one of the same path, so
    // the order of the calls is the order of the section.
    void Add(const std::string& path, const std::string& value, ModelKind kind = ModelKind::kText) {
        entries.push_back({path, value, kind});
    }
    void Number(const std::string& path, int value) {
        Add(path, std::to_string(value), ModelKind::kNumber);
    }
    void Flag(const std::string& path, bool value) {
        Add(path, value ? "true" : "false", ModelKind::kBool);
    }
    void Count(const std::string& path, int value) {
        Add(path, std::to_string(value), ModelKind::kCount);
    }
    void Pair(const std::string& path, int x, int y) {
        Number(path + "/x", x);
        Number(path + "/y", y);
    }
    // Capability values in attributes (the first two or three).
    void Caps(const std::string& path, int attributes) {
        // attributes may be at most 3, the length of both arrays. With 2 the path gets @min 1 and
        // @max 100, and with 3 also @step 5.
        const char* names[] = {"min", "max", "step"};
        const int values[] = {1, 100, 5};
        for (int i = 0; i < attributes; ++i) {
            Number(path + "/@" + names[i], values[i]);
        }
    }
    // at is empty for a block that belongs to the whole event, or a list item's path with its
    // closing slash, such as "linelist/line#2/".
    void Linkage(const std::string& at, Link link) {
        const std::string lm = at + "linkmodes/";
        Flag(lm + "uploadcenter", true);
        Flag(lm + "showosd", false);
        Flag(lm + "audioout", true);
        Flag(lm + "rec", true);
        Flag(lm + "snap", false);
        if (link != Link::kMotion) {
            Flag(lm + "smtp", true);
        }
        if (link == Link::kShield) {
            Flag(lm + "ptz/enable", true);
            Number(lm + "ptz/preset", 3);
        }
        const std::string ol = at + "otherlinkmode/";
        // The size has to agree with the single a1 item added after it.
        Count(ol + "a1list/@size", 1);
        Flag(ol + "a1list/a1#1/enable", true);
        Number(ol + "a1list/a1#1/index", 1);
        if (link == Link::kMotion) {
            Flag(ol + "ptz", true);
            Number(ol + "preset", 2);
        } else if (link == Link::kShared) {
            Flag(ol + "ptz/enable", true);
            Number(ol + "ptz/preset", 2);
        }
    }
    void PointList(const std::string& at) {
        Count(at + "pointlist/@size", kPoints);
        for (int p = 1; p <= kPoints; ++p) {
            // Point 3, for example, gets x = 30 and y = 60.
            Pair(at + "pointlist/point#" + std::to_string(p), 10 * p, 20 * p);
        }
    }

    ModelEntries entries;
};

// Used for the first two events, which differ only in their linkage. They have one rectangle, and
// their linkage block belongs to the event rather than to an area.
Defaults RectEvent(Link link) {
    Defaults d;
    d.Flag("enabled", true);
    d.Number("vgawidth", 704);
    d.Number("vgaheight", 576);
    d.Number("alllevel", 50);
    // The same path serves for the value and its attributes, giving "alllevel", "alllevel/@min"
    // and "alllevel/@max".
    d.Caps("alllevel", 2);
    d.Count("areas/@size", 1);
    d.Add("areas/@max", "4");
    // The area's own size is plain text, while the size of the list around it is a count. It has
    // to match the four corners added below, which run from (100, 50) to (400, 200).
    d.Add("areas/area#1/@size", "4");
    d.Add("areas/area#1/@type", "rect");
    for (int p = 1; p <= 4; ++p) {
        d.Pair("areas/area#1/point#" + std::to_string(p), 100 * p, 50 * p);
    }
    d.Linkage("", link);
    return d;
}

// kind: 0 warning line, 1 area detection, 2 object, 3 person.
Defaults ListEvent(const EventDef& e, int kind) {
    // Needs an event with a list: e.list and e.item are made into strings below, and both are null
    // for the other events.
    Defaults d;
    d.Flag("enabled", true);
    d.Number("vgawidth", 704);
    d.Number("vgaheight", 576);
    // The object and person kinds also give a step for their capabilities, the other two only a
    // minimum and a maximum.
    const int wide = kind >= 2 ? 3 : 2;
    if (kind != 3) {
        d.Caps("cap/level", 2);
    }
    d.Caps("cap/ratio", wide);
    if (kind == 1 || kind == 2) {
        d.Caps("cap/threshold", wide);
    }
    const std::string list = e.list;
    d.Add(list + "/@max", "4");
    // The defaults hold all the items and select gives their number, 4; in a set the same
    // attribute names the one item sent.
    d.Count(list + "/@select", kItems);
    for (int i = 1; i <= kItems; ++i) {
        const std::string at = list + "/" + e.item + "#" + std::to_string(i) + "/";
        d.Number(at + "index", i);
        // The person kind has neither level nor ratio area, and only the area and object kinds
        // have a threshold. The cap entries above follow the same conditions for level and
        // threshold, so a changed condition has to change in both places.
        if (kind != 3) {
            d.Number(at + "level", 50);
        }
        if (kind == 1 || kind == 2) {
            d.Number(at + "threshold", 5);
        }
        if (kind <= 1) {
            d.Add(at + "mediamode", "auto");
            d.Add(at + "mediamode/@type", "video");
            d.Add(at + "mediamode/@on", "true");
        }
        d.Number(at + "ratio", 10);
        if (kind != 3) {
            d.Pair(at + "ratioarea/point1", 1, 2);
            d.Pair(at + "ratioarea/point2", 3, 4);
        }
        // A warning line is given by a direction and four named points, the other kinds by a
        // numbered point list.
        if (kind == 0) {
            d.Add(at + "direction", "AB");
            d.Pair(at + "pt1", 5, 6);
            d.Pair(at + "pt2", 7, 8);
            d.Pair(at + "pta", 9, 10);
            d.Pair(at + "ptb", 11, 12);
        } else {
            d.PointList(at);
        }
        // Each item has a linkage block of its own, so setting one item can leave the linkage of
        // the others alone.
        d.Linkage(at, Link::kShared);
    }
    return d;
}

// value names the event's one number. When it is null the event has no number and no linkage
// block, so the last event consists of "enabled" alone, as chkmode is false for it.
Defaults SingleEvent(const char* value, bool chkmode) {
    Defaults d;
    d.Flag("enabled", true);
    if (chkmode) {
        d.Add("chkmode", "auto");
    }
    if (value != nullptr) {
        d.Number(value, 50);
        d.Caps(value, 2);
        d.Linkage("", Link::kShared);
    }
    return d;
}

// The defaults of every event, in the order of kEvents.
const std::vector<ModelEntries>& AllDefaults() {
    // Built once, on first use, since both the tables and the setters read it. The pushes must
    // follow kEvents row by row: the first two are the rectangle events, rows 2 to 8 the list
    // events and rows 9 to 12 the single ones.
    static const std::vector<ModelEntries> all = [] {
        std::vector<ModelEntries> out;
        out.push_back(RectEvent(Link::kMotion).entries);
        out.push_back(RectEvent(Link::kShield).entries);
        out.push_back(ListEvent(kEvents[2], 0).entries);
        for (size_t i = 3; i <= 5; ++i) {
            out.push_back(ListEvent(kEvents[i], 1).entries);
        }
        out.push_back(ListEvent(kEvents[6], 2).entries);
        out.push_back(ListEvent(kEvents[7], 2).entries);
        out.push_back(ListEvent(kEvents[8], 3).entries);
        out.push_back(SingleEvent("level", false).entries);
        out.push_back(SingleEvent("alllevel", true).entries);
        out.push_back(SingleEvent("threshold", false).entries);
        out.push_back(SingleEvent(nullptr, false).entries);
        return out;
    }();
    return all;
}

// The text of the child element `name` of element, or null.
const ModelXml* Child(const ModelXml* element, const char* name) {
    // Hands back the element itself and passes null through, so SetEvent can look for the item of
    // a list that may be absent without testing in between.
    return element != nullptr ? element->first_node(name) : nullptr;
}

// A set of event kEvent.
template <size_t kEvent>
ModelAnswer SetEvent(ModelSections& sections, const ModelRequest& request) {
    const EventDef& e = kEvents[kEvent];
    const ModelEntries& defaults = AllDefaults()[kEvent];
    ModelEntries& section = sections[e.section];
    // Merging goes into a copy, and the section is replaced only when all of it worked, so a
    // refused request changes nothing.
    ModelEntries copy = section;
    if (e.list == nullptr) {
        // An event without a list is merged in one step; an empty result from MergeEvent means
        // there was no problem.
        if (!MergeEvent(copy, defaults, FlattenElement(request.feature)).empty()) {
            return Status(kMalformedStatus);
        }
        section = std::move(copy);
        return Status(1);
    }
    // A list event: the head, then the one selected item in its place.
    ModelEntries head;
    for (ModelEntry& entry : FlattenElement(request.feature)) {
        // Everything below the list is left out of the head, because the item is merged separately
        // under the number from select. The slash keeps an element whose name merely begins like
        // the list's in the head.
        if (!entry.path.starts_with(std::string(e.list) + "/")) {
            head.push_back(std::move(entry));
        }
    }
    const ModelXml* list = Child(request.feature, e.list);
    const ModelXml* item = Child(list, e.item);
    const auto* select = list != nullptr ? list->first_attribute("select") : nullptr;
    // Exactly one item must be sent, and select must say which. A missing list ends here too,
    // since item and select are then null.
    if (item == nullptr || item->next_sibling(e.item) != nullptr || select == nullptr) {
        return Status(kMalformedStatus);
    }
    const std::string n(select->value(), select->value_size());
    // Only "1" to "4" pass; "0", "5" and "04" are refused. Comparing a single character works only
    // while kItems is at most 9.
    if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kItems) {
        return Status(kMalformedStatus);
    }
    if (e.indexedSet) {
        // The path ends in the item's index.
        const ModelXml* index = Child(item, "index");
        // For index 3 of areadetect the target must be "//zuvapi//event//1//areadetect//3".
        // Without an index the wanted path ends in "//" and has no number.
        const std::string want =
            std::string(e.setPath) + "//" +
            (index != nullptr ? std::string(index->value(), index->value_size()) : std::string());
        if (request.target != want) {
            return Status(kMalformedStatus);
        }
    }
    // The one item sent goes to its place in the stored list: select="2" in an area event gives
    // "areas/area#2/".
    const std::string prefix = std::string(e.list) + "/" + e.item + "#" + n + "/";
    // Both merges work on the same copy. If the head fails the item is not tried, and if the item
    // fails the merged head is thrown away with the copy.
    if (!MergeEvent(copy, defaults, head).empty() ||
        !MergeEvent(copy, defaults, FlattenElement(item), prefix).empty()) {
        return Status(kMalformedStatus);
    }
    section = std::move(copy);
    return Status(1);
}

// A hook receives no event number, so each event gets its own instance of SetEvent with the number
// built in.
template <size_t... kEvent>
constexpr std::array<ModelCustomHook, sizeof...(kEvent)> SetHooks(std::index_sequence<kEvent...>) {
    return {&SetEvent<kEvent>...};
}
// The length comes from kEvents, so a new row gets its hook without a change here, and
// kSetHooks[i] belongs to kEvents[i].
constexpr auto kSetHooks = SetHooks(std::make_index_sequence<kEvents.size()>());

// Adds the field lists that the sections are made from, one for each event in the order of
// kEvents.
struct Tables : BuiltTables {
    std::vector<std::vector<ModelField>> fields;
};

Tables MakeTables() {
    Tables t;
    const auto& all = AllDefaults();
    // All field lists are finished before the second loop makes sections from them.
    for (size_t i = 0; i < kEvents.size(); ++i) {
        std::vector<ModelField> fields;
        for (const ModelEntry& entry : all[i]) {
            fields.push_back({t.Keep(entry.path), t.Keep(entry.value), entry.kind});
        }
        t.fields.push_back(std::move(fields));
    }
    for (size_t i = 0; i < kEvents.size(); ++i) {
        const EventDef& e = kEvents[i];
        t.sections.push_back({e.section, t.fields[i]});
        t.paths.push_back({"GET", e.getPath, ModelBody::kNone, nullptr, e.section, {}, e.root});
        // Adds one set path for the current event. The four paths of an indexed event share a
        // hook, which tells them apart by the request's target.
        const auto set = [&](const char* path) {
            t.paths.push_back({"POST",
                               path,
                               ModelBody::kFeature,
                               e.root,
                               e.section,
                               {},
                               nullptr,
                               nullptr,
                               nullptr,
                               kSetHooks[i]});
        };
        if (!e.indexedSet) {
            set(e.setPath);
            continue;
        }
        // Six events are indexed and get four set paths each, 24 in all; with one for each of the
        // other seven there are 31 sets beside 13 gets.
        for (int n = 1; n <= kItems; ++n) {
            set(t.Keep(std::string(e.setPath) + "//" + std::to_string(n)));
        }
    }
    return t;
}

}  // namespace

const ModelFamily& ModelFamily_Events() {
    // The tables must come first, because the family is made from their sections and paths. Both
    // are static, so they last as long as the reference handed out.
    static const Tables tables = MakeTables();
    static const ModelFamily family{tables.sections, tables.paths};
    return family;
}

}  // namespace devsim
