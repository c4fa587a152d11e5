// The XML of a camera's storage.
#include "requests/management/storage_records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/cgixml_groups.h"
#include "core/memslot.h"
#include "core/xmlrecord.h"
#include "requests/events/event_captext.h"

namespace {

using namespace cgixml;

// Bytes of the shortest "disk" group the printer writes (all numbers one digit, all texts
// empty): a list of more items than the slot holds of these never fits the request.
constexpr size_t kShortestDiskBytes = 128;

constexpr XmlField kFormatStateFields[] = {
    Bool("isformating", XML_AT(TFormatStateInfo, isformating)),
    U16("progress", XML_AT(TFormatStateInfo, progress)),
};
constexpr XmlRecord kFormatStateRecord{nullptr, false, sizeof(TFormatStateInfo),
                                       kFormatStateFields};
static_assert(XmlRecordFits(kFormatStateRecord));

// The public buffer sizes are tied at compile time to what CapTextRoom gives for one element and
// for four. The four are the three of kDiskCaps and the one of kFullModeCaps, so a longer list
// below needs its number changed here too.
static_assert(events::CapTextRoom(1) == VYK_STORAGE_STATE_CAP_BYTES);
static_assert(events::CapTextRoom(4) == VYK_STORAGE_MGR_CAP_BYTES);

constexpr events::TCapElement kStateCaps[] = {{nullptr, "state"}};
constexpr events::TCapElement kDiskCaps[] = {
    {nullptr, "type"}, {nullptr, "attribute"}, {nullptr, "state"}};
constexpr events::TCapElement kFullModeCaps[] = {{nullptr, "fullmode"}};

// Counts in bytes from the start of the record: index 2 lies two sizeof(TDiskInfo) past disks. The
// index is not checked; callers keep it below the capacity or the count.
uint8_t* DiskAt(TStorageMgrInfo* info, size_t index) {
    return reinterpret_cast<uint8_t*>(info) + offsetof(TStorageMgrInfo, disks) +
           index * sizeof(TDiskInfo);
}

const uint8_t* DiskAt(const TStorageMgrInfo* info, size_t index) {
    return reinterpret_cast<const uint8_t*>(info) + offsetof(TStorageMgrInfo, disks) +
           index * sizeof(TDiskInfo);
}

}  // namespace

void Analvze_StorageState(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TStorageStateCall*>(record);
    // Cleared before the root is tested, so a reply without the block leaves an empty text and not
    // what the buffer held before.
    std::memset(call.state, 0, call.stateBytes);
    if (root == nullptr) {
        return;
    }
    Analvze_XmlStr(root, "state", call.state, call.stateBytes);
    events::CapabilityText(root, kStateCaps, call.caps, nullptr);
}

void Analvze_StorageMgr(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TStorageMgrCall*>(record);
    if (root == nullptr) {
        return;
    }
    TStorageMgrInfo* info = call.info;
    Analvze_XmlStr(root, "fullmode", info->fullmode);
    const XmlNode* disks = FindChild(root, "disks");
    if (disks == nullptr) {
        return;
    }
    // The division rounds down, so room for two and a half items counts as two.
    const size_t capacity = StorageMgrCapacity(call.bytes);
    const XmlAttr* first = disks->first_attribute();
    // Only the first attribute is looked at, and "size" may stand anywhere in its name, so
    // "listsize" matches as well.
    if (first != nullptr && std::string_view(first->name(), first->name_size()).find("size") !=
                                std::string_view::npos) {
        // The capacity is capped at UINT32_MAX before the cast so that narrowing cannot cut it to
        // a small number. A reply naming 8 disks for a record with room for 2 stores 2.
        const uint32_t count =
            std::min<uint32_t>(DecimalValue(std::string_view(first->value(), first->value_size())),
                               static_cast<uint32_t>(std::min<size_t>(capacity, UINT32_MAX)));
        std::memcpy(&info->diskcount, &count, sizeof(count));
    }
    // Read back from the record, since without a size attribute the value is the one that stood
    // there before. That value has passed no clamp, hence the second one below.
    uint32_t count = 0;
    std::memcpy(&count, &info->diskcount, sizeof(count));
    const size_t wanted = std::min<size_t>(count, capacity);

    // The start tags of the last disk read, then that of fullmode.
    char caps[VYK_STORAGE_MGR_CAP_BYTES] = {};
    int diskLength = 0;
    size_t read = 0;
    for (const XmlNode* disk = FindChild(disks, "disk"); disk != nullptr && read < wanted;
         disk = disk->next_sibling("disk"), ++read) {
        ReadFields(disk, kDiskRecord, DiskAt(info, read));
        // Each disk writes from the start of caps again, so after the loop the text and diskLength
        // belong to the last disk read.
        events::CapabilityText(disk, kDiskCaps, caps, &diskLength);
    }
    int modeLength = 0;
    // Starts on the disk text's terminator and so joins the two texts; with no disk read,
    // diskLength is 0 and fullmode stands alone.
    events::CapabilityText(root, kFullModeCaps, caps + diskLength, &modeLength);
    const size_t length = static_cast<size_t>(diskLength + modeLength);
    if (call.caps != nullptr) {
        // The extra byte carries the terminator, which the reported length leaves out.
        std::memcpy(call.caps, caps, length + 1);
    }
    if (call.capsLength != nullptr) {
        *call.capsLength = static_cast<int>(length);
    }
}

bool Build_SetStorageMgr(XmlDocument& doc, XmlNode* feature, const void* record,
                         TTempStrPool& /*pool*/) {
    const auto* info = static_cast<const TStorageMgrInfo*>(record);
    uint32_t count = 0;
    std::memcpy(&count, &info->diskcount, sizeof(count));
    // Tested before the loop, so an absurd count never leads it past the record. With a slot of
    // 4096 bytes, 32 items would pass and 33 fail. The bound is coarse: longer texts can still
    // make a passing list too big.
    if (count > CMemeryManager::SlotSize(CMemeryManager::kMiddleClass) / kShortestDiskBytes) {
        return false;
    }
    XmlNode* disks = AddNode_Text({}, doc, feature, "disks");
    if (disks == nullptr) {
        return false;
    }
    // DecimalText is a temporary that dies at the end of this statement, so the attribute gets a
    // copy kept with the document.
    AddAttr_Text(doc, disks, "size",
                 CopyToDoc(doc, DecimalText(static_cast<int32_t>(count)).view()));
    for (uint32_t i = 0; i < count; ++i) {
        AddNode_Disk(doc, disks, reinterpret_cast<const TDiskInfo*>(DiskAt(info, i)));
    }
    return true;
}

void Analvze_FomatProgress(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TFormatProgressCall*>(record);
    // Has to come before the reading, which it would otherwise wipe out.
    std::memset(call.info, 0, call.bytes);
    ReadFields(root, kFormatStateRecord, call.info);
}
