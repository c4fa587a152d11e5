// The event schedule exports: one path, a get and a set, each a row of the per-call frame whose
// hooks write and read the seven days of the caller's array.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/cgixml_groups.h"
#include "core/frame.h"
#include "requests/management/row_forms.h"
#include "core/xmlrecord.h"
#include "requests/events/event_captext.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykeventtime.h"

namespace {

using namespace cgixml;

constexpr char kEventTimePath[] = "//zuvapi//event//time//1";
constexpr int kDays = 7;

// The element that carries the caller's number text for an event type, or null for none.
const char* NumberElement(std::string_view type) {
    static constexpr std::string_view kIndexed[] = {
        "warningline",     "areadetectenter", "areadetect", "areadetectout",
        "thingsleaveover", "thingstake",      "aggregate",
    };
    if (type == "alarmin") {
        return "alarmnum";
    }
    return std::find(std::begin(kIndexed), std::end(kIndexed), type) != std::end(kIndexed)
               ? "index"
               : nullptr;
}

// A call's arguments beside the handle.
struct TEventTimeCall {
    const char* type;
    const char* number;
    TEventTimeInfo* items;  // a set only reads them
    int n;
    char* capText;
    int* capLen;
};

// The event's type and, where the type has one, its number: both texts sent unchanged.
bool AddEvent(XmlDocument& doc, XmlNode* feature, const TEventTimeCall& call) {
    if (call.type == nullptr || call.n < 0 || (call.items == nullptr && call.n > 0)) {
        return false;
    }
    if (AddNode_Text(call.type, doc, feature, "eventtype") == nullptr) {
        return false;
    }
    const char* numberElement = NumberElement(call.type);
    if (numberElement == nullptr) {
        return true;
    }
    return call.number != nullptr &&
           AddNode_Text(call.number, doc, feature, numberElement) != nullptr;
}

bool Build_GetEventTime(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    return AddEvent(doc, feature, *static_cast<const TEventTimeCall*>(record));
}

// timelist: seven days numbered 1 to 7, each with m items numbered 1 to m.
bool Build_SetEventTime(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto& call = *static_cast<const TEventTimeCall*>(record);
    if (call.items == nullptr || !AddEvent(doc, feature, call)) {
        return false;
    }
    const int m = call.n / kDays;
    if (m > VYK_EVENT_TIME_DAY_MAX) {
        return false;
    }
    XmlNode* list = AddNode_Text({}, doc, feature, "timelist");
    for (int w = 0; w < kDays; ++w) {
        XmlNode* week = AddNode_Week(doc, list, w + 1);
        for (int t = 0; t < m; ++t) {
            if (AddNode_Time(doc, week, &call.items[w * m + t], t + 1) == nullptr) {
                return false;
            }
        }
    }
    return list != nullptr;
}

// The value of an element's first attribute as a decimal number, 0 when it has none.
uint8_t FirstAttrNumber(const XmlNode& element) {
    const XmlAttr* a = element.first_attribute();
    return a != nullptr ? static_cast<uint8_t>(DecimalValue({a->value(), a->value_size()})) : 0;
}

// Reads up to seven days of m items; a missing day or item ends the reading there.
void Analvze_EventTime(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TEventTimeCall*>(record);
    std::memset(call.items, 0, static_cast<size_t>(call.n) * sizeof(TEventTimeInfo));
    const int m = call.n / kDays;
    const XmlNode* week = FindChild(FindChild(root, "timelist"), "week");
    for (int w = 0; w < kDays && week != nullptr; ++w, week = week->next_sibling("week")) {
        const uint8_t day = FirstAttrNumber(*week);
        const XmlNode* time = FindChild(week, "time");
        for (int t = 0; t < m && time != nullptr; ++t, time = time->next_sibling("time")) {
            TEventTimeInfo& item = call.items[w * m + t];
            ReadFields(time, kTimeRecord, &item);
            item.week = day;
            item.index = FirstAttrNumber(*time);
        }
    }
    static constexpr events::TCapElement kCaps[] = {{nullptr, "eventtype"}};
    events::CapabilityText(root, kCaps, call.capText, call.capLen);
}

constexpr TFrameRow kGetEventTime =
    PostedGetRow("Get Event Time", kEventTimePath, 1, "eventtimeparam", "eventtimeinfo",
                 Build_GetEventTime, Analvze_EventTime);

constexpr TFrameRow kSetEventTime =
    LengthSetRow("Set Event Time", kEventTimePath, 1, "eventtimeinfo", nullptr, Build_SetEventTime);

}  // namespace

extern "C" {

int VYK_GetEventTime(int* handle, const char* eventtype, const char* number, TEventTimeInfo* items,
                     int n, int /*reserved*/, char* capText, int* capLen, int* error) {
    TEventTimeCall call{eventtype, number, items, n, capText, capLen};
    return RunFrameExport(kGetEventTime, handle, static_cast<void*>(&call), error);
}

int VYK_SetEventTime(int* handle, const char* eventtype, const char* number,
                     const TEventTimeInfo* items, int n, int /*reserved*/, int* error) {
    // The set only reads the items; the call record carries them beside its other arguments.
    TEventTimeCall call{eventtype, number, const_cast<TEventTimeInfo*>(items), n, nullptr, nullptr};
    return RunFrameExport(kSetEventTime, handle, static_cast<const void*>(&call), error);
}

}  // extern "C"
