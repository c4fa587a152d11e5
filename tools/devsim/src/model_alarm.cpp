// The camera model's family: alarm inputs, the alarm output and the linkage of the device
// exceptions. Each alarm input and each exception type is a section of its own ("alarmin#1",
// "exception#diskfull"); the gets name which one in their request, the sets in their record.
#include <string>
#include <vector>

#include "model_custom_path.h"
#include "model_event_xml.h"
#include "model_families.h"

namespace devsim {

namespace {

// Answers the gets and sets of alarm inputs, the alarm output and exception linkage through the
// rows of kPaths. The sections of single inputs and exception types are made by Section on first
// use, while those in kSections are fixed tables. Each set hook checks the a1 count, then the
// elements, then finds the section and merges last, so a refused request changes no stored value.
// A bad body gets kMalformedStatus, an unknown input or type kNoSuchItemStatus.
constexpr char kAlarmInPath[] = "//zuvapi//event//alarmin//1";
constexpr char kAlarmOutPath[] = "//zuvapi//event//alarmout//1";
constexpr char kExceptPath[] = "//zuvapi//event//exception";

// The camera's alarm inputs and exception types.
constexpr const char* kAlarmInputs[] = {"1", "2"};
// The same names stand in kExceptTypeList, which clients read as the list of types. Change both
// together, or a listed type is refused or an accepted one goes unlisted.
constexpr const char* kExceptTypes[] = {"diskfull", "diskerror", "netbroken", "ipconflict",
                                        "illegalaccess"};
// The most a1 entries a set may carry: 5 pass, 6 make the request malformed.
constexpr size_t kA1Max = 5;

constexpr std::string_view kA1Items[] = {"a1"};

std::string AlarmInSection(std::string_view number) {
    return "alarmin#" + std::string(number);
}
std::string ExceptSection(std::string_view type) {
    return "exception#" + std::string(type);
}

// The number fills both alarmnum and the name, so "2" starts as "Input 2".
ModelEntries AlarmInDefaults(const char* number) {
    ModelEntries e = {
        {"enabled", "false", ModelKind::kBool},
        {"alarmnum/@min", "1", ModelKind::kNumber},
        {"alarmnum/@max", "2", ModelKind::kNumber},
        {"alarmnum", number, ModelKind::kNumber},
        {"alarmname", std::string("Input ") + number},
        {"alarmtype/@opt", "NO,NC"},
        {"alarmtype", "NO"},
    };
    AppendLinkDefaults(e, {"uploadcenter", "showosd", "rec", "snap", "audioout", "smtp"});
    // Places the PTZ pair ahead of the last four entries, counted from the end. The spot thus
    // depends on what AppendLinkDefaults appended, so check it after changing the names passed
    // above.
    e.insert(e.end() - 4, {{"linkmodes/ptz/enable", "false", ModelKind::kBool},
                           {"linkmodes/ptz/preset", "1", ModelKind::kNumber}});
    return e;
}

ModelEntries ExceptDefaults(const char* type) {
    ModelEntries e = {
        {"enabled", "false", ModelKind::kBool},
        {"type", type},
    };
    AppendLinkDefaults(e, {"uploadcenter", "showosd", "rec", "snap", "audioout", "smtp"});
    return e;
}

// Sections are made when first asked for, and come back at their defaults after a reset.
template <typename MakeDefaults>
ModelEntries* Section(ModelSections& sections, std::span<const char* const> known,
                      std::string_view key, const std::string& name, MakeDefaults defaults) {
    // Only keys in the known list reach the map, so a request for input "3" creates no section and
    // ends at the null return.
    for (const char* k : known) {
        if (key == k) {
            // try_emplace leaves an existing section alone, so values from earlier sets survive.
            // Only a newly added, still empty one is filled with defaults.
            auto [it, added] = sections.try_emplace(name);
            if (added) {
                // Passes k, not key: the defaults take a zero-terminated string, which a
                // string_view does not promise.
                it->second = defaults(k);
            }
            return &it->second;
        }
    }
    return nullptr;
}

// The only child of a get's parameter element, or nothing.
std::optional<std::string> OnlyChild(const ModelRequest& request, std::string_view name) {
    const ModelEntries c = FlattenXml(request.feature, {});
    // Exactly one entry with the expected path is accepted. A missing, extra or differently named
    // one gives nullopt, which the callers answer as malformed.
    if (c.size() != 1 || c[0].path != name) {
        return std::nullopt;
    }
    return c[0].value;
}

ModelAnswer GetAlarmIn(ModelSections& sections, const ModelRequest& request) {
    const auto number = OnlyChild(request, "alarmnum");
    if (!number) {
        return Status(kMalformedStatus);
    }
    ModelEntries* s =
        Section(sections, kAlarmInputs, *number, AlarmInSection(*number), AlarmInDefaults);
    if (s == nullptr) {
        return Status(kNoSuchItemStatus);
    }
    return {1, "alarmininfo", *s};
}

ModelAnswer SetAlarmIn(ModelSections& sections, const ModelRequest& request) {
    const ModelEntries got = FlattenXml(request.feature, kA1Items);
    const long n = A1Count(got);
    // Both limits are checked before n is used as a size to extend the wanted paths.
    if (n < 0 || static_cast<size_t>(n) > kA1Max) {
        return Status(kMalformedStatus);
    }
    // The order counts: alarmnum is second here because the code below reads it as got[1].
    std::vector<std::string> want = {"enabled",
                                     "alarmnum",
                                     "copyto",
                                     "alarmname",
                                     "alarmtype",
                                     "linkmodes/uploadcenter",
                                     "linkmodes/audioout",
                                     "linkmodes/snap",
                                     "linkmodes/showosd",
                                     "linkmodes/rec",
                                     "linkmodes/ptz/enable",
                                     "linkmodes/ptz/preset"};
    AppendA1Paths(want, static_cast<size_t>(n));
    if (!CheckEntries(got, want, kEventFlags, kEventNumbers).empty()) {
        return Status(kMalformedStatus);
    }
    // Reading by index relies on CheckEntries having passed, so this must stay below it.
    const std::string number = got[1].value;
    ModelEntries* s =
        Section(sections, kAlarmInputs, number, AlarmInSection(number), AlarmInDefaults);
    if (s == nullptr) {
        return Status(kNoSuchItemStatus);
    }
    // The a1 entries are named by their numbered prefix because their count varies from set to
    // set. copyto is part of the request but is listed apart from the values to merge.
    MergeEntries(*s, got, {"otherlinkmode/a1list/a1#"}, {"copyto"});
    return Status(1);
}

ModelAnswer GetAlarmOut(ModelSections& sections, const ModelRequest& request) {
    // An absent or malformed child is nullopt, which also differs from "all", so one test covers
    // both cases.
    if (OnlyChild(request, "type") != "all") {
        return Status(kMalformedStatus);
    }
    return {1, "alarmoutinfo", sections["alarmoutinfo"]};
}

ModelAnswer GetExcept(ModelSections& sections, const ModelRequest& request) {
    const auto type = OnlyChild(request, "type");
    if (!type) {
        return Status(kMalformedStatus);
    }
    ModelEntries* s = Section(sections, kExceptTypes, *type, ExceptSection(*type), ExceptDefaults);
    if (s == nullptr) {
        return Status(kNoSuchItemStatus);
    }
    return {1, "exceptioninfo", *s};
}

ModelAnswer SetExcept(ModelSections& sections, const ModelRequest& request) {
    const ModelEntries got = FlattenXml(request.feature, kA1Items);
    const long n = A1Count(got);
    if (n < 0 || static_cast<size_t>(n) > kA1Max) {
        return Status(kMalformedStatus);
    }
    // Unlike an alarm input's set, this one names smtp and has no copyto or PTZ elements. type
    // must stay second, since it is read as got[1].
    std::vector<std::string> want = {"enabled",
                                     "type",
                                     "linkmodes/uploadcenter",
                                     "linkmodes/audioout",
                                     "linkmodes/snap",
                                     "linkmodes/showosd",
                                     "linkmodes/rec",
                                     "linkmodes/smtp"};
    AppendA1Paths(want, static_cast<size_t>(n));
    if (!CheckEntries(got, want, kEventFlags, kEventNumbers).empty()) {
        return Status(kMalformedStatus);
    }
    const std::string type = got[1].value;
    ModelEntries* s = Section(sections, kExceptTypes, type, ExceptSection(type), ExceptDefaults);
    if (s == nullptr) {
        return Status(kNoSuchItemStatus);
    }
    MergeEntries(*s, got, {"otherlinkmode/a1list/a1#"}, {});
    return Status(1);
}

constexpr ModelField kAlarmOut[] = {
    {"type", "NO"},
    {"delay", "10"},
};
constexpr ModelField kExceptTypeList[] = {
    {"type", "diskfull,diskerror,netbroken,ipconflict,illegalaccess"},
};

// Only sections with fixed names belong here; "alarmin#1" and its like come from Section.
constexpr ModelSection kSections[] = {
    {"alarmoutinfo", kAlarmOut},
    {"exceptiontypeinfo", kExceptTypeList},
};

constexpr ModelAccept kSetAlarmOut[] = {Need("type"), Need("delay")};

// A get and its set share method and path and differ in the feature element: "alarminparam" asks,
// "alarmininfo" stores. Hook rows leave the section null because the hook picks it from the
// request.
constexpr ModelPath kPaths[] = {
    {"POST",
     kAlarmInPath,
     ModelBody::kFeature,
     "alarminparam",
     nullptr,
     {},
     "alarmininfo",
     nullptr,
     nullptr,
     GetAlarmIn},
    CustomPath("POST", kAlarmInPath, ModelBody::kFeature, "alarmininfo", SetAlarmIn),
    {"POST",
     kAlarmOutPath,
     ModelBody::kFeature,
     "alarmoutparam",
     nullptr,
     {},
     "alarmoutinfo",
     nullptr,
     nullptr,
     GetAlarmOut},
    {"POST", kAlarmOutPath, ModelBody::kFeature, "alarmoutinfo", "alarmoutinfo", kSetAlarmOut,
     nullptr},
    {"GET",
     "//zuvapi//event//exception//type",
     ModelBody::kNone,
     nullptr,
     "exceptiontypeinfo",
     {},
     "exceptiontypeinfo"},
    {"POST",
     kExceptPath,
     ModelBody::kFeature,
     "exceptionparam",
     nullptr,
     {},
     "exceptioninfo",
     nullptr,
     nullptr,
     GetExcept},
    CustomPath("POST", kExceptPath, ModelBody::kFeature, "exceptioninfo", SetExcept),
};

}  // namespace

// The static local is built on the first call, and later calls return the same object.
const ModelFamily& ModelFamily_Alarm() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
