// The UPnP exports: the switch, name and mapping mode in the caller's record, the port mappings
// in a separate caller array. Both are rows of the per-call frame whose record is the call's
// pair of record and array; hooks read and write the array.
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/cgixml_groups.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/network_rows.h"
#include "vopkit/vyknetservice.h"

namespace {

using namespace cgixml;

// The mode's element carries a blank after its name in requests, as the camera's form has it;
// the reader looks it up without the blank.
constexpr XmlField kUpnpFields[] = {
    Bool("enabled", XML_AT(TUpnpInfo, enabled)),
    Text("name", XML_AT(TUpnpInfo, name)),
    Text("portmapmode ", XML_AT(TUpnpInfo, portmapmode)),
};
constexpr XmlRecord kUpnpRecord{nullptr, false, sizeof(TUpnpInfo), kUpnpFields};
static_assert(XmlRecordFits(kUpnpRecord));

constexpr size_t kItemBytes = sizeof(TUpnpPortMap);

// What a get fills: the record and the array with its room in items.
struct TUpnpGet {
    TUpnpInfo* info;
    TUpnpPortMap* items;
    size_t room;
};

// What a set sends: the record, the mappings and where their byte count goes.
struct TUpnpSet {
    const TUpnpInfo* info;
    const TUpnpPortMap* items;
    int count;
    int* bytesOut;
};

// Clears the record and the array's room, then fills them from upnpinfo: the mappings in the
// order of portmaplist, as many as the room holds (a frame's parse hook; the record is a
// TUpnpGet).
void Analvze_UPnP(const XmlNode* root, void* record) {
    const auto* call = static_cast<const TUpnpGet*>(record);
    std::memset(call->info, 0, sizeof(TUpnpInfo));
    if (call->room > 0) {
        std::memset(call->items, 0, call->room * kItemBytes);
    }
    ReadFields(root, kUpnpRecord, call->info);
    const XmlNode* list = FindChild(root, "portmaplist");
    size_t filled = 0;
    for (const XmlNode* item = FindChild(list, "portmap"); item != nullptr && filled < call->room;
         item = item->next_sibling("portmap")) {
        ReadFields(item, kPortMapRecord, &call->items[filled]);
        ++filled;
    }
}

// Writes the record's fields and portmaplist (the value "information" while it has no mapping)
// with one portmap per item, and stores the mappings' byte count (a frame's build hook; the
// record is a TUpnpSet).
bool Build_SetUPnP(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool& /*pool*/) {
    const auto* call = static_cast<const TUpnpSet*>(record);
    if (call->count > 0 && call->items == nullptr) {
        return false;
    }
    WriteFields(doc, feature, kUpnpRecord, call->info);
    XmlNode* list = AddNode_Text("information", doc, feature, "portmaplist");
    if (list == nullptr) {
        return false;
    }
    const int count = std::max(call->count, 0);
    for (int i = 0; i < count; ++i) {
        if (AddNode_PortMap(doc, list, &call->items[i]) == nullptr) {
            return false;
        }
    }
    if (call->bytesOut != nullptr) {
        // A count whose bytes an int cannot hold never fits a request; kept within INT_MAX.
        *call->bytesOut = count > INT_MAX / static_cast<int>(kItemBytes)
                              ? INT_MAX
                              : count * static_cast<int>(kItemBytes);
    }
    return true;
}

// The read path ends in a blank, as the camera has it; the write path does not.
constexpr TFrameRow kGetUPnP =
    NetGetRow("Get UPnP", "//zuvapi//network//1//upnp ", 3, "upnpinfo", nullptr, Analvze_UPnP);
constexpr TFrameRow kSetUPnP =
    NetSetRow("Set UPnP", "//zuvapi//network//1//upnp", 2, "upnpinfo", nullptr, Build_SetUPnP);

}  // namespace

extern "C" {

int VYK_GetUPnP(int* handle, TUpnpInfo* info, int /*recordLength*/, TUpnpPortMap* items,
                int itemCount, int* itemBytes, int* error) {
    size_t room = 0;
    if (items != nullptr && itemCount > 0) {
        room = static_cast<size_t>(itemCount);
        if (itemBytes != nullptr) {
            room = std::min(room, static_cast<size_t>(std::max(*itemBytes, 0)) / kItemBytes);
        }
    }
    TUpnpGet call{info, items, room};
    return RunFrameExport(kGetUPnP, handle, info != nullptr ? &call : nullptr, error);
}

int VYK_SetUPnP(int* handle, const TUpnpInfo* info, int /*reserved*/, const TUpnpPortMap* items,
                int itemCount, int* itemBytes, int* error) {
    TUpnpSet call{info, items, itemCount, itemBytes};
    return RunFrameExport(kSetUPnP, handle, info != nullptr ? &call : nullptr, error);
}

}  // extern "C"
