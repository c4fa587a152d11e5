// The record search exports: the month view, the search preparation, the page fetch and the
// entry without a request. Each is a row of the frame; the call records carry the caller's
// outputs and the number a search export returns.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/media/prefixed_number.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrecsearch.h"

namespace {

using namespace cgixml;

// ---------------------------------------------------------------------------------------------
// Month view

struct TMonthCall {
    // year and month are the request's numbers, reached through the offsets in kMonthFields, so
    // the field types there must match these.
    uint32_t year;
    uint32_t month;
    // Filled by the parser without a null test; the builder has refused null by then.
    TRecMonthInfo* info;
    int32_t* infoLen;
};

constexpr XmlField kMonthFields[] = {
    U32("year", XML_AT(TMonthCall, year)),
    U32("month", XML_AT(TMonthCall, month)),
};
constexpr XmlRecord kMonthRecord{nullptr, false, sizeof(TMonthCall), kMonthFields};
static_assert(XmlRecordFits(kMonthRecord));

// Adds no nodes, since year and month come from kMonthRecord. Its result only decides whether the
// request goes out, which keeps Analvze_RecMonthInfo from clearing a null info.
bool Build_GetRecMonthInfo(XmlDocument&, XmlNode*, const void* record, TTempStrPool&) {
    return static_cast<const TMonthCall*>(record)->info != nullptr;
}

std::string_view TextOf(const XmlNode* node) {
    // The view points into the document's buffer and is valid only while the document lives. It
    // carries its own length, as the text need not end in a zero.
    return {node->value(), node->value_size()};
}

// One day per element from the first hadrec on, at most the month's 31.
void Analvze_RecMonthInfo(const XmlNode* root, void* record) {
    const auto* call = static_cast<const TMonthCall*>(record);
    std::memset(call->info, 0, sizeof(TRecMonthInfo));
    const XmlNode* day = FindChild(root, "hadrec");
    // A reply without days leaves the cleared month and does not write *infoLen.
    if (day == nullptr) {
        return;
    }
    // Index 0 is the first element, so the third one sets hadrec[2]. NextElement does not look for
    // a name, and the bound keeps a longer list from running past the array.
    for (size_t d = 0; d < VYK_REC_MONTH_DAYS && day != nullptr; ++d, day = NextElement(day)) {
        call->info->hadrec[d] = TrueText(TextOf(day).substr(0, kStrLimit)) ? 1 : 0;
    }
    if (call->infoLen != nullptr) {
        *call->infoLen = static_cast<int32_t>(sizeof(TRecMonthInfo));
    }
}

constexpr TFrameRow kGetRecMonthInfo = [] {
    TFrameRow row = SetRow("Get Rec Month Info", "//zuvapi//rec//1//getmonthview", 3,
                           "monthviewparam", &kMonthRecord);
    row.body = FrameBody::kBare;
    row.lookup = FrameLookup::kLoginFirst;
    row.replyRoot = "monthviewinfo";
    row.build = Build_GetRecMonthInfo;
    row.parse = Analvze_RecMonthInfo;
    return row;
}();

// ---------------------------------------------------------------------------------------------
// Search preparation

struct TPrepareCall {
    // May be null when the caller passed none; the builder checks it.
    const TRecQueryParam* query;
    uint32_t id;  // the search id the reply names
};

// The type text of the first switch that is exactly 1; null when none is.
const char* QueryType(const TRecQueryParam& query) {
    // The order decides when several switches are set: all = 1 with alarm = 1 gives "all". A
    // switch of 2 counts as not set.
    if (query.all == 1) {
        return "all";
    }
    if (query.alarm == 1) {
        return "alarm";
    }
    if (query.time == 1) {
        return "time";
    }
    if (query.manual == 1) {
        return "manual";
    }
    return nullptr;
}

bool Build_PreLoadRecordList(XmlDocument& doc, XmlNode* feature, const void* record,
                             TTempStrPool&) {
    const TRecQueryParam* query = static_cast<const TPrepareCall*>(record)->query;
    if (query == nullptr) {
        return false;
    }
    // A search without a type would not say what it looks for.
    const char* type = QueryType(*query);
    if (type == nullptr) {
        return false;
    }
    // The two times are copied into the document, while the type and the numbers below are
    // literals and need no copy.
    AddNode_Text(CopyToDoc(doc, FieldText(query->begintime)), doc, feature, "begintime");
    AddNode_Text(CopyToDoc(doc, FieldText(query->endtime)), doc, feature, "endtime");
    AddNode_Text(type, doc, feature, "rectype");
    AddNode_Text("0", doc, feature, "recstartnum");
    // The start number 0 and the length 40 are fixed here. The caller sets its own start and page
    // size in VYK_GetRecordNext.
    return AddNode_Text("40", doc, feature, "reqlenmax") != nullptr;
}

void Analvze_PreLoadRecordList(const XmlNode* root, void* record) {
    auto* call = static_cast<TPrepareCall*>(record);
    // Cleared first, so a reply without an id makes the export return 0.
    call->id = 0;
    if (const XmlNode* id = FindChild(root, "id")) {
        // The prefix picks the base: "0x1F" reads as 31, "017" as 15 and "25" as 25.
        call->id = mediarec::PrefixedValue(TextOf(id).substr(0, kStrLimit));
    }
}

constexpr TFrameRow kPreLoadRecordList = LoginFirst(PostedGetRow(
    "PreLoad Record List", "//zuvapi//rec/1//preparegetrecdata", 3, "preparerecdataparam",
    "preparerecdatainfo", Build_PreLoadRecordList, Analvze_PreLoadRecordList));

// ---------------------------------------------------------------------------------------------
// Page fetch

struct TPageCall {
    // The first three members are the request's numbers, described by kPageFields; the rest is
    // where the reply goes.
    uint32_t id;
    uint32_t start;
    // Sent to the camera and also used as the number of entries in list, so it must not exceed
    // what the caller allocated.
    uint32_t reqlenmax;
    uint8_t* isfinished;
    TRecDataInfo* list;
    uint32_t count;  // entries the reply announces, at most reqlenmax
};

constexpr XmlField kPageFields[] = {
    U32("id", XML_AT(TPageCall, id)),
    U32("start", XML_AT(TPageCall, start)),
    U32("reqlenmax", XML_AT(TPageCall, reqlenmax)),
};
constexpr XmlRecord kPageRecord{nullptr, false, sizeof(TPageCall), kPageFields};
static_assert(XmlRecordFits(kPageRecord));

// The numbers come from kPageRecord; this only checks what the parser relies on, a list that is
// not null and has room for at least one entry.
bool Build_GetRecordNext(XmlDocument&, XmlNode*, const void* record, TTempStrPool&) {
    const auto* call = static_cast<const TPageCall*>(record);
    return call->list != nullptr && call->reqlenmax >= 1;
}

struct TypeName {
    std::string_view text;
    uint32_t type;
};
// Every text not listed is an alarm kind.
constexpr std::array<TypeName, 3> kTypes = {{
    {"timer", VYK_REC_TYPE_TIMER},
    {"weekly", VYK_REC_TYPE_TIMER},
    {"manual", VYK_REC_TYPE_MANUAL},
}};

uint32_t RecordType(std::string_view text) {
    // The comparison is exact and case-sensitive: "weekly" gives the timer type, but "Manual"
    // matches nothing and becomes an alarm.
    for (const TypeName& t : kTypes) {
        if (t.text == text) {
            return t.type;
        }
    }
    return VYK_REC_TYPE_ALARM;
}

void ReadRecord(const XmlNode* item, TRecDataInfo& out) {
    Analvze_XmlU32(item, &out.sn, "sn");
    Analvze_XmlStr(item, "begintime", out.begintime);
    Analvze_XmlStr(item, "endtime", out.endtime);
    // A missing rectype leaves type at the 0 that Analvze_RecordNext wrote, which differs from an
    // unknown text, which sets the alarm type.
    if (const XmlNode* type = FindChild(item, "rectype")) {
        out.type = RecordType(TextOf(type).substr(0, kStrLimit));
    }
    if (const XmlNode* id = FindChild(item, "id")) {
        out.id = mediarec::PrefixedValue(TextOf(id).substr(0, kStrLimit));
    }
}

// The announced count (a negative one counts as none), cut to the caller's entries; that many
// entries filled from the first recdata on while elements follow.
void Analvze_RecordNext(const XmlNode* root, void* record) {
    auto* call = static_cast<TPageCall*>(record);
    // The whole array is cleared before root is tested, so entries from an earlier page never
    // remain. The size_t factor makes the product be computed in that width instead of 32 bits
    // where size_t is wider.
    std::memset(call->list, 0, size_t{call->reqlenmax} * sizeof(TRecDataInfo));
    call->count = 0;
    if (root == nullptr) {
        return;
    }
    const XmlNode* list = FindChild(root, "recdatalist");
    uint32_t n = 0;
    if (list != nullptr) {
        // The count is taken from the list's first attribute, whatever its name. With reqlenmax
        // 40, a count of "50" gives 40 and "-3" gives 0.
        if (const XmlAttr* first = list->first_attribute()) {
            const std::string_view text(first->value(), first->value_size());
            n = mediarec::CountValue(text.substr(0, kStrLimit), call->reqlenmax);
        }
    }
    if (call->isfinished != nullptr) {
        Analvze_XmlBool(root, call->isfinished, "isfinished");
    }
    const XmlNode* item = FindChild(list, "recdata");
    // n is at most reqlenmax, so the index stays inside the caller's array.
    for (uint32_t i = 0; i < n && item != nullptr; ++i, item = NextElement(item)) {
        ReadRecord(item, call->list[i]);
    }
    // This is the announced number, not the number read: if 5 are announced and 3 follow, the
    // count is 5 and the last two entries stay zero.
    call->count = n;
}

constexpr TFrameRow kGetRecordNext = [] {
    TFrameRow row = LoginFirst(PostedGetRow("Get Record Next", "//zuvapi//rec//1//getrecdata", 1,
                                            "recdataparam", "recdatainfo", Build_GetRecordNext,
                                            Analvze_RecordNext));
    // Supplies id, start and reqlenmax as nodes, because Build_GetRecordNext writes none.
    row.request = &kPageRecord;
    return row;
}();

// ---------------------------------------------------------------------------------------------
// The entry without a request: nothing can be built, so nothing is sent.

bool Build_GetRecordData(XmlDocument&, XmlNode*, const void*, TTempStrPool&) {
    return false;
}

constexpr TFrameRow kGetRecordData = [] {
    TFrameRow row = LoginFirst(AuthGetRow("Get Record Data", nullptr, 3, nullptr, nullptr));
    row.build = Build_GetRecordData;
    // The export passes a null record, so the row must not demand one; the builder's false is then
    // what ends the call.
    row.needsRecord = false;
    return row;
}();

}  // namespace

extern "C" {

int VYK_GetRecMonthInfo(int* handle, int year, int month, TRecMonthInfo* info, int32_t* infoLen,
                        int32_t* error) {
    // Only the low 16 bits of month are kept, so 65537 is sent as 1. year is converted whole, and
    // a negative one becomes a large unsigned number.
    TMonthCall call{static_cast<uint32_t>(year), static_cast<uint32_t>(month) & 0xFFFFu, info,
                    infoLen};
    return RunFrameExport(kGetRecMonthInfo, handle, &call, error);
}

int VYK_PreLoadRecordList(int* handle, const TRecQueryParam* query, int /*reserved*/,
                          int32_t* error) {
    TPrepareCall call{query, 0};
    const int result = RunFrameExport(kPreLoadRecordList, handle, &call, error);
    // On success the search id takes the place of VYK_OK; the caller passes it to
    // VYK_GetRecordNext. Any other result is returned as it is.
    return result == VYK_OK ? static_cast<int>(call.id) : result;
}

int VYK_GetRecordNext(int* handle, uint32_t id, uint32_t start, uint8_t* isfinished,
                      TRecDataInfo* list, int reqlenmax, int32_t* error) {
    TPageCall call{id, start, static_cast<uint32_t>(reqlenmax), isfinished, list, 0};
    // A negative size would turn into a huge unsigned one, -1 becoming 4294967295. Setting 0 makes
    // the builder refuse the request, so the list is never cleared with such a size.
    if (reqlenmax < 1) {
        call.reqlenmax = 0;
    }
    const int result = RunFrameExport(kGetRecordNext, handle, &call, error);
    // On success the entry count replaces VYK_OK, so an empty page returns 0.
    return result == VYK_OK ? static_cast<int>(call.count) : result;
}

int VYK_GetRecordData(int* handle, void* /*reserved1*/, void* /*reserved2*/, void* /*reserved3*/,
                      void* /*reserved4*/, int32_t* error) {
    return RunFrameExport(kGetRecordData, handle, static_cast<void*>(nullptr), error);
}

}  // extern "C"
