#pragma once
// The XML of a camera's storage: what the storage gets hand to their frame hooks (the caller's
// buffers with their sizes), the readers of the storage state and the storage manager, and the
// writer of the storage manager's disk list.
#include <cstddef>

#include "core/cgixml.h"
#include "core/textpool.h"
#include "vopkit/vykstorage.h"

// The storage state call: the state buffer with its size and the capability buffer (may be null,
// VYK_STORAGE_STATE_CAP_BYTES bytes).
struct TStorageStateCall {
    char* state;
    size_t stateBytes;
    char* caps;
};

// Clears the state buffer; then, under the reply's "storagestateinfo", reads "state" as text
// and writes the start tag of "state" into the capability buffer (a frame's parse hook; the
// record is a TStorageStateCall).
void Analvze_StorageState(const cgixml::XmlNode* root, void* record);

// The storage manager call: the caller's record with its size in bytes (at least the 21 before
// the disks), the capability buffer (may be null, VYK_STORAGE_MGR_CAP_BYTES bytes) and the
// capability length (may be null).
struct TStorageMgrCall {
    TStorageMgrInfo* info;
    size_t bytes;
    char* caps;
    int* capsLength;
};

// The disks a storage manager record of that many bytes holds.
constexpr size_t StorageMgrCapacity(size_t bytes) {
    return bytes < sizeof(TStorageMgrInfo) ? 0
                                           : (bytes - sizeof(TStorageMgrInfo)) / sizeof(TDiskInfo);
}

// Fills the caller's storage manager record from the reply's "storagemanagerinfo" (a frame's
// parse hook; the record is a TStorageMgrCall): "fullmode"; then, when "disks" is there, the
// disk count from its first attribute when that attribute's name contains "size" (clamped to the
// record's capacity), and one item per "disk" child until that many are read, the children end
// or the record is full; the capability text is the start tags of the last disk's "type",
// "attribute" and "state" followed by that of "fullmode". Nothing is written without the
// storage block, only fullmode without "disks".
void Analvze_StorageMgr(const cgixml::XmlNode* root, void* record);

// Writes "disks" with the attribute size (the record's disk count, "%d") and one "disk" group
// per item under the feature element (a frame's build hook; the record is a TStorageMgrInfo).
// False, before any item is read, when the list could never fit the request's slot.
bool Build_SetStorageMgr(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                         TTempStrPool& pool);

// The formatting progress call: the caller's record with its size in bytes (at least 3).
struct TFormatProgressCall {
    TFormatStateInfo* info;
    size_t bytes;
};

// Clears the caller's record for its size, then reads "isformating" and "progress" from the
// reply's "formatstateinfo" (a frame's parse hook; the record is a TFormatProgressCall).
void Analvze_FomatProgress(const cgixml::XmlNode* root, void* record);
