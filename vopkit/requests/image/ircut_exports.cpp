// The IR-cut filter of a channel: the type text, the day/night switching parameters that a type
// holding "day" and "night" carries, and the schedule that a type holding "time" carries (one
// window for every day, or seven weekday windows).
#include <cstdint>
#include <string_view>

#include "core/cgixml_groups.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/image/image_request.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykimageircut.h"

namespace {

using namespace cgixml;
using T = TImageIrcutFilterInfo;

constexpr XmlField kTypeFields[] = {
    Text("ircutfiltertype", XML_AT(T, ircutfiltertype)),
};
constexpr XmlRecord kType{nullptr, false, sizeof(T), kTypeFields};

constexpr XmlField kSwitchingFields[] = {
    Text("trigger", XML_AT(T, trigger)),
    Text("daytonightlevel", XML_AT(T, daytonightlevel)),
    Text("daytonighttime", XML_AT(T, daytonighttime)),
    U8("photolevel", XML_AT(T, photolevel)),
};
constexpr XmlRecord kSwitching{nullptr, false, sizeof(T), kSwitchingFields};

// What a get reads whatever the type: the type and the switching parameters.
constexpr XmlField kReadFields[] = {Group(nullptr, 0, kType), Group(nullptr, 0, kSwitching)};
constexpr XmlRecord kRead{nullptr, false, sizeof(T), kReadFields};

// The window for every day, sent only when it is in force.
constexpr XmlField kAllFields[] = {
    Const("enable", "true").Attr(),
    Text("starttime", XML_AT(TTimeSlot, starttime)),
    Text("endtime", XML_AT(TTimeSlot, endtime)),
};
constexpr XmlRecord kAll{"all", false, sizeof(TTimeSlot), kAllFields};

static_assert(XmlRecordFits(kType) && XmlRecordFits(kSwitching) && XmlRecordFits(kRead) &&
              XmlRecordFits(kAll));

// The feature element's children after the type: the switching parameters for a day/night type,
// the schedule for a timed one.
bool Build_SetIrcutFilter(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* info = PrefixedInfo<T>(record);
    WriteFields(doc, feature, kType, info);
    const std::string_view type = FieldText(info->ircutfiltertype);
    if (Holds(type, "day") && Holds(type, "night")) {
        WriteFields(doc, feature, kSwitching, info);
    }
    if (!Holds(type, "time")) {
        return true;
    }
    XmlNode* fixedtime = AddNode_Text({}, doc, feature, "fixedtime");
    if (info->all.enable == 1) {
        return WriteRecord(doc, fixedtime, kAll, &info->all) != nullptr;
    }
    static constexpr const char* kDays[VYK_WEEK_SLOTS] = {"1", "2", "3", "4", "5", "6", "7"};
    for (size_t day = 0; day < VYK_WEEK_SLOTS; ++day) {
        if (AddNode_Weekday(doc, fixedtime, kDays[day], &info->weekday[day]) == nullptr) {
            return false;
        }
    }
    return true;
}

constexpr const char* kTypeCap[] = {"ircutfiltertype"};
constexpr TImageRead kIrcutRead{&kRead, kTypeCap};

// The fields and the type's capability text, then the schedule in whichever form the reply has.
void Analvze_IrcutFilter(const XmlNode* root, void* record) {
    Analvze_Image(root, record);
    if (root == nullptr) {
        return;
    }
    auto* info = static_cast<T*>(static_cast<const TImageGetOut*>(record)->info);
    Analvze_XmlFixedTime("all", root, &info->all, 1);
    Analvze_XmlFixedTime("weekday", root, info->weekday, VYK_WEEK_SLOTS);
}

constexpr char kIrcutPath[] = "ircutfilter";

// Seven weekday windows do not fit a small slot in either direction: the reply that lists them
// is as large as the request that sets them, so the get takes the larger slots as the set does.
constexpr TFrameRow kGetIrcutFilter =
    ImageGetRow<kIrcutPath>("image IrcutFilter", "ircutfilter", Analvze_IrcutFilter, 2);
constexpr TFrameRow kSetIrcutFilter =
    ImageSetRow<kIrcutPath>("image IrcutFilter", "ircutfilter", nullptr, Build_SetIrcutFilter, 2);

}  // namespace

extern "C" {

int VYK_GetIrcutFilter(int* handle, int channel, TImageIrcutFilterInfo* out, int, char* capText,
                       int* capLen, int* error) {
    return GetImage(kGetIrcutFilter, kIrcutRead, handle, channel, out, capText, capLen, error);
}

int VYK_SetIrcutFilter(int* handle, const void* record, int, int* error) {
    return RunFrameExport(kSetIrcutFilter, handle, record, error);
}

}  // extern "C"
