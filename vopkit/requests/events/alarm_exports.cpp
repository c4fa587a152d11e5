// The alarm-input, alarm-output and exception exports: each is a row of the per-call frame. The
// gets post a small document naming what is asked for; their arguments beside the record (the
// number or type text, the capability text) travel in a call record that the hooks read.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "core/frame.h"
#include "requests/management/row_forms.h"
#include "core/xmlrecord.h"
#include "requests/events/event_captext.h"
#include "requests/events/event_linkage.h"
#include "vopkit/vykalarm.h"
#include "vopkit/vykerror.h"

namespace {

using namespace cgixml;

constexpr char kAlarmInPath[] = "//zuvapi//event//alarmin//1";
constexpr char kAlarmOutPath[] = "//zuvapi//event//alarmout//1";
constexpr char kExceptPath[] = "//zuvapi//event//exception";

// ---------------------------------------------------------------------------------------------
// Alarm input

// alarmininfo: read whole on a get (copyto only sent), sent whole on a set.
constexpr XmlField kAlarmInFields[] = {
    Bool("enabled", XML_AT(TAlarmInInfo, enabled)),
    U32("alarmnum", XML_AT(TAlarmInInfo, alarmnum)),
    Text("copyto", XML_AT(TAlarmInInfo, copyto)).WriteOnly(),
    Text("alarmname", XML_AT(TAlarmInInfo, alarmname)),
    Text("alarmtype", XML_AT(TAlarmInInfo, alarmtype)),
    Group(nullptr, offsetof(TAlarmInInfo, linkMode), events::kLinkAlarmIn),
};
constexpr XmlRecord kAlarmInRecord{nullptr, false, sizeof(TAlarmInInfo), kAlarmInFields};
static_assert(XmlRecordFits(kAlarmInRecord));

constexpr events::TCapElement kAlarmInCaps[] = {
    {nullptr, "alarmnum"}, {nullptr, "alarmtype"}, {"otherlinkmode", "a1list"}};

// A get's arguments beside the handle.
template <typename TInfo>
struct TLinkedGet {
    const char* key;  // the alarm number or exception type text
    TInfo* info;
    char* capText;
    int* capLen;
};
using TAlarmInGet = TLinkedGet<TAlarmInInfo>;
using TExceptGet = TLinkedGet<TExceptInfo>;

template <typename TInfo>
bool Build_LinkedGet(XmlDocument& doc, XmlNode* feature, const void* record, const char* name) {
    const auto* call = static_cast<const TLinkedGet<TInfo>*>(record);
    return call->key != nullptr && call->info != nullptr &&
           AddNode_Text(call->key, doc, feature, name) != nullptr;
}

bool Build_GetAlarmIn(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    return Build_LinkedGet<TAlarmInInfo>(doc, feature, record, "alarmnum");
}

void Analvze_AlarmIn(const XmlNode* root, void* record) {
    const auto* call = static_cast<TAlarmInGet*>(record);
    std::memset(call->info, 0, sizeof(TAlarmInInfo));
    ReadFields(root, kAlarmInRecord, call->info);
    events::CapabilityText(root, kAlarmInCaps, call->capText, call->capLen);
}

constexpr TFrameRow kGetAlarmIn = PostedGetRow("Get Alarm In", kAlarmInPath, 2, "alarminparam",
                                               "alarmininfo", Build_GetAlarmIn, Analvze_AlarmIn);

constexpr TFrameRow kSetAlarmIn =
    LengthSetRow("Set Alarm In", kAlarmInPath, 2, "alarmininfo", &kAlarmInRecord);

// ---------------------------------------------------------------------------------------------
// Alarm output

constexpr XmlField kAlarmOutFields[] = {
    Text("type", XML_AT(TAlarmOutInfo, type)),
    Text("delay", XML_AT(TAlarmOutInfo, delay)),
};
constexpr XmlRecord kAlarmOutRecord{nullptr, false, sizeof(TAlarmOutInfo), kAlarmOutFields};
static_assert(XmlRecordFits(kAlarmOutRecord));

// The get always asks for every output.
constexpr XmlField kAllOutputsFields[] = {Const("type", "all")};
constexpr XmlRecord kAllOutputsRecord{nullptr, false, 0, kAllOutputsFields};

struct TAlarmOutGet {
    TAlarmOutInfo* info;
    size_t size;  // bytes of the caller's record, at most sizeof(TAlarmOutInfo)
};

// The smallest record a get fills: type and one character of delay.
constexpr size_t kAlarmOutMin = offsetof(TAlarmOutInfo, delay) + 2;

bool Build_GetAlarmOut(XmlDocument&, XmlNode*, const void* record, TTempStrPool&) {
    const auto* call = static_cast<const TAlarmOutGet*>(record);
    return call->info != nullptr && call->size >= kAlarmOutMin;
}

void Analvze_AlarmOut(const XmlNode* root, void* record) {
    const auto* call = static_cast<TAlarmOutGet*>(record);
    auto* bytes = reinterpret_cast<char*>(call->info);
    std::memset(bytes, 0, call->size);
    Analvze_XmlStr(root, "type", bytes + offsetof(TAlarmOutInfo, type), sizeof(call->info->type));
    Analvze_XmlStr(root, "delay", bytes + offsetof(TAlarmOutInfo, delay),
                   call->size - offsetof(TAlarmOutInfo, delay));
}

// The table sends type "all"; the hook checks the caller's record.
constexpr TFrameRow kGetAlarmOut = [] {
    TFrameRow row = PostedGetRow("Get Alarm Out", kAlarmOutPath, 3, "alarmoutparam", "alarmoutinfo",
                                 Build_GetAlarmOut, Analvze_AlarmOut);
    row.request = &kAllOutputsRecord;
    return row;
}();

constexpr TFrameRow kSetAlarmOut =
    LengthSetRow("Set Alarm Out", kAlarmOutPath, 3, "alarmoutinfo", &kAlarmOutRecord);

// ---------------------------------------------------------------------------------------------
// Exceptions

struct TTextOut {
    char* text;
    size_t size;
};

// The device's list as it writes it, cut only to the caller's buffer.
void Analvze_ExceptType(const XmlNode* root, void* record) {
    const auto* out = static_cast<TTextOut*>(record);
    std::memset(out->text, 0, out->size);
    if (const XmlNode* type = FindChild(root, "type")) {
        CopyField(out->text, out->size, {type->value(), type->value_size()});
    }
}

constexpr TFrameRow kGetExceptType =
    CallGetRow("Get Except Type", "//zuvapi//event//exception//type", 3, "exceptiontypeinfo",
               Analvze_ExceptType);

// exceptioninfo: enabled and the linkage both ways; type only sent (a get keeps the caller's).
constexpr XmlField kExceptFields[] = {
    Bool("enabled", XML_AT(TExceptInfo, enabled)),
    Text("type", XML_AT(TExceptInfo, type)).WriteOnly(),
    Group(nullptr, offsetof(TExceptInfo, linkMode), events::kLinkExcept),
};
constexpr XmlRecord kExceptRecord{nullptr, false, sizeof(TExceptInfo), kExceptFields};
static_assert(XmlRecordFits(kExceptRecord));

constexpr events::TCapElement kExceptCaps[] = {{"otherlinkmode", "a1list"}};

bool Build_GetExcept(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    return Build_LinkedGet<TExceptInfo>(doc, feature, record, "type");
}

void Analvze_Except(const XmlNode* root, void* record) {
    const auto* call = static_cast<TExceptGet*>(record);
    std::memset(call->info, 0, sizeof(TExceptInfo));
    ReadFields(root, kExceptRecord, call->info);
    CopyField(call->info->type, sizeof(call->info->type), call->key);
    events::CapabilityText(root, kExceptCaps, call->capText, call->capLen);
}

constexpr TFrameRow kGetExcept = PostedGetRow("Get Except", kExceptPath, 1, "exceptionparam",
                                              "exceptioninfo", Build_GetExcept, Analvze_Except);

constexpr TFrameRow kSetExcept =
    LengthSetRow("Set Except", kExceptPath, 1, "exceptioninfo", &kExceptRecord);

// A value no result of the frame writes.
constexpr int kUnwritten = -1;

}  // namespace

extern "C" {

int VYK_GetAlarmIn(int* handle, const char* alarmnum, TAlarmInInfo* info, int /*size*/,
                   char* capText, int* capLen, int* error) {
    TAlarmInGet call{alarmnum, info, capText, capLen};
    return RunFrameExport(kGetAlarmIn, handle, static_cast<void*>(&call), error);
}

int VYK_SetAlarmIn(int* handle, const TAlarmInInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetAlarmIn, handle, info, error);
}

int VYK_GetAlarmOut(int* handle, TAlarmOutInfo* info, int size, int* error) {
    TAlarmOutGet call{info,
                      std::min(static_cast<size_t>(std::max(size, 0)), sizeof(TAlarmOutInfo))};
    return RunFrameExport(kGetAlarmOut, handle, static_cast<void*>(&call), error);
}

int VYK_SetAlarmOut(int* handle, const TAlarmOutInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetAlarmOut, handle, info, error);
}

int VYK_GetExceptType(int* handle, char* text, int size, int* error) {
    TTextOut out{text, static_cast<size_t>(std::max(size, 0))};
    // Without a buffer to write to the request is not built.
    void* record = text != nullptr && size > 0 ? &out : nullptr;
    return RunFrameExport(kGetExceptType, handle, record, error);
}

int VYK_GetExcept(int* handle, const char* type, TExceptInfo* info, int /*size*/, char* capText,
                  int* capLen, int* error) {
    TExceptGet call{type, info, capText, capLen};
    return RunFrameExport(kGetExcept, handle, static_cast<void*>(&call), error);
}

int VYK_SetExcept(int* handle, const TExceptInfo* info, int /*reserved*/, int* error) {
    int local = kUnwritten;
    const int result = RunFrameExport(kSetExcept, handle, info, &local);
    if (local != kUnwritten && error != nullptr) {
        // This export reports a failed exchange as 10, not 9.
        *error = local == VYK_ERR_SEND ? VYK_ERR_SEND_EXCEPT : local;
    }
    return result;
}

}  // extern "C"
