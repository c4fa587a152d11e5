// The camera model's family: the weekly arming schedules of the events. Each event's schedule
// is a section of its own ("eventtime#alarmin#1", "eventtime#motiondetect#"), holding seven
// days of time items; a set replaces the days with the request's.
#include <string>
#include <vector>

#include "model_custom_path.h"
#include "model_event_xml.h"
#include "model_families.h"

namespace devsim {

namespace {

constexpr char kEventTimePath[] = "//zuvapi//event//time//1";
constexpr size_t kDays = 7;
// The most time items a day the camera keeps, and how many a day it starts with.
constexpr size_t kDayMax = 8;
constexpr size_t kDayDefault = 2;

struct TEvent {
    const char* type;
    const char* numberElement;  // null: the type carries no number
    const char* number;
};
constexpr TEvent kEvents[] = {
    {"alarmin", "alarmnum", "1"}, {"alarmin", "alarmnum", "2"}, {"warningline", "index", "1"},
    {"areadetect", "index", "1"}, {"aggregate", "index", "1"},  {"motiondetect", nullptr, ""},
    {"shieldalarm", nullptr, ""},
};

constexpr std::string_view kScheduleItems[] = {"week", "time"};

std::string TimePath(size_t day, size_t item, const char* leaf) {
    return "timelist/week#" + std::to_string(day) + "/time#" + std::to_string(item) + "/" + leaf;
}

ModelEntries Defaults(const TEvent& event) {
    ModelEntries e = {
        {"eventtype/@max", std::to_string(kDayMax), ModelKind::kNumber},
        {"eventtype", event.type},
    };
    if (event.numberElement != nullptr) {
        e.push_back({event.numberElement, event.number, ModelKind::kNumber});
    }
    for (size_t d = 1; d <= kDays; ++d) {
        e.push_back({"timelist/week#" + std::to_string(d) + "/@index", std::to_string(d),
                     ModelKind::kNumber});
        for (size_t t = 1; t <= kDayDefault; ++t) {
            e.push_back({TimePath(d, t, "@index"), std::to_string(t), ModelKind::kNumber});
            e.push_back({TimePath(d, t, "enable"), t == 1 ? "true" : "false", ModelKind::kBool});
            e.push_back({TimePath(d, t, "starttime"), t == 1 ? "00:00:00" : "12:00:00"});
            e.push_back({TimePath(d, t, "endtime"), t == 1 ? "11:59:59" : "23:59:59"});
        }
    }
    return e;
}

// The event a request names with its leading children: eventtype and, for the types that have
// one, the number; the children that name it are counted into *named.
const TEvent* Named(const ModelEntries& c, size_t* named) {
    if (c.empty() || c[0].path != "eventtype") {
        return nullptr;
    }
    for (const TEvent& event : kEvents) {
        if (c[0].value != event.type) {
            continue;
        }
        if (event.numberElement == nullptr) {
            *named = 1;
            return &event;
        }
        if (c.size() > 1 && c[1].path == event.numberElement && c[1].value == event.number) {
            *named = 2;
            return &event;
        }
    }
    return nullptr;
}

// The event's section, made at its defaults when first asked for.
ModelEntries& Schedule(ModelSections& sections, const TEvent& event) {
    auto [it, added] =
        sections.try_emplace(std::string("eventtime#") + event.type + "#" + event.number);
    if (added) {
        it->second = Defaults(event);
    }
    return it->second;
}

ModelAnswer GetEventTime(ModelSections& sections, const ModelRequest& request) {
    const ModelEntries c = FlattenXml(request.feature, {});
    size_t named = 0;
    const TEvent* event = Named(c, &named);
    if (event == nullptr) {
        return Status(c.empty() || c[0].path != "eventtype" ? kMalformedStatus : kNoSuchItemStatus);
    }
    if (named != c.size()) {
        return Status(kMalformedStatus);
    }
    return {1, "eventtimeinfo", Schedule(sections, *event)};
}

// Checks that the request's days are 1 to 7 with the same items numbered 1 to m each.
ModelAnswer SetEventTime(ModelSections& sections, const ModelRequest& request) {
    const ModelEntries c = FlattenXml(request.feature, kScheduleItems);
    size_t named = 0;
    const TEvent* event = Named(c, &named);
    if (event == nullptr) {
        return Status(c.empty() || c[0].path != "eventtype" ? kMalformedStatus : kNoSuchItemStatus);
    }
    size_t m = 0;
    while (FindEntry(c, TimePath(1, m + 1, "@index")) != nullptr) {
        ++m;
    }
    if (m > kDayMax) {
        return Status(kMalformedStatus);
    }
    std::vector<std::string> want;
    for (size_t i = 0; i < named; ++i) {
        want.push_back(c[i].path);
    }
    for (size_t d = 1; d <= kDays; ++d) {
        want.push_back("timelist/week#" + std::to_string(d) + "/@index");
        if (m == 0) {
            // A day without runs carries a placeholder text instead.
            want.push_back("timelist/week#" + std::to_string(d));
        }
        for (size_t t = 1; t <= m; ++t) {
            for (const char* leaf : {"@index", "enable", "starttime", "endtime"}) {
                want.push_back(TimePath(d, t, leaf));
            }
        }
    }
    if (!CheckEntries(c, want, kEventFlags, kEventNumbers).empty()) {
        return Status(kMalformedStatus);
    }
    // Days and items carry their own numbers.
    for (size_t d = 1; d <= kDays; ++d) {
        if (EntryText(c, "timelist/week#" + std::to_string(d) + "/@index") != std::to_string(d)) {
            return Status(kMalformedStatus);
        }
        for (size_t t = 1; t <= m; ++t) {
            if (EntryText(c, TimePath(d, t, "@index")) != std::to_string(t)) {
                return Status(kMalformedStatus);
            }
        }
    }
    ModelEntries& s = Schedule(sections, *event);
    ModelEntries days(c.begin() + static_cast<long>(named), c.end());
    // The placeholder texts of days without runs are not kept.
    constexpr std::string_view kDayPrefix = "timelist/week#";
    std::erase_if(days, [&](const ModelEntry& e) {
        return e.path.starts_with(kDayPrefix) &&
               e.path.find('/', kDayPrefix.size()) == std::string::npos;
    });
    MergeEntries(s, days, {"timelist/"}, {});
    return Status(1);
}

constexpr ModelPath kPaths[] = {
    {"POST",
     kEventTimePath,
     ModelBody::kFeature,
     "eventtimeparam",
     nullptr,
     {},
     "eventtimeinfo",
     nullptr,
     nullptr,
     GetEventTime},
    CustomPath("POST", kEventTimePath, ModelBody::kFeature, "eventtimeinfo", SetEventTime),
};

}  // namespace

const ModelFamily& ModelFamily_EventTime() {
    static const ModelFamily family{{}, kPaths};
    return family;
}

}  // namespace devsim
