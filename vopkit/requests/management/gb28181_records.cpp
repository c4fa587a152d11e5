// The XML of the GB28181 settings.
#include "requests/management/gb28181_records.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/cgixml_groups.h"
#include "core/xmlrecord.h"

namespace {

using namespace cgixml;
using T = TGB28181Info;

// The body of a set, in three runs around the two channel lists.
constexpr XmlField kHeadFields[] = {
    Bool("enable", XML_AT(T, enable)), U16("localport", XML_AT(T, localport)),
    Text("netid", XML_AT(T, netid)),   Text("devname", XML_AT(T, devname)),
    Text("platid", XML_AT(T, platid)), Ipv4("plataddrv4", XML_AT(T, plataddrv4)),
    Const("plataddrv6", ""),           U16("platport", XML_AT(T, platport)),
};
// All three runs of a set use offsets into the whole TGB28181Info, hence sizeof(T) in each, so one
// record pointer serves them all.
constexpr XmlRecord kHeadRecord{nullptr, false, sizeof(T), kHeadFields};
static_assert(XmlRecordFits(kHeadRecord));

constexpr XmlField kUserFields[] = {
    Text("username", XML_AT(T, username)),
    Text("userpassword", XML_AT(T, userpassword)),
};
constexpr XmlRecord kUserRecord{nullptr, false, sizeof(T), kUserFields};
static_assert(XmlRecordFits(kUserRecord));

// A field added here is read back only once kReplyFields names it too; expand is the exception,
// filled by its own call in Analvze_GB28181.
constexpr XmlField kTailFields[] = {
    U32("relettime", XML_AT(T, relettime)),  U32("heartbeat", XML_AT(T, heartbeat)),
    CData("owner", XML_AT(T, owner)),        Text("civilcode", XML_AT(T, civilcode)),
    Text("policergn", XML_AT(T, policergn)), CData("setupaddress", XML_AT(T, setupaddress)),
    Text("expand", XML_AT(T, expand)),
};
constexpr XmlRecord kTailRecord{nullptr, false, sizeof(T), kTailFields};
static_assert(XmlRecordFits(kTailRecord));

// What a reply is read for (expand and the lists aside).
constexpr XmlField kReplyFields[] = {
    Bool("enable", XML_AT(T, enable)),       U32("relettime", XML_AT(T, relettime)),
    U32("heartbeat", XML_AT(T, heartbeat)),  Ipv4("plataddrv4", XML_AT(T, plataddrv4)),
    U16("localport", XML_AT(T, localport)),  U16("platport", XML_AT(T, platport)),
    Text("netid", XML_AT(T, netid)),         Text("devname", XML_AT(T, devname)),
    Text("platid", XML_AT(T, platid)),       Text("plataddrv6", XML_AT(T, plataddrv6)),
    Text("username", XML_AT(T, username)),   Text("userpassword", XML_AT(T, userpassword)),
    Text("civilcode", XML_AT(T, civilcode)), Text("policergn", XML_AT(T, policergn)),
    CData("owner", XML_AT(T, owner)),        CData("setupaddress", XML_AT(T, setupaddress)),
};
constexpr XmlRecord kReplyRecord{nullptr, false, sizeof(T), kReplyFields};
static_assert(XmlRecordFits(kReplyRecord));

// Appends a list element with size = count and one item per record. An empty list carries the
// text `empty` (the printer drops it once items follow).
template <typename Item>
void WriteChannels(XmlDocument& doc, XmlNode* feature, const char* name, std::string_view empty,
                   const XmlRecord& record, const Item* items, int count) {
    XmlNode* list = AddNode_Text(empty, doc, feature, name);
    AddAttr_Int(doc, list, "size", count);
    for (int i = 0; i < count; ++i) {
        WriteRecord(doc, list, record, &items[i]);
    }
}

// The device's item count of a list: its first attribute, whatever its name, as a decimal
// number; 0 for a missing list or attribute and for a negative number; at most capacity.
uint32_t ChannelCount(const XmlNode* list, uint32_t capacity) {
    const XmlAttr* a = list != nullptr ? list->first_attribute() : nullptr;
    if (a == nullptr) {
        return 0;
    }
    const std::string_view text(a->value(), std::min<size_t>(a->value_size(), kStrLimit));
    const size_t digit = text.find_first_not_of(" \t\r\n\v\f");
    // The npos test has to come first, since a text of blanks alone has no character to index. A
    // text such as " -5" ends here as 0.
    if (digit != std::string_view::npos && text[digit] == '-') {
        return 0;
    }
    // The clamp keeps the later clear and fill inside the caller's array: with a capacity of 4, a
    // text of "9" gives 4.
    return std::min(DecimalValue(text), capacity);
}

// Stores the list's count, clears that many items and fills them from its "chn" children.
template <typename Item>
void ReadChannels(const XmlNode* root, const char* name, const XmlRecord& record, Item* items,
                  int* count) {
    const XmlNode* list = FindChild(root, name);
    // The count comes from the list's attribute, not from its children. A stated 3 with two "chn"
    // children gives a count of 3 and a zeroed third item; a stated 1 with two children reads just
    // the first.
    const uint32_t n = ChannelCount(list, VYK_GB28181_MAX_CHANNELS);
    *count = static_cast<int>(n);
    // Items past the count keep whatever the caller had in them.
    std::memset(items, 0, n * sizeof(Item));
    uint32_t filled = 0;
    for (const XmlNode* chn = FindChild(list, "chn"); chn != nullptr && filled < n;
         chn = chn->next_sibling("chn")) {
        ReadFields(chn, record, &items[filled++]);
    }
}

constexpr std::string_view kPathHead = "//zuvapi//network//1//gb28181//";

}  // namespace

// Reads the tail through the record's first member without knowing which of the two structs it
// has, so tail must stay first in both. Every check precedes the first write, so a refusal leaves
// out untouched. An empty tail passes and gives the head alone.
bool Path_GB28181(const void* record, char* out, size_t outSize) {
    // Both records start with the tail.
    const char* tail = record != nullptr ? *static_cast<const char* const*>(record) : nullptr;
    if (tail == nullptr) {
        return false;
    }
    // Measuring one character past the limit is enough to tell a tail that is too long, without
    // scanning the rest of it.
    const std::string_view text(tail, ::strnlen(tail, VYK_GB28181_MAX_TAIL + 1));
    // The >= keeps a byte for the terminating zero: the head has 31 characters, so a tail of 4
    // needs an outSize of at least 36.
    if (text.size() > VYK_GB28181_MAX_TAIL || kPathHead.size() + text.size() >= outSize) {
        return false;
    }
    for (const char c : text) {
        // Where char is signed, bytes above 0x7F would be negative and fail the blank test below;
        // the cast lets them through.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F) {
            return false;
        }
    }
    const size_t n = kPathHead.copy(out, kPathHead.size());
    // copy adds no terminator but returns the characters copied, so the sum is the index just past
    // the tail.
    out[n + text.copy(out + n, text.size())] = '\0';
    return true;
}

bool Build_SetGB28181(XmlDocument& doc, XmlNode* feature, const void* record,
                      TTempStrPool& /*pool*/) {
    const auto* in = static_cast<const TGB28181SetIn*>(record);
    // All refusals come before the first node is added. A null array is fine with a count of 0, as
    // the item loop then never runs.
    if (in == nullptr || in->info == nullptr || in->encCount < 0 || in->alarmCount < 0 ||
        (in->encCount > 0 && in->encChns == nullptr) ||
        (in->alarmCount > 0 && in->alarmChns == nullptr)) {
        return false;
    }
    // These five calls fix the order of the elements in the body.
    WriteFields(doc, feature, kHeadRecord, in->info);
    WriteChannels(doc, feature, "encchns", {}, kEncChnRecord, in->encChns, in->encCount);
    WriteFields(doc, feature, kUserRecord, in->info);
    WriteChannels(doc, feature, "alarmchns", "information", kAlarmChnRecord, in->alarmChns,
                  in->alarmCount);
    WriteFields(doc, feature, kTailRecord, in->info);
    return true;
}

void Analvze_GB28181(const XmlNode* root, void* record) {
    const auto* out = static_cast<const TGB28181GetOut*>(record);
    // Cleared before the root test, so a reply without the element leaves a zeroed record, while
    // the arrays, counts and capability text stay as the caller passed them.
    std::memset(out->info, 0, sizeof(TGB28181Info));
    if (root == nullptr) {
        return;
    }
    ReadFields(root, kReplyRecord, out->info);
    // The expand element feeds two outputs: the record's own field here and the capability text in
    // the next call.
    Analvze_XmlExpand(root, out->info->expand);
    Analvze_XmlAttrs(root, "expand", out->capability, VYK_GB28181_CAPABILITY_BYTES);
    ReadChannels(root, "encchns", kEncChnRecord, out->encChns, out->encCount);
    ReadChannels(root, "alarmchns", kAlarmChnRecord, out->alarmChns, out->alarmCount);
}
