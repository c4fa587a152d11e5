// The camera model's family: time requests. The camera keeps its clock in UTC and answers it as
// local time in its zone; automatic time setting is answered in the form it was last set in.
#include <ctime>
#include <cstdio>
#include <optional>

#include "model_families.h"

namespace devsim {

namespace {

constexpr ModelKind kNum = ModelKind::kNumber;
constexpr ModelKind kBool = ModelKind::kBool;

constexpr ModelField kSystemTime[] = {
    {"timezone", "+08:00"}, {"time", "2026-12-18T00:00:00"},  // UTC
};
constexpr ModelField kTimeAuto[] = {
    {"enable", "true", kBool},
    {"timemode", "ntp"},  // present only while the older form was set last
    {"platenable", "false", kBool},
    {"ntpenable", "true", kBool},
    {"platType", "any"},
    {"autoadaptinfo/index#1/nr", "gb28181"},
    {"autoadaptinfo/index#1/check", "true", kBool},
    {"autoadaptinfo/index#2/nr", "onvif"},
    {"autoadaptinfo/index#2/check", "false", kBool},
    {"autoadaptinfo/index#3/nr", ""},
    {"autoadaptinfo/index#3/check", "false", kBool},
    {"autoadaptinfo/index#4/nr", ""},
    {"autoadaptinfo/index#4/check", "false", kBool},
    {"adaptlocktime", "30", kNum},
    {"url", "pool.ntp.org"},
    {"port", "123", kNum},
    {"timespeed", "60", kNum},
};
constexpr ModelField kSummerTime[] = {
    {"enabledaylighttime", "false", kBool},     {"daylighttimestart/month", "3", kNum},
    {"daylighttimestart/weekindex", "5", kNum}, {"daylighttimestart/weekday", "0", kNum},
    {"daylighttimestart/hour", "2", kNum},      {"daylighttimeend/month", "10", kNum},
    {"daylighttimeend/weekindex", "5", kNum},   {"daylighttimeend/weekday", "0", kNum},
    {"daylighttimeend/hour", "3", kNum},        {"daylighttimeoffset", "60", kNum},
};

constexpr ModelSection kSections[] = {
    {"systemtimeinfo", kSystemTime},
    {"systemtimeautoinfo", kTimeAuto},
    {"summertimeinfo", kSummerTime},
};

// ---- the clock

// Seconds east of UTC of "+hh:mm" or "-hh:mm"; nothing for another text.
std::optional<long> ZoneSeconds(const std::string& zone) {
    unsigned hours = 0;
    unsigned minutes = 0;
    char sign = 0;
    int used = 0;
    if (std::sscanf(zone.c_str(), "%c%2u:%2u%n", &sign, &hours, &minutes, &used) != 3 ||
        static_cast<size_t>(used) != zone.size() || (sign != '+' && sign != '-') || hours > 14 ||
        minutes > 59) {
        return std::nullopt;
    }
    const long seconds = static_cast<long>(hours) * 3600 + static_cast<long>(minutes) * 60;
    return sign == '-' ? -seconds : seconds;
}

// The seconds since 1970 of "YYYY-MM-DDTHH:MM:SS" with every field in its range.
std::optional<time_t> TimeValue(const std::string& text) {
    tm t{};
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &used) != 6 ||
        static_cast<size_t>(used) != text.size() || text.size() != 19) {
        return std::nullopt;
    }
    const tm given = t;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    const time_t value = timegm(&t);
    // A day beyond its month's end (or any field out of range) does not survive the round.
    if (t.tm_year + 1900 != given.tm_year || t.tm_mon + 1 != given.tm_mon ||
        t.tm_mday != given.tm_mday || t.tm_hour != given.tm_hour || t.tm_min != given.tm_min ||
        t.tm_sec != given.tm_sec) {
        return std::nullopt;
    }
    return value;
}

std::string TimeText(time_t value) {
    tm t{};
    gmtime_r(&value, &t);
    char text[64];
    std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// A set carries a zone the camera knows and a valid UTC time.
bool CheckClock(ModelEntries& section, const ModelRequest&) {
    return ZoneSeconds(EntryText(section, "timezone")) && TimeValue(EntryText(section, "time"));
}

// Answered as local time in the zone.
void LocalClock(ModelEntries& reply) {
    const auto zone = ZoneSeconds(EntryText(reply, "timezone"));
    const auto utc = TimeValue(EntryText(reply, "time"));
    if (zone && utc) {
        SetEntry(reply, "time", TimeText(*utc + *zone));
    }
}

// ---- automatic time setting

bool Has(const ModelRequest& request, const char* path) {
    return FindXml(request.feature, path) != nullptr;
}

std::string Text(const ModelRequest& request, const char* path) {
    const ModelXml* e = FindXml(request.feature, path);
    return e != nullptr ? std::string(e->value(), e->value_size()) : std::string();
}

// The older form carries the mode (and the server only in NTP mode, which it must then carry
// whole); the newer form the platform switch and type, the four adaption items and the lock
// time exactly for the type "any", and the server.
bool CheckTimeAuto(ModelEntries& section, const ModelRequest& request) {
    const bool server = Has(request, "url") && Has(request, "port") && Has(request, "timespeed");
    const bool anyServer = Has(request, "url") || Has(request, "port") || Has(request, "timespeed");
    if (Has(request, "timemode")) {
        const std::string mode = Text(request, "timemode");
        if ((mode != "ntp" && mode != "inputprotocol") || !Has(request, "enable") ||
            Has(request, "platType") || Has(request, "platenable") || Has(request, "ntpenable") ||
            Has(request, "autoadaptinfo") || Has(request, "adaptlocktime") || anyServer != server ||
            (mode == "ntp" && !server)) {
            return false;
        }
        return true;
    }
    const bool any = Text(request, "platType") == "any";
    const bool items =
        Has(request, "autoadaptinfo/index#4") && !Has(request, "autoadaptinfo/index#5");
    if (Has(request, "enable") || !Has(request, "platenable") || !Has(request, "ntpenable") ||
        !Has(request, "platType") || !server || Has(request, "autoadaptinfo") != any ||
        (any && !items) || Has(request, "adaptlocktime") != any) {
        return false;
    }
    EraseEntry(section, "timemode");
    return true;
}

// Only the elements of the form last set.
void TimeAutoForm(ModelEntries& reply) {
    const bool older = FindEntry(reply, "timemode") != nullptr;
    const bool any = EntryText(reply, "platType") == "any";
    std::erase_if(reply, [&](const ModelEntry& e) {
        const std::string_view p = e.path;
        if (older) {
            return !(p == "enable" || p == "timemode" || p == "url" || p == "port" ||
                     p == "timespeed");
        }
        if (p == "enable") {
            return true;
        }
        return !any && (p.starts_with("autoadaptinfo/") || p == "adaptlocktime");
    });
}

constexpr ModelAccept kSetClock[] = {Need("timezone"), Need("time")};
constexpr ModelAccept kSetTimeAuto[] = {
    May("enable"),
    May("timemode"),
    May("platenable"),
    May("ntpenable"),
    May("platType"),
    May("autoadaptinfo/index#1/nr"),
    May("autoadaptinfo/index#1/check"),
    May("autoadaptinfo/index#2/nr"),
    May("autoadaptinfo/index#2/check"),
    May("autoadaptinfo/index#3/nr"),
    May("autoadaptinfo/index#3/check"),
    May("autoadaptinfo/index#4/nr"),
    May("autoadaptinfo/index#4/check"),
    May("adaptlocktime"),
    May("url"),
    May("port"),
    May("timespeed"),
};
constexpr ModelAccept kSetSummerTime[] = {
    Need("enabledaylighttime"),          Need("daylighttimestart/month"),
    Need("daylighttimestart/weekindex"), Need("daylighttimestart/weekday"),
    Need("daylighttimestart/hour"),      Need("daylighttimeend/month"),
    Need("daylighttimeend/weekindex"),   Need("daylighttimeend/weekday"),
    Need("daylighttimeend/hour"),        Need("daylighttimeoffset"),
};

constexpr ModelPath kPaths[] = {
    {"GET",
     "//zuvapi//system//time//info",
     ModelBody::kNone,
     nullptr,
     "systemtimeinfo",
     {},
     "systemtimeinfo",
     nullptr,
     LocalClock},
    {"POST", "/zuvapi/system/time/synchronise", ModelBody::kFeature, "timesyninfo",
     "systemtimeinfo", kSetClock, nullptr, CheckClock},
    {"GET",
     "//zuvapi//system//time//auto",
     ModelBody::kNone,
     nullptr,
     "systemtimeautoinfo",
     {},
     "systemtimeautoinfo",
     nullptr,
     TimeAutoForm},
    {"POST", "/zuvapi/system/time/auto", ModelBody::kFeature, "systemtimeautoinfo",
     "systemtimeautoinfo", kSetTimeAuto, nullptr, CheckTimeAuto},
    {"GET",
     "//zuvapi//system//time//summer",
     ModelBody::kNone,
     nullptr,
     "summertimeinfo",
     {},
     "summertimeinfo"},
    {"POST", "//zuvapi//system//time/summer", ModelBody::kOwnFeature, "summertimeinfo",
     "summertimeinfo", kSetSummerTime, nullptr},
};

}  // namespace

const ModelFamily& ModelFamily_Time() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
