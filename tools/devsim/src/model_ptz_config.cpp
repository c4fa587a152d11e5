// The camera model's family: the PTZ's stored settings. The base ("ptz/base"), maintenance
// ("ptz/maintain") and watch-on ("ptz/watchon") settings are sections of their own, read and
// written on their paths. The limit switches, presets, path cruises and time tasks live in the
// PTZ's state (devsim/ptz_model.h), which the PTZ commands change too: the limits and presets
// are set by commands and read here, a path cruise is written whole here and started by a
// command. A path cruise's point n stands on preset n: it reads back with that preset's name and
// whether the preset is set.
#include <string>
#include <vector>

#include "devsim/ptz_model.h"
#include "model_event_xml.h"
#include "model_built_tables.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// The constructor registers a GET for each number from 0 to 255, once for presets and once for
// path cruises, which makes 512 paths.
constexpr int kNumberedPaths = 256;  // preset and path cruise numbers in the read paths
// A cruise of 32 points is stored; one of 33 is answered with kNoSuchItemStatus.
constexpr size_t kCruisePointMax = 32;
constexpr int kDays = 7;
// Counts the items of one week entry, not of the whole table: 8 in each of the seven weeks, 56 in
// all, is the largest table SetTimeTask stores.
constexpr size_t kTaskDayMax = 8;

constexpr ModelField kBase[] = {
    {"ptzversion", "PTZ 3.1.7 build 240611"},
    {"scanrate", "30", K::kNumber},
    {"enabledepth", "false", K::kBool},
};
constexpr ModelField kMainTain[] = {
    {"outagememery", "auto"},
    {"outagetime", "30", K::kNumber},
    {"preset", "1", K::kNumber},
    {"enableoutage", "true", K::kBool},
};
constexpr ModelField kWatchOn[] = {
    {"enable", "false", K::kBool},
    {"mode/@opt", "hscan,vscan,framescan,randscan,fullviewscan,preset,pathcruise,syncscan"},
    {"mode", "preset"},
    {"waittime", "60", K::kNumber},
    {"preset", "1", K::kNumber},
    {"syncscan", "1", K::kNumber},
    {"pathcruise", "1", K::kNumber},
};
constexpr ModelAccept kSetBase[] = {Need("ptzversion"), Need("scanrate"), Need("enabledepth")};
constexpr ModelAccept kSetMainTain[] = {Need("outagememery"), Need("outagetime"), Need("preset"),
                                        Need("enableoutage")};
// Here enable is the one entry marked Need, while the base and maintain lists mark all of theirs.
// The stored mode/@opt is not among the accepted entries.
constexpr ModelAccept kSetWatchOn[] = {Need("enable"), May("mode"),     May("waittime"),
                                       May("preset"),  May("syncscan"), May("pathcruise")};

// ---------------------------------------------------------------------------------------------
// Limits, presets and path cruises

ModelAnswer GetLimit(ModelSections& sections, const ModelRequest&) {
    const PtzState s = LoadPtz(sections, kPtzChannel);
    return {1,
            "ptzlimitinfo",
            {{"keylimit", s.keyLimit ? "true" : "false", K::kBool},
             {"scanlimit", s.scanLimit ? "true" : "false", K::kBool}}};
}

// number is the preset's own number, item its place in the reply. With presets 3 and 7 set, the
// full list gives info#1 with presetsn 3 and info#2 with presetsn 7. A number that is not set
// still gets its three entries, with enable false and an empty name, so a caller need not test for
// it first.
void AppendPreset(ModelEntries& reply, const PtzState& s, uint32_t number, int item) {
    const std::string head = "presetlist/info#" + std::to_string(item) + "/";
    const auto preset = s.presets.find(number);
    const bool set = preset != s.presets.end();
    reply.push_back({head + "presetsn", std::to_string(number), K::kNumber});
    reply.push_back({head + "enable", set ? "true" : "false", K::kBool});
    reply.push_back({head + "name", set ? preset->second.name : ""});
}

// The number after the last "//" of the target.
uint32_t TrailingNumber(std::string_view target) {
    // For a target ending in "preset//12" the text after the last slash is "12". std::stoul throws
    // when it finds no digits, so this suits only the numbered paths the constructor registers,
    // not the plain "preset" path.
    return static_cast<uint32_t>(std::stoul(std::string(target.substr(target.rfind('/') + 1))));
}

ModelAnswer GetPreset(ModelSections& sections, const ModelRequest& request) {
    ModelAnswer answer{1, "presetinfo", {}};
    // A single preset uses the same list form as the full list, as item 1 whatever its number.
    AppendPreset(answer.entries, LoadPtz(sections, kPtzChannel), TrailingNumber(request.target), 1);
    return answer;
}

// The presets that are set, in number order.
ModelAnswer GetPresetAll(ModelSections& sections, const ModelRequest&) {
    ModelAnswer answer{1, "presetinfo", {}};
    const PtzState s = LoadPtz(sections, kPtzChannel);
    int item = 0;
    for (const auto& [number, preset] : s.presets) {
        // The increment comes before the call because items count from 1. AppendPreset looks the
        // number up again and finds it, so enable is true for each item here.
        AppendPreset(answer.entries, s, number, ++item);
    }
    return answer;
}

ModelAnswer GetPathCruise(ModelSections& sections, const ModelRequest& request) {
    const uint32_t path = TrailingNumber(request.target);
    const PtzState s = LoadPtz(sections, kPtzChannel);
    ModelAnswer answer{1, "pathcruiseinfo", {}};
    // This size counts cruisepath elements, not points, so it stays 1 even for a path with no
    // points.
    answer.entries.push_back({"cruiselist/@size", "1", K::kCount});
    answer.entries.push_back({"cruiselist/cruisepath/@index", std::to_string(path), K::kNumber});
    const auto cruise = s.cruises.find(path);
    // A path that was never written is not an error: the answer has status 1 and carries the size
    // and index without points.
    if (cruise == s.cruises.end()) {
        return answer;
    }
    for (size_t i = 0; i < cruise->second.size(); ++i) {
        const PtzCruisePoint& point = cruise->second[i];
        const std::string head = "cruiselist/cruisepath/preset#" + std::to_string(i + 1) + "/";
        // The preset is looked up at read time, not when the cruise was written. A preset set or
        // renamed later therefore shows in cruises stored earlier, and a missing one gives enable
        // false with an empty name.
        const auto preset = s.presets.find(point.preset);
        const bool set = preset != s.presets.end();
        answer.entries.push_back({head + "@index", std::to_string(point.preset), K::kNumber});
        answer.entries.push_back({head + "staytime", std::to_string(point.staytime), K::kNumber});
        answer.entries.push_back({head + "enable", set ? "true" : "false", K::kBool});
        answer.entries.push_back({head + "name", set ? preset->second.name : ""});
    }
    return answer;
}

constexpr std::string_view kCruiseItems[] = {"preset"};
constexpr std::string_view kCruiseNumbers[] = {"staytime", "@index", "@size"};

// One cruisepath of points numbered 1 to n, each with its stay time only.
ModelAnswer SetPathCruise(ModelSections& sections, const ModelRequest& request) {
    const ModelEntries c = FlattenXml(request.feature, kCruiseItems);
    // The size test comes first because c[0] and c[1] are read right after it, and because the
    // unsigned c.size() - 2 below would wrap for a shorter list.
    if (c.size() < 2 || c[0].path != "cruiselist/@size" || c[0].value != "1" ||
        c[1].path != "cruiselist/cruisepath/@index") {
        return Status(kMalformedStatus);
    }
    std::vector<std::string> want = {c[0].path, c[1].path};
    // After the two leading entries each point takes two, its index and its stay time. Eight
    // entries give n = 3, with point 3 at c[6] and c[7]. An odd count rounds down: seven entries
    // give n = 2, so want lists six paths against the seven received.
    const size_t n = (c.size() - 2) / 2;
    for (size_t i = 1; i <= n; ++i) {
        const std::string head = "cruiselist/cruisepath/preset#" + std::to_string(i) + "/";
        want.push_back(head + "@index");
        want.push_back(head + "staytime");
    }
    // Nine digits reach at most 999999999, which fits in uint32_t, so the later conversion of the
    // path number loses nothing. The same limit guards the stay times below.
    if (!CheckEntries(c, want, {}, kCruiseNumbers).empty() || c[1].value.size() > 9) {
        return Status(kMalformedStatus);
    }
    // The limit is tested after the shape, so an ill-formed list is reported as malformed however
    // long it is. A path with n = 0 passes this test and stores an empty list, which reads back
    // just like a path never written.
    if (n > kCruisePointMax) {
        return Status(kNoSuchItemStatus);
    }
    std::vector<PtzCruisePoint> points;
    for (size_t i = 1; i <= n; ++i) {
        // Point i sits at c[2 * i] because of the two leading entries. Its index is compared as
        // text, so "01" does not match point 1. The checked index then serves as the preset
        // number.
        if (c[2 * i].value != std::to_string(i) || c[2 * i + 1].value.size() > 9) {
            return Status(kMalformedStatus);
        }
        points.push_back(
            {static_cast<uint32_t>(i), static_cast<uint32_t>(std::stoul(c[2 * i + 1].value))});
    }
    // The state is loaded after the last check, so a refused request changes nothing. The change
    // is made in the local s and takes effect through StorePtz; the assignment replaces all points
    // of this path and leaves the other paths as they were.
    PtzState s = LoadPtz(sections, kPtzChannel);
    s.cruises[static_cast<uint32_t>(std::stoul(c[1].value))] = std::move(points);
    StorePtz(sections, kPtzChannel, s);
    return Status(1);
}

// ---------------------------------------------------------------------------------------------
// Time tasks

constexpr std::string_view kTaskItems[] = {"week", "time"};
constexpr std::string_view kTaskFlags[] = {"enable"};
constexpr std::string_view kTaskNumbers[] = {"waittime", "preset", "pathcruise", "syncscan",
                                             "@index"};
constexpr char kTaskModes[] = "preset,pathcruise,hscan,vscan,syncscan";

// Both the read and the write build their paths here, which keeps the two in step: TaskPath(2, 3,
// "mode") gives "timeList/week#2/time#3/mode".
std::string TaskPath(size_t day, size_t item, const char* leaf) {
    return "timeList/week#" + std::to_string(day) + "/time#" + std::to_string(item) + "/" + leaf;
}

// The value a mode carries beside its texts, as the camera's time items name it.
const char* ModeValue(std::string_view mode) {
    // The result is a leaf name for TaskPath. A slot of mode hscan keeps its number under
    // "syncscan". For vscan, syncscan and unknown modes the result is nullptr: the read then sends
    // no value and the write expects none.
    return mode == "preset"       ? "preset"
           : mode == "pathcruise" ? "pathcruise"
           : mode == "hscan"      ? "syncscan"
                                  : nullptr;
}

// Seven weeks numbered 1 to 7, each with its slots numbered from 1; each slot's mode carries
// the modes the camera offers.
ModelAnswer GetTimeTask(ModelSections& sections, const ModelRequest&) {
    const PtzState s = LoadPtz(sections, kPtzChannel);
    ModelAnswer answer{1,
                       "timetaskinfo",
                       {{"enable", s.taskEnable ? "true" : "false", K::kBool},
                        {"waittime", std::to_string(s.taskWaittime), K::kNumber}}};
    ModelEntries& e = answer.entries;
    for (size_t d = 1; d <= kDays; ++d) {
        // The index is sent before the week is looked up, so all seven weeks appear even when
        // nothing is stored. A missing week and one with no slots read the same.
        e.push_back(
            {"timeList/week#" + std::to_string(d) + "/@index", std::to_string(d), K::kNumber});
        const auto week = s.taskWeeks.find(static_cast<uint32_t>(d));
        if (week == s.taskWeeks.end()) {
            continue;
        }
        for (size_t t = 1; t <= week->second.size(); ++t) {
            const PtzTaskSlot& slot = week->second[t - 1];
            e.push_back({TaskPath(d, t, "@index"), std::to_string(t), K::kNumber});
            e.push_back({TaskPath(d, t, "enable"), slot.enable ? "true" : "false", K::kBool});
            e.push_back({TaskPath(d, t, "starttime"), slot.starttime});
            e.push_back({TaskPath(d, t, "endtime"), slot.endtime});
            e.push_back({TaskPath(d, t, "mode/@opt"), kTaskModes});
            e.push_back({TaskPath(d, t, "mode"), slot.mode});
            // The stored number goes out under the leaf its mode names: mode pathcruise with value
            // 4 becomes a "pathcruise" entry of 4.
            if (const char* value = ModeValue(slot.mode)) {
                e.push_back({TaskPath(d, t, value), std::to_string(slot.value), K::kNumber});
            }
        }
    }
    return answer;
}

// enable, waittime and seven weeks numbered 1 to 7 of the same m items numbered 1 to m, each
// with the value its mode carries.
ModelAnswer SetTimeTask(ModelSections& sections, const ModelRequest& request) {
    const ModelEntries c = FlattenXml(request.feature, kTaskItems);
    size_t m = 0;
    // Week 1 alone decides m; the other weeks are then held to the same count through want.
    while (FindEntry(c, TaskPath(1, m + 1, "@index")) != nullptr) {
        ++m;
    }
    std::vector<std::string> want = {"enable", "waittime"};
    for (size_t d = 1; d <= kDays; ++d) {
        const std::string week = "timeList/week#" + std::to_string(d) + "/@index";
        want.push_back(week);
        if (m == 0) {
            // A week without items carries a placeholder text instead.
            want.push_back("timeList/week#" + std::to_string(d));
        }
        // The index text must equal the week's place, so weeks sent in another order are refused.
        if (EntryText(c, week) != std::to_string(d)) {
            return Status(kMalformedStatus);
        }
        for (size_t t = 1; t <= m; ++t) {
            for (const char* leaf : {"@index", "enable", "starttime", "endtime", "mode"}) {
                want.push_back(TaskPath(d, t, leaf));
            }
            // The expected paths depend on the modes in the request. With one item a week, all of
            // mode preset, want holds 2 + 7 * (1 + 6) = 51 paths; with vscan throughout it holds
            // 44, as no value is expected.
            if (const char* value = ModeValue(EntryText(c, TaskPath(d, t, "mode")))) {
                want.push_back(TaskPath(d, t, value));
            }
            if (EntryText(c, TaskPath(d, t, "@index")) != std::to_string(t)) {
                return Status(kMalformedStatus);
            }
        }
    }
    // This check precedes the conversions below because std::stoul throws on text that does not
    // start with a number.
    if (!CheckEntries(c, want, kTaskFlags, kTaskNumbers).empty()) {
        return Status(kMalformedStatus);
    }
    if (m > kTaskDayMax) {
        return Status(kNoSuchItemStatus);
    }
    // The length limit keeps numbers within uint32_t. Flags pass it too, since "false" has five
    // characters.
    for (const ModelEntry& e : c) {
        if (e.kind != K::kText && e.value.size() > 9) {
            return Status(kMalformedStatus);  // beyond what the camera counts
        }
    }
    PtzState s = LoadPtz(sections, kPtzChannel);
    s.taskEnable = EntryText(c, "enable") == "true";
    s.taskWaittime = static_cast<uint32_t>(std::stoul(EntryText(c, "waittime")));
    // The new table replaces the old one whole. Without this, the push_back below would add the
    // new slots behind those already stored for the week.
    s.taskWeeks.clear();
    for (size_t d = 1; d <= kDays; ++d) {
        // Indexing creates the week even when m is 0, so after a set all seven weeks exist in the
        // state.
        std::vector<PtzTaskSlot>& slots = s.taskWeeks[static_cast<uint32_t>(d)];
        for (size_t t = 1; t <= m; ++t) {
            PtzTaskSlot slot;
            slot.enable = EntryText(c, TaskPath(d, t, "enable")) == "true";
            slot.starttime = EntryText(c, TaskPath(d, t, "starttime"));
            slot.endtime = EntryText(c, TaskPath(d, t, "endtime"));
            slot.mode = EntryText(c, TaskPath(d, t, "mode"));
            // For a mode without a value, slot.value keeps the default it was built with.
            if (const char* value = ModeValue(slot.mode)) {
                slot.value = static_cast<uint32_t>(std::stoul(EntryText(c, TaskPath(d, t, value))));
            }
            slots.push_back(std::move(slot));
        }
    }
    StorePtz(sections, kPtzChannel, s);
    return Status(1);
}

// ---------------------------------------------------------------------------------------------
// Tables

constexpr ModelSection kSections[] = {
    {"ptz/base", kBase},
    {"ptz/maintain", kMainTain},
    {"ptz/watchon", kWatchOn},
};

// A path answered by its hook alone.
ModelPath HookPath(const char* method, const char* path, const char* feature,
                   ModelCustomHook hook) {
    // A null feature marks a request without a body, as the GETs here use; the POSTs name the
    // element their hook receives.
    return CustomPath(method, path, feature != nullptr ? ModelBody::kFeature : ModelBody::kNone,
                      feature, hook);
}

// A section's get and set on its path.
void AddSectionPaths(std::vector<ModelPath>& paths, const char* path, const char* section,
                     const char* root, std::span<const ModelAccept> accepts) {
    // The root name has two roles: for the GET it is the last member, naming the reply's element,
    // and for the POST it is the element expected in the body. The accept list belongs to the POST
    // alone.
    paths.push_back({"GET", path, ModelBody::kNone, nullptr, section, {}, root});
    paths.push_back({"POST", path, ModelBody::kFeature, root, section, accepts, nullptr});
}

// The paths of the numbered gets are made once; the texts they point to live beside them.
struct PtzConfigTables : BuiltTables {
    // This refers to the paths of the same object, so the tables must outlive each use of the
    // family and should not be copied.
    ModelFamily family;

    PtzConfigTables() {
        AddSectionPaths(paths, "//zuvapi//video//ptz//base", "ptz/base", "ptzbaseinfo", kSetBase);
        AddSectionPaths(paths, "//zuvapi//video//ptz//maintain", "ptz/maintain", "ptzweihuinfo",
                        kSetMainTain);
        AddSectionPaths(paths, "//zuvapi//video//ptz//watchon", "ptz/watchon", "watchoninfo",
                        kSetWatchOn);
        paths.push_back(HookPath("GET", "//zuvapi//video//ptz//limit", nullptr, GetLimit));
        paths.push_back(HookPath("GET", "//zuvapi//video//ptz//preset", nullptr, GetPresetAll));
        // The write path has no number: the cruise to store is named by the cruisepath index in
        // the body, whereas the reads take it from the end of their path.
        paths.push_back(
            HookPath("POST", "//zuvapi//video//ptz//pathcruise", "pathcruiseinfo", SetPathCruise));
        paths.push_back(HookPath("GET", "//zuvapi//video//ptz//timetask", nullptr, GetTimeTask));
        paths.push_back(
            HookPath("POST", "//zuvapi//video//ptz//timetask", "timetaskinfo", SetTimeTask));
        for (int n = 0; n < kNumberedPaths; ++n) {
            const std::string number = std::to_string(n);
            // HookPath takes a plain pointer, and the joined string is a temporary that ends with
            // this statement. Keep provides text that lasts as long as the path entry needs it.
            paths.push_back(HookPath("GET", Keep("//zuvapi//video//ptz//preset//" + number),
                                     nullptr, GetPreset));
            paths.push_back(HookPath("GET", Keep("//zuvapi//video//ptz//pathcruise//" + number),
                                     nullptr, GetPathCruise));
        }
        // This comes last because adding a path can move the vector's storage, which would leave a
        // family set earlier pointing at the old one.
        family = {kSections, paths};
    }
};

}  // namespace

// The tables are built on the first call and kept until the program ends, so the returned
// reference stays valid and later calls give the same family.
const ModelFamily& ModelFamily_PtzConfig() {
    static const PtzConfigTables tables;
    return tables.family;
}

}  // namespace devsim
