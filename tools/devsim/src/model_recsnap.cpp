// The camera model's family: the record schedule and the snapshot settings. The timed and event
// snapshots are sent under other element names than they are read; their set hooks file the
// sent values under the names a get answers.
#include <string>
#include <string_view>

#include "model_families.h"

namespace devsim {

namespace {

// An entry ending in "/@opt", "/@min" or "/@max" is an attribute of the element named before it
// and tells which values it takes. The default beside it should stay within them, as "5" does in
// the list for preparetime.
constexpr ModelField kRecScheduleDefaults[] = {
    {"enabled", "true", ModelKind::kBool},
    {"preparetime/@opt", "0,5,10,15,20,25,30"},
    {"preparetime", "5"},
    {"delaytime/@opt", "5,10,30,60,120,300"},
    {"delaytime", "30"},
    {"rectype/@opt", "all,alarm"},
    {"rectype", "all"},
    {"esps/@min", "1"},
    {"esps/@max", "25"},
    {"esps", "25"},
};

constexpr ModelField kSnapPicDefaults[] = {
    {"type/@opt", "jpeg"},
    {"type", "jpeg"},
    {"resolution/@opt", "1920*1080,1280*720"},
    {"resolution", "1920*1080"},
    {"quality/@opt", "low,middle,high"},
    {"quality", "high"},
};

// These are the names a get answers. A set sends the speed as "snapspid", and SetSnapTime files it
// under "snapspeed".
constexpr ModelField kSnapTimeDefaults[] = {
    {"enable", "false", ModelKind::kBool},
    {"snaptype", "time"},
    {"snapspeed", "5", ModelKind::kNumber},
    {"snapnum", "1", ModelKind::kNumber},
};

constexpr ModelField kSnapEventDefaults[] = {
    {"enable", "true", ModelKind::kBool},
    {"snapspeed", "1", ModelKind::kNumber},
    {"eventsnapnum", "3", ModelKind::kNumber},
};

constexpr ModelSection kSections[] = {
    {"recscheduleinfo", kRecScheduleDefaults},
    {"snappiccfg", kSnapPicDefaults},
    {"snappictime", kSnapTimeDefaults},
    {"snappicevent", kSnapEventDefaults},
};

// The empty text is tested by itself because find_first_not_of finds nothing wrong in it. Signs,
// blanks and decimal points are refused.
bool IsDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Moves the entry sent as `sent` to `read`, which must be of that kind.
bool Rename(ModelEntries& section, const char* sent, const char* read, ModelKind kind) {
    // The value is copied before its entry is erased. Erasing the sent name keeps it from staying
    // in the section beside the name that is read.
    const std::string value = EntryText(section, sent);
    std::erase_if(section, [&](const ModelEntry& e) { return e.path == sent; });
    const bool ok =
        kind == ModelKind::kBool ? value == "true" || value == "false" : IsDecimal(value);
    // The value is filed before the answer is returned, so false does not mean the section is
    // unchanged.
    SetEntry(section, read, value, kind);
    return ok;
}

// Only the speed needs moving, since the other three elements are sent under the names they are
// read by.
bool SetSnapTime(ModelEntries& section, const ModelRequest&) {
    return Rename(section, "snapspid", "snapspeed", ModelKind::kNumber);
}

// The second rename runs only when the first value was "true" or "false". After a bad first value
// the speed is still filed under its sent name.
bool SetSnapEvent(ModelEntries& section, const ModelRequest&) {
    return Rename(section, "enabletimesnap", "enable", ModelKind::kBool) &&
           Rename(section, "snapspid", "snapspeed", ModelKind::kNumber);
}

constexpr ModelAccept kSetRecSchedule[] = {Need("enabled"), Need("preparetime"), Need("delaytime"),
                                           Need("rectype"), Need("esps")};
constexpr ModelAccept kSetSnapPic[] = {Need("type"), Need("resolution"), Need("quality")};
// Lists the names as they are sent, not as they are stored. The hook looks for "snapspid" among
// the section's entries, so the accepted values must be filed before it runs. The event list below
// works the same way.
constexpr ModelAccept kSetSnapTime[] = {Need("enable"), Need("snaptype"), Need("snapspid"),
                                        Need("snapnum")};
constexpr ModelAccept kSetSnapEvent[] = {Need("enabletimesnap"), Need("snapspid"),
                                         Need("eventsnapnum")};

constexpr char kRecSchedule[] = "//zuvapi//storage//recordschedule";
constexpr char kSnapPic[] = "//zuvapi//storage//snappicconfigex";
constexpr char kSnapTime[] = "//zuvapi//storage//snappictime";
constexpr char kSnapEvent[] = "//zuvapi//storage//snappicevent";

// The section name and the element name are separate columns and often differ. The picture
// settings and the timed snapshots both travel as "snappiccfginfo", so only the path tells them
// apart, and each has a section of its own. The two snapshot sets end with the hook that renames
// their entries.
constexpr ModelPath kPaths[] = {
    {"GET", kRecSchedule, ModelBody::kNone, nullptr, "recscheduleinfo", {}, "recscheduleinfo"},
    {"POST", kRecSchedule, ModelBody::kFeature, "recscheduleinfo", "recscheduleinfo",
     kSetRecSchedule, nullptr},
    {"GET", kSnapPic, ModelBody::kNone, nullptr, "snappiccfg", {}, "snappiccfginfo"},
    {"POST", kSnapPic, ModelBody::kFeature, "snappiccfginfo", "snappiccfg", kSetSnapPic, nullptr},
    {"GET", kSnapTime, ModelBody::kNone, nullptr, "snappictime", {}, "snappiccfginfo"},
    {"POST", kSnapTime, ModelBody::kFeature, "snappiccfginfo", "snappictime", kSetSnapTime, nullptr,
     SetSnapTime},
    {"GET", kSnapEvent, ModelBody::kNone, nullptr, "snappicevent", {}, "snappiceventinfo"},
    {"POST", kSnapEvent, ModelBody::kFeature, "snappiceventinfo", "snappicevent", kSetSnapEvent,
     nullptr, SetSnapEvent},
};

}  // namespace

// Pairs the default sections with the paths that read and write them. The names in kPaths must
// match those in kSections for a get to find its defaults.
const ModelFamily& ModelFamily_RecSnap() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
