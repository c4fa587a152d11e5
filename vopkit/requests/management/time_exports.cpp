// The time exports: each is a row of the per-call frame, with hooks for the time conversion and
// the forms of automatic time setting.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/frame.h"
#include "core/textpool.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/management/time_convert.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyktime.h"

namespace {

using namespace cgixml;

// Bytes at the start of the caller's record that the gets for automatic time and daylight saving
// have cleared. The system time get does without it, because its record is a local that starts out
// zeroed.
constexpr size_t kClearHead = 4;

constexpr char kNtp[] = "ntp";
constexpr char kInputProtocol[] = "inputprotocol";

// The child's text (at most the reader's limit); empty when missing.
std::string ChildText(const XmlNode* element, const char* name) {
    // One byte more than the text limit, for the terminator. The array is not initialised and is
    // read only after Analvze_XmlStr has reported success.
    char text[kStrLimit + 1];
    if (FindChild(element, name) == nullptr || !Analvze_XmlStr(element, name, text)) {
        return {};
    }
    return text;
}

// Copies a text into the document's pool so that it outlives the printing.
std::string_view Pooled(TTempStrPool& pool, std::string_view text) {
    // One byte more than the text, for the terminator; the view returned at the end does not count
    // it.
    char* copy = Alloc_TempStr(pool, static_cast<int>(text.size() + 1));
    if (copy == nullptr) {
        return {};
    }
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return {copy, text.size()};
}

// ---- date, time and zone

// The reply's record: the caller's, and whether the reply held it (for *length).
struct TSystemTimeReply {
    // Filled from two sides: the row's record reads the zone, ParseSystemTime the date and time.
    TSystemTimeInfo info;
    // Set only by ParseSystemTime, and only when the reply had its "systemtimeinfo" element.
    uint8_t found;
};

constexpr XmlField kZoneFields[] = {
    Text("timezone", XML_AT(TSystemTimeInfo, timezone)),
};
constexpr XmlRecord kZoneRecord{nullptr, false, sizeof(TSystemTimeInfo), kZoneFields};
static_assert(XmlRecordFits(kZoneRecord));

// The group has no element name, so the zone is looked for directly under the reply's element,
// while its offset is moved to where info lies in the larger record.
constexpr XmlField kSystemTimeReplyFields[] = {
    Group(nullptr, offsetof(TSystemTimeReply, info), kZoneRecord),
};
constexpr XmlRecord kSystemTimeReplyRecord{nullptr, false, sizeof(TSystemTimeReply),
                                           kSystemTimeReplyFields};
static_assert(XmlRecordFits(kSystemTimeReplyRecord));

// Takes the figures as the reply gives them, with no shift by the zone; only the set direction
// converts.
void ParseSystemTime(const XmlNode* root, void* record) {
    if (root == nullptr) {
        return;
    }
    auto* reply = static_cast<TSystemTimeReply*>(record);
    // Set before the time is read, so it says that the element was there, not that its time was
    // readable.
    reply->found = 1;
    // Zeroed because the scanner leaves unmatched fields alone: "2024-03-01" gives 2024, 3, 1 and
    // three zeros, and a missing "time" gives six zeros.
    int32_t fields[6] = {};
    ScanTimeText(ChildText(root, "time"), fields);
    // The six numbers are copied as one block starting at year, so the struct has to keep year,
    // month, day, hour, minute and second next to each other, in that order and as 32-bit values.
    const size_t at = offsetof(TSystemTimeInfo, year);
    std::memcpy(reinterpret_cast<char*>(&reply->info) + at, fields, sizeof(fields));
}

// The row's record supplies the zone and the hook the rest, so both are needed for a full answer.
constexpr TFrameRow kGetSystemTime = [] {
    TFrameRow row = GetRow("Get System Time", "//zuvapi//system//time//info", 3, "systemtimeinfo",
                           &kSystemTimeReplyRecord);
    row.parse = ParseSystemTime;
    return row;
}();

// The time goes out shifted back by the zone's offset; a time out of range is not sent.
bool BuildSystemTime(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool& pool) {
    // Copied out of the untyped record first, so that the fields can be read by name from an
    // aligned struct.
    TSystemTimeInfo local;
    std::memcpy(&local, record, sizeof(local));
    const std::optional<std::string> utc = DeviceUtcText(local);
    // Returns before a node is added, so a refused time leaves no half-built feature behind.
    if (!utc) {
        return false;
    }
    // The string dies when this function returns, but the document is printed later; hence the
    // copy in the pool.
    return AddNode_Text(Pooled(pool, *utc), doc, feature, "time") != nullptr;
}

// Both set exports send the same request and differ only in the trace name. The record contributes
// "timezone", the hook "time"; a change here affects both.
constexpr TFrameRow SetSystemTimeRow(const char* traceName) {
    TFrameRow row =
        SetRow(traceName, "/zuvapi/system/time/synchronise", 3, "timesyninfo", &kZoneRecord);
    row.build = BuildSystemTime;
    return row;
}
constexpr TFrameRow kSetSystemTime = SetSystemTimeRow("Set System Time");
constexpr TFrameRow kSetSysTimeSynChronise = SetSystemTimeRow("Set Sys Time SynChronise");

// ---- automatic time setting, plain form

constexpr XmlField kTimeAutoEnableFields[] = {
    Bool("enable", XML_AT(TTimeAutoInfo, enable)),
};
// Holds just the switch that both modes share. What depends on the mode is left to the two hooks
// below, which use kTimeAutoNtpRecord.
constexpr XmlRecord kTimeAutoEnableRecord{nullptr, false, sizeof(TTimeAutoInfo),
                                          kTimeAutoEnableFields};
static_assert(XmlRecordFits(kTimeAutoEnableRecord));

constexpr XmlField kTimeAutoNtpFields[] = {
    Text("url", XML_AT(TTimeAutoInfo, url)),
    U16("port", XML_AT(TTimeAutoInfo, port)),
    U16("timespeed", XML_AT(TTimeAutoInfo, timespeed)),
};
constexpr XmlRecord kTimeAutoNtpRecord{nullptr, false, sizeof(TTimeAutoInfo), kTimeAutoNtpFields};
static_assert(XmlRecordFits(kTimeAutoNtpRecord));

// The mode byte: 0 for exactly "ntp", else 1; the server and its pace only in NTP mode.
void ParseTimeAuto(const XmlNode* root, void* record) {
    if (root == nullptr) {
        return;
    }
    // A missing "timemode" gives an empty text and so mode 1. The comparison is exact, so "NTP" in
    // capitals also gives 1.
    const uint8_t mode = ChildText(root, "timemode") == kNtp ? 0 : 1;
    std::memcpy(static_cast<char*>(record) + offsetof(TTimeAutoInfo, timemode), &mode, 1);
    // In the other mode this hook leaves url, port and timespeed as they are in the record.
    if (mode == 0) {
        ReadFields(root, kTimeAutoNtpRecord, record);
    }
}

// Writes "timemode" first and the server fields after it, the counterpart of ParseTimeAuto.
bool BuildTimeAuto(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    uint8_t mode = 0;
    std::memcpy(&mode, static_cast<const char*>(record) + offsetof(TTimeAutoInfo, timemode), 1);
    // Only 1 selects the input protocol. Any other byte, 2 for example, is sent as "ntp", although
    // the reader stores nothing but 0 and 1.
    const bool ntp = mode != 1;
    if (AddNode_Text(ntp ? kNtp : kInputProtocol, doc, feature, "timemode") == nullptr) {
        return false;
    }
    if (ntp) {
        WriteFields(doc, feature, kTimeAutoNtpRecord, record);
    }
    return true;
}

// The record reads "enable" and the hook reads the mode with what hangs on it.
constexpr TFrameRow kGetTimeAuto = [] {
    TFrameRow row = GetRow("Get Time Auto", "//zuvapi//system//time//auto", 3, "systemtimeautoinfo",
                           &kTimeAutoEnableRecord);
    row.parse = ParseTimeAuto;
    row.clearBytes = kClearHead;
    return row;
}();

constexpr TFrameRow kSetTimeAuto = [] {
    TFrameRow row = SetRow("Set Time Auto", "/zuvapi/system/time/auto", 3, "systemtimeautoinfo",
                           &kTimeAutoEnableRecord);
    row.build = BuildTimeAuto;
    return row;
}();

// ---- automatic time setting, extended form

using TEx = TTimeAutoExInfo;

constexpr XmlField kAdaptItemFields[] = {
    Text("nr", XML_AT(TTimeAdaptItem, nr)),
    Bool("check", XML_AT(TTimeAdaptItem, check)),
};
constexpr XmlRecord kAdaptItemRecord{"index", false, sizeof(TTimeAdaptItem), kAdaptItemFields};
static_assert(XmlRecordFits(kAdaptItemRecord));

constexpr XmlField kAdaptListFields[] = {
    Items(0, VYK_ADAPT_ITEMS, sizeof(TTimeAdaptItem), kAdaptItemRecord),
};
// Its offsets count from the start of autoadapt, not of the whole record. The writer gets there
// through the group's offset, and ParseTimeAutoEx passes a pointer that is already moved.
constexpr XmlRecord kAdaptListRecord{nullptr, false, sizeof(TEx::autoadapt), kAdaptListFields};
static_assert(XmlRecordFits(kAdaptListRecord));

constexpr XmlField kExServerFields[] = {
    Text("url", XML_AT(TEx, url)),
    U16("port", XML_AT(TEx, port)),
    U16("timespeed", XML_AT(TEx, timespeed)),
};
// Shared by the older and newer forms through unnamed groups at offset 0, so "url", "port" and
// "timespeed" appear beside the other elements and a change here affects both forms.
constexpr XmlRecord kExServerRecord{nullptr, false, sizeof(TEx), kExServerFields};
static_assert(XmlRecordFits(kExServerRecord));

// The newer form: the platform switch and type; the adaption items only for the type "any".
constexpr XmlField kExNewerFields[] = {
    Bool("platenable", XML_AT(TEx, platenable)),
    Bool("ntpenable", XML_AT(TEx, ntpenable)),
    Text("platType", XML_AT(TEx, platType)),
    Group("autoadaptinfo", offsetof(TEx, autoadapt), kAdaptListRecord)
        .When(XML_AT(TEx, platType), "any"),
    U16("adaptlocktime", XML_AT(TEx, adaptlocktime)).When(XML_AT(TEx, platType), "any"),
    Group(nullptr, 0, kExServerRecord),
};
// Used for writing only. The conditions look at platType in the caller's record, so with a type
// other than "any" neither the adaption items nor the lock time is sent.
constexpr XmlRecord kExNewerRecord{nullptr, false, sizeof(TEx), kExNewerFields};
static_assert(XmlRecordFits(kExNewerRecord));

// Its reading: the adaption items are read by the parser hook, for the type "any" alone.
constexpr XmlField kExNewerReadFields[] = {
    Bool("platenable", XML_AT(TEx, platenable)),
    Bool("ntpenable", XML_AT(TEx, ntpenable)),
    Text("platType", XML_AT(TEx, platType)),
    Group(nullptr, 0, kExServerRecord),
};
constexpr XmlRecord kExNewerReadRecord{nullptr, false, sizeof(TEx), kExNewerReadFields};
static_assert(XmlRecordFits(kExNewerReadRecord));

// The older form after its mode: the NTP switch sent as "enable".
constexpr XmlField kExOlderFields[] = {
    Bool("enable", XML_AT(TEx, ntpenable)),
    Group(nullptr, 0, kExServerRecord),
};
// The struct has one NTP switch for both forms; only its element name differs, "enable" here and
// "ntpenable" in the newer form.
constexpr XmlRecord kExOlderRecord{nullptr, false, sizeof(TEx), kExOlderFields};
static_assert(XmlRecordFits(kExOlderRecord));

// Byte 1 holds the older form's mode (0 or 1) or starts the newer form's platform type.
uint8_t FormByte(const void* record) {
    uint8_t b = 0;
    std::memcpy(&b, static_cast<const char*>(record) + offsetof(TEx, platType), 1);
    return b;
}

bool BuildTimeAutoEx(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const uint8_t form = FormByte(record);
    // A platform type starts with a character code well above 1: "any" starts with 97 and selects
    // the newer form. An empty platform type reads as 0 and is therefore sent as the older form in
    // NTP mode.
    if (form > 1) {
        WriteFields(doc, feature, kExNewerRecord, record);
        return true;
    }
    if (AddNode_Text(form == 0 ? kNtp : kInputProtocol, doc, feature, "timemode") == nullptr) {
        return false;
    }
    // The server fields go out in both modes here, unlike in the plain form, which sends them for
    // NTP only.
    WriteFields(doc, feature, kExOlderRecord, record);
    return true;
}

// The reply's form is told by its "timemode": present in the older form only.
void ParseTimeAutoEx(const XmlNode* root, void* record) {
    if (root == nullptr) {
        return;
    }
    if (FindChild(root, "timemode") != nullptr) {
        const uint8_t mode = ChildText(root, "timemode") == kNtp ? 0 : 1;
        // Stored where FormByte looks for it, so a record that was read and is then sent back goes
        // out in the form the camera used.
        std::memcpy(static_cast<char*>(record) + offsetof(TEx, platType), &mode, 1);
        ReadFields(root, kExOlderRecord, record);
        return;
    }
    // Has to run before the test below, which looks at the platType this call has just read into
    // the record.
    ReadFields(root, kExNewerReadRecord, record);
    // The size bounds the text for a platform type that fills its field. The match is exact, as in
    // the writer's conditions, so both directions treat the same types as "any".
    if (cgixml::FieldText(static_cast<const char*>(record) + offsetof(TEx, platType),
                          sizeof(TEx::platType)) == "any") {
        // A missing list only skips the items; the lock time is still read.
        if (const XmlNode* list = FindChild(root, "autoadaptinfo")) {
            ReadFields(list, kAdaptListRecord,
                       static_cast<char*>(record) + offsetof(TEx, autoadapt));
        }
        Analvze_XmlU16(root, static_cast<char*>(record) + offsetof(TEx, adaptlocktime),
                       "adaptlocktime");
    }
}

// There is no record description, because which elements are read depends on the form, and
// ParseTimeAutoEx finds that out from the reply.
constexpr TFrameRow kGetTimeAutoEx = [] {
    TFrameRow row = GetRow("Get Time Auto Ex", "//zuvapi//system//time//auto", 3,
                           "systemtimeautoinfo", nullptr);
    row.slotClass = 2;
    row.parse = ParseTimeAutoEx;
    row.clearBytes = kClearHead;
    return row;
}();

// Also without a record description: BuildTimeAutoEx picks one of two by the byte at platType.
constexpr TFrameRow kSetTimeAutoEx = [] {
    TFrameRow row =
        SetRow("Set Time Auto Ex", "/zuvapi/system/time/auto", 3, "systemtimeautoinfo", nullptr);
    row.slotClass = 1;
    row.build = BuildTimeAutoEx;
    return row;
}();

// ---- daylight saving time

constexpr XmlField kDstPointFields[] = {
    U8("month", XML_AT(TDstPoint, month)),
    U8("weekindex", XML_AT(TDstPoint, weekindex)),
    U8("weekday", XML_AT(TDstPoint, weekday)),
    U8("hour", XML_AT(TDstPoint, hour)),
};
// Describes one change point; the start and the end both use it, each at its own offset within
// TDstInfo.
constexpr XmlRecord kDstPointRecord{nullptr, false, sizeof(TDstPoint), kDstPointFields};
static_assert(XmlRecordFits(kDstPointRecord));

constexpr XmlField kDstFields[] = {
    Bool("enabledaylighttime", XML_AT(TDstInfo, enabledaylighttime)),
    Group("daylighttimestart", offsetof(TDstInfo, start), kDstPointRecord),
    Group("daylighttimeend", offsetof(TDstInfo, end), kDstPointRecord),
    U8("daylighttimeoffset", XML_AT(TDstInfo, daylighttimeoffset)),
};
// Only the set uses this record. The get goes through ParseDst, because a field list has no way
// here to say that the reading ends at a missing element.
constexpr XmlRecord kDstRecord{nullptr, false, sizeof(TDstInfo), kDstFields};
static_assert(XmlRecordFits(kDstRecord));

// Read in order; a missing change element ends the reading.
void ParseDst(const XmlNode* root, void* record) {
    if (root == nullptr) {
        return;
    }
    auto* bytes = static_cast<unsigned char*>(record);
    Analvze_XmlBool(root, bytes + offsetof(TDstInfo, enabledaylighttime), "enabledaylighttime");
    // Start comes before end, and the order counts: without "daylighttimestart" the end is not
    // read even if the reply has it.
    for (const auto& [name, offset] : {std::pair{"daylighttimestart", offsetof(TDstInfo, start)},
                                       std::pair{"daylighttimeend", offsetof(TDstInfo, end)}}) {
        const XmlNode* point = FindChild(root, name);
        if (point == nullptr) {
            // Leaves the whole function, not just the loop, so the offset after it is not read
            // either. What was read up to here stays in the record.
            return;
        }
        ReadFields(point, kDstPointRecord, bytes + offset);
    }
    Analvze_XmlU8(root, bytes + offsetof(TDstInfo, daylighttimeoffset), "daylighttimeoffset");
}

// The record description is null, as the hook reads all the fields itself.
constexpr TFrameRow kGetDst = [] {
    TFrameRow row =
        GetRow("Get DST", "//zuvapi//system//time//summer", 3, "summertimeinfo", nullptr);
    row.parse = ParseDst;
    row.clearBytes = kClearHead;
    return row;
}();

constexpr TFrameRow kSetDst =
    OwnSetRow("Set DST", "//zuvapi//system//time/summer", 3, "summertimeinfo", &kDstRecord);

}  // namespace

extern "C" {

// The reply goes into a zeroed local first, so the caller's record is written only when the call
// has succeeded.
int VYK_GetSystemTime(int* handle, TSystemTimeInfo* info, int* length, int* error) {
    TSystemTimeReply reply{};
    // A null info is passed on as null, so that the frame judges the caller's pointer and not the
    // address of the local.
    const int result =
        RunFrameExport(kGetSystemTime, handle, info != nullptr ? &reply : nullptr, error);
    if (result == VYK_OK) {
        // Copied whole on success, even if the element was missing; the record then holds what the
        // zeroed local held, and *length is left alone.
        std::memcpy(info, &reply.info, sizeof(reply.info));
        if (reply.found != 0 && length != nullptr) {
            *length = static_cast<int>(sizeof(TSystemTimeInfo));
        }
    }
    return result;
}

int VYK_SetSystemTime(int* handle, const TSystemTimeInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetSystemTime, handle, info, error);
}

// Sends the same request as VYK_SetSystemTime, under its own trace name.
int VYK_SetSysTimeSynChronise(int* handle, const TSystemTimeInfo* info, int /*reserved*/,
                              int* error) {
    return RunFrameExport(kSetSysTimeSynChronise, handle, info, error);
}

int VYK_GetTimeAuto(int* handle, TTimeAutoInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetTimeAuto, handle, info, error);
}

int VYK_SetTimeAuto(int* handle, const TTimeAutoInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetTimeAuto, handle, info, error);
}

// The caller can tell the form of the answer from the first byte of platType: 0 or 1 is the older
// form's mode, a larger value starts a platform type.
int VYK_GetTimeAutoEx(int* handle, TTimeAutoExInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetTimeAutoEx, handle, info, error);
}

// The caller chooses the form through platType: a text there sends the newer form, a first byte of
// 0 or 1 the older one.
int VYK_SetTimeAutoEx(int* handle, const TTimeAutoExInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetTimeAutoEx, handle, info, error);
}

// After a success the later fields may still be unread, if the reply lacked one of the two change
// elements.
int VYK_GetDST(int* handle, TDstInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kGetDst, handle, info, error);
}

int VYK_SetDST(int* handle, const TDstInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetDst, handle, info, error);
}

}  // extern "C"
