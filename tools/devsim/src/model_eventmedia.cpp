// The camera model's family: media settings under the event path. The manual event snapshot
// plans (six, all sent by every set), the UAV tracking switch, and the checkpoint OSD of video
// channels 1 and 2 (up to ten checkpoints of up to ten lines each). A set of the plans or of a
// checkpoint OSD replaces its section with the request's children once their order and values
// are checked.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "model_custom_path.h"
#include "model_event_xml.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// One plan's entries at their defaults.
// clang-format off
#define SNAP_PLAN(n, type)                                                              \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/snaptype", type},                      \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/savepathtype", "sd"},                  \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/enable", "false", K::kBool},           \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/vidrecenable", "false", K::kBool},     \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/index", #n, K::kNumber},               \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/snapinterval", "1000", K::kNumber},    \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/snapnum", "1", K::kNumber},            \
    {"eventmanualsnaplist/eventmanualsnap#" #n "/vidrectime", "10", K::kNumber}
// clang-format on

constexpr ModelField kManualSnap[] = {
    {"eventmanualsnaplist/@max", "6"},
    {"eventmanualsnaplist/@size", "2", K::kCount},
    SNAP_PLAN(1, "jpeg"),
    SNAP_PLAN(2, "jpeg"),
    SNAP_PLAN(3, ""),
    SNAP_PLAN(4, ""),
    SNAP_PLAN(5, ""),
    SNAP_PLAN(6, ""),
};
#undef SNAP_PLAN

// One switch, with no list to rebuild, so its set needs no setter function in this family.
constexpr ModelField kUavTrack[] = {
    {"enable", "false", K::kBool},
};

// One checkpoint with one line, its name and device number shown.
constexpr ModelField kCheckPointOsd[] = {
    {"curindex", "0", K::kNumber},
    {"isshowname", "true", K::kBool},
    {"isshowplateno", "false", K::kBool},
    {"isshowdevnum", "true", K::kBool},
    {"isshowtime", "true", K::kBool},
    {"isshowuserdef", "false", K::kBool},
    {"checkpointlist/@max", "10"},
    {"checkpointlist/@size", "1", K::kCount},
    {"checkpointlist/checkpoint#1/name", "Gate 1"},
    {"checkpointlist/checkpoint#1/devnum", "D-001"},
    {"checkpointlist/checkpoint#1/userdeflist/@max", "10"},
    {"checkpointlist/checkpoint#1/userdeflist/@size", "1", K::kCount},
    {"checkpointlist/checkpoint#1/userdeflist/userdef#1/title", "Lane"},
    {"checkpointlist/checkpoint#1/userdeflist/userdef#1/content", "North"},
};

// The section names are constants because the section table, the path table and the setters must
// all use the same key; a setter with another key would store where no get looks.
constexpr char kManualSnapSection[] = "eventmanualsnapinfo";
constexpr char kOsd1[] = "checkpointosd/1";
constexpr char kOsd2[] = "checkpointosd/2";

// Both OSD channels start from the same defaults but are separate sections, so a set of channel 1
// leaves channel 2 as it was.
constexpr ModelSection kSections[] = {
    {kManualSnapSection, kManualSnap},
    {"uavtrackinfo", kUavTrack},
    {kOsd1, kCheckPointOsd},
    {kOsd2, kCheckPointOsd},
};

// These names serve twice: Replace demands "true" or "false" for them, and Kept then stores them
// as truth values. They are matched on the last part of a path, so "enable" covers all six plans.
constexpr std::string_view kFlags[] = {"enable",        "vidrecenable", "isshowname",
                                       "isshowplateno", "isshowdevnum", "isshowtime",
                                       "isshowuserdef"};
// Both attributes are checked as decimal here, but Kept treats them differently: "@size" becomes a
// count and "@max" keeps the kind it came with.
constexpr std::string_view kNumbers[] = {"index",    "snapinterval", "snapnum", "vidrectime",
                                         "curindex", "@size",        "@max"};

// Without a slash rfind gives npos, and adding 1 wraps to 0, so "curindex" comes back whole;
// "checkpointlist/@size" gives "@size".
std::string_view LastName(std::string_view path) {
    std::string_view last = path.substr(path.rfind('/') + 1);
    return last.substr(0, last.find('#'));
}

// The request's entries with the kinds the camera keeps them as.
ModelEntries Kept(ModelEntries entries) {
    // FlattenXml knows only counts and text, so the kinds are set again from the names; otherwise
    // a section would lose its truth values and numbers after the first set.
    for (ModelEntry& e : entries) {
        const std::string_view name = LastName(e.path);
        // "@size" is also in kNumbers, so it has to be tested before that list.
        if (name == "@size") {
            e.kind = K::kCount;
        } else if (std::find(std::begin(kFlags), std::end(kFlags), name) != std::end(kFlags)) {
            e.kind = K::kBool;
        } else if (name != "@max" && std::find(std::begin(kNumbers), std::end(kNumbers), name) !=
                                         std::end(kNumbers)) {
            e.kind = K::kNumber;
        }
    }
    return entries;
}

// A number of the request that is at most max; -1 when it is none.
long Count(const ModelEntries& entries, std::string_view path, long max) {
    const std::string text = EntryText(entries, path);
    // Three digits are enough for the limits used here and keep std::stol from throwing. With max
    // 10, "10" and "010" give 10, "11" gives -1, and "0" is a valid count.
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    const long n = std::stol(text);
    return n <= max ? n : -1;
}

// Checks the request's children against the expected paths and keeps them as the section.
ModelAnswer Replace(ModelSections& sections, const char* section, const ModelEntries& got,
                    const std::vector<std::string>& expected) {
    // The check comes before anything is stored, so a refused request leaves the section as it
    // was. Only whether a problem exists matters here; its text is dropped.
    if (!CheckEntries(got, expected, kFlags, kNumbers).empty()) {
        return Status(kMalformedStatus);
    }
    // The whole section is exchanged rather than merged, so checkpoints or lines that the request
    // no longer has disappear.
    sections[section] = Kept(got);
    return Status(1);
}

// All six plans, whatever the size says.
ModelAnswer SetManualSnap(ModelSections& sections, const ModelRequest& request) {
    // Naming the repeated element gives the plans the numbers 1 to 6 in the order they are sent,
    // which the expected paths below rely on.
    constexpr std::string_view kItems[] = {"eventmanualsnap"};
    const ModelEntries got = FlattenXml(request.feature, kItems);
    // The maximum is compared as text, so "06" is refused. The size may be 0 to 6 and does not
    // change how many plans are expected.
    if (EntryText(got, "eventmanualsnaplist/@max") != "6" ||
        Count(got, "eventmanualsnaplist/@size", 6) < 0) {
        return Status(kMalformedStatus);
    }
    // The list comes to 50 paths: the two attributes, then eight fields for each of six plans.
    // Attributes stand first because FlattenXml puts those of an element before its children.
    std::vector<std::string> expected = {"eventmanualsnaplist/@max", "eventmanualsnaplist/@size"};
    for (int n = 1; n <= 6; ++n) {
        const std::string item = "eventmanualsnaplist/eventmanualsnap#" + std::to_string(n) + "/";
        // The field order is the one the request must use, and it is the same as in the default
        // plans.
        for (const char* field : {"snaptype", "savepathtype", "enable", "vidrecenable", "index",
                                  "snapinterval", "snapnum", "vidrectime"}) {
            expected.push_back(item + field);
        }
    }
    return Replace(sections, kManualSnapSection, got, expected);
}

// The switches, then size checkpoints with their announced lines.
ModelAnswer SetCheckPointOsd(ModelSections& sections, const ModelRequest& request,
                             const char* section) {
    // Both levels are numbered, and userdef starts again at 1 in each checkpoint, so the second
    // checkpoint's first line is "checkpoint#2/userdeflist/userdef#1".
    constexpr std::string_view kItems[] = {"checkpoint", "userdef"};
    const ModelEntries got = FlattenXml(request.feature, kItems);
    std::vector<std::string> expected = {
        "curindex",   "isshowname",    "isshowplateno",       "isshowdevnum",
        "isshowtime", "isshowuserdef", "checkpointlist/@max", "checkpointlist/@size"};
    // The counts come from the request, so they are limited before they drive the loops. With ten
    // checkpoints of ten lines the expected list reaches its largest size, 8 + 10 * (4 + 10 * 2) =
    // 248 paths.
    const long points = Count(got, "checkpointlist/@size", 10);
    if (points < 0 || EntryText(got, "checkpointlist/@max") != "10") {
        return Status(kMalformedStatus);
    }
    // With a size of 0 only the eight leading paths are expected. If more checkpoints are sent
    // than the size says, their entries lie beyond the expected list and Replace refuses the
    // request.
    for (long i = 1; i <= points; ++i) {
        const std::string point = "checkpointlist/checkpoint#" + std::to_string(i) + "/";
        const long lines = Count(got, point + "userdeflist/@size", 10);
        if (lines < 0 || EntryText(got, point + "userdeflist/@max") != "10") {
            return Status(kMalformedStatus);
        }
        for (const char* field : {"name", "devnum", "userdeflist/@max", "userdeflist/@size"}) {
            expected.push_back(point + field);
        }
        // Two announced lines add four paths, title and content for each, after the checkpoint's
        // own four.
        for (long k = 1; k <= lines; ++k) {
            const std::string line = point + "userdeflist/userdef#" + std::to_string(k) + "/";
            expected.push_back(line + "title");
            expected.push_back(line + "content");
        }
    }
    return Replace(sections, section, got, expected);
}

// A setter gets only the sections and the request, so each channel has its own function to supply
// the section name.
ModelAnswer SetCheckPointOsd1(ModelSections& sections, const ModelRequest& request) {
    return SetCheckPointOsd(sections, request, kOsd1);
}
ModelAnswer SetCheckPointOsd2(ModelSections& sections, const ModelRequest& request) {
    return SetCheckPointOsd(sections, request, kOsd2);
}

constexpr ModelAccept kSetUav[] = {Need("enable")};

// Each get (the login document alone) before its set on the same path.
constexpr ModelPath kPaths[] = {
    {"POST",
     "//zuvapi//event//1//eventmanualsnap",
     ModelBody::kAuthOnly,
     nullptr,
     kManualSnapSection,
     {},
     "eventmanualsnapinfo"},
    CustomPath("POST", "/zuvapi/event/1/eventmanualsnap", ModelBody::kFeature,
               "eventmanualsnapinfo", SetManualSnap),
    {"POST",
     "//zuvapi//event//uavtrack",
     ModelBody::kAuthOnly,
     nullptr,
     "uavtrackinfo",
     {},
     "uavtrackinfo"},
    {"POST", "//zuvapi//event//uavtrack", ModelBody::kFeature, "uavtrackinfo", "uavtrackinfo",
     kSetUav, nullptr},
    {"POST",
     "//zuvapi//event//1//checkpointosd",
     ModelBody::kAuthOnly,
     nullptr,
     kOsd1,
     {},
     "checkpointosdinfo"},
    CustomPath("POST", "/zuvapi/event/1/checkpointosd", ModelBody::kFeature, "checkpointosdinfo",
               SetCheckPointOsd1),
    {"POST",
     "//zuvapi//event//2//checkpointosd",
     ModelBody::kAuthOnly,
     nullptr,
     kOsd2,
     {},
     "checkpointosdinfo"},
    CustomPath("POST", "/zuvapi/event/2/checkpointosd", ModelBody::kFeature, "checkpointosdinfo",
               SetCheckPointOsd2),
};

}  // namespace

// The family is made on the first call and lives until the program ends, so callers may keep the
// reference.
const ModelFamily& ModelFamily_EventMedia() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
