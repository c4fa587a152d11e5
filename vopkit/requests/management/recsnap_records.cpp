// The XML of a camera's record schedule and snapshot settings.
#include "requests/management/recsnap_records.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "core/memslot.h"
#include "requests/events/event_captext.h"

using namespace cgixml;

namespace {

// esps is left out because its room depends on the caller's record length, which a fixed table
// cannot express; the hooks below handle it.
constexpr XmlField kRecScheduleFields[] = {
    Bool("enabled", XML_AT(TRecScheduleInfo, enabled)),
    Text("preparetime", XML_AT(TRecScheduleInfo, preparetime)),
    Text("delaytime", XML_AT(TRecScheduleInfo, delaytime)),
    Text("rectype", XML_AT(TRecScheduleInfo, rectype)),
};

constexpr XmlField kSnapPicCfgFields[] = {
    Text("type", XML_AT(TSnapPicCfgInfo, type)),
    Text("resolution", XML_AT(TSnapPicCfgInfo, resolution)),
    Text("quality", XML_AT(TSnapPicCfgInfo, quality)),
};

constexpr events::TCapElement kRecScheduleCaps[] = {
    {nullptr, "preparetime"}, {nullptr, "delaytime"}, {nullptr, "rectype"}, {nullptr, "esps"}};
constexpr events::TCapElement kSnapPicCfgCaps[] = {
    {nullptr, "type"}, {nullptr, "resolution"}, {nullptr, "quality"}};
// The capability buffer comes without a size, so callers rely on the public constant. Adding an
// element above without raising that constant stops the build.
static_assert(events::CapTextRoom(std::size(kRecScheduleCaps)) == VYK_REC_SCHEDULE_CAP_BYTES);
static_assert(events::CapTextRoom(std::size(kSnapPicCfgCaps)) == VYK_SNAP_PIC_CAP_BYTES);
static_assert(VYK_SNAP_QUALITY_BYTES == kStrLimit + 1, "quality holds the longest text read");

}  // namespace

// Stands outside the unnamed namespace, and the header's extern declaration gives it external
// linkage, which a constexpr object would otherwise lack.
constexpr XmlRecord kRecScheduleRecord{nullptr, false, sizeof(TRecScheduleInfo),
                                       kRecScheduleFields};
static_assert(XmlRecordFits(kRecScheduleRecord));
constexpr XmlRecord kSnapPicCfgRecord{nullptr, false, sizeof(TSnapPicCfgInfo), kSnapPicCfgFields};
static_assert(XmlRecordFits(kSnapPicCfgRecord));

void Analvze_RecSchedule(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TRecSnapCall*>(record);
    // Clearing comes before the root test, so a reply without the element leaves zeros, including
    // in the esps area.
    std::memset(call.info, 0, call.bytes);
    if (root == nullptr) {
        return;
    }
    auto* info = static_cast<TRecScheduleInfo*>(call.info);
    ReadFields(root, kRecScheduleRecord, info);
    // The subtraction cannot wrap, because RunCapsGet refuses shorter records. A record passed
    // with 64 bytes beyond the struct gives esps a limit of 64.
    Analvze_XmlStr(root, "esps", info->esps, call.bytes - sizeof(TRecScheduleInfo));
    events::CapabilityText(root, kRecScheduleCaps, call.caps, call.capsLength);
}

// With no root, neither the record nor the capability buffer is touched.
void Analvze_SnapPicCfg(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TRecSnapCall*>(record);
    if (root == nullptr) {
        return;
    }
    ReadFields(root, kSnapPicCfgRecord, call.info);
    events::CapabilityText(root, kSnapPicCfgCaps, call.caps, call.capsLength);
}

bool Build_SetRecSchedule(XmlDocument& doc, XmlNode* feature, const void* record,
                          TTempStrPool& /*pool*/) {
    const auto* info = static_cast<const TRecScheduleInfo*>(record);
    const size_t limit = CMemeryManager::SlotSize(CMemeryManager::kSmallClass);
    // The search stops at the limit, so an unterminated text is not read beyond it. Were the limit
    // 8, a text of 7 would pass and one of 8 be refused.
    const size_t length = ::strnlen(info->esps, limit);
    if (length == limit) {
        return false;
    }
    return AddNode_Text(CopyToDoc(doc, std::string_view(info->esps, length)), doc, feature,
                        "esps") != nullptr;
}
