#pragma once
// A camera's recording storage over HTTP/XML: its state, its disks, the storage manager with
// its full mode and disk list, formatting a disk and the formatting progress. Every export takes
// the handle by pointer and the caller's error variable last, returns 1 on success and 0 on
// failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not built: a null or
// too short record included), 9 (exchange failed, or a reply that cannot be read) or the
// camera's status; 0 with *error untouched when the library is not started or the handle is
// unknown; 4 when the interface object cannot be made. Records are packed, texts
// zero-terminated. Usable from C and C++.
//
// Capability texts: some gets also write the start tags of chosen reply elements, rebuilt from
// their attributes ("<state opt=\"normal,full\" >"), from which a caller learns what the camera
// allows. Each start tag is at most 511 characters; a capability text is never longer than the
// bound stated with its export, including its terminator.
#include "vopkit/vykapi.h"
#include "vopkit/vykgroups.h"

#define VYK_STORAGE_TEXT_BYTES 17
// The capability text of VYK_GetStorageState: one start tag.
#define VYK_STORAGE_STATE_CAP_BYTES 512
// The capability text of VYK_GetStorageMgr: four start tags.
#define VYK_STORAGE_MGR_CAP_BYTES 2045

#pragma pack(push, 1)
// The storage manager: 21 bytes followed by the disk items (TDiskInfo, vykgroups.h). The caller
// sizes the record for the disks it expects (VYK_STORAGE_MGR_BYTES) and passes that size to
// VYK_GetStorageMgr.
typedef struct {
    char fullmode[VYK_STORAGE_TEXT_BYTES];  // what the camera does when the storage is full
    uint32_t diskcount;                     // items that follow
    TDiskInfo disks[];
} TStorageMgrInfo;

// The formatting progress (3 bytes).
typedef struct {
    uint8_t isformating;  // 1 while a disk is being formatted, else 0
    uint16_t progress;    // percent
} TFormatStateInfo;
#pragma pack(pop)

// Bytes of a storage manager record holding n disks.
#define VYK_STORAGE_MGR_BYTES(n) (sizeof(TStorageMgrInfo) + (size_t)(n) * sizeof(TDiskInfo))

#ifdef __cplusplus
#define VYK_STORAGE_ASSERT static_assert
#else
#define VYK_STORAGE_ASSERT _Static_assert
#endif
VYK_STORAGE_ASSERT(sizeof(TStorageMgrInfo) == 21, "TStorageMgrInfo is 21 bytes before its disks");
VYK_STORAGE_ASSERT(offsetof(TStorageMgrInfo, diskcount) == 17, "TStorageMgrInfo.diskcount at 17");
VYK_STORAGE_ASSERT(offsetof(TStorageMgrInfo, disks) == 21, "TStorageMgrInfo.disks at 21");
VYK_STORAGE_ASSERT(sizeof(TFormatStateInfo) == 3, "TFormatStateInfo is 3 bytes");
VYK_STORAGE_ASSERT(offsetof(TFormatStateInfo, progress) == 1, "TFormatStateInfo.progress at 1");
#undef VYK_STORAGE_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the storage state into state (stateLength bytes, cleared first; the text cut to 63
// characters and to the buffer) and the start tag of the state element into capability
// (VYK_STORAGE_STATE_CAP_BYTES bytes; may be null). A reply without the state block still
// succeeds, with state cleared and capability untouched. reserved is not read.
VYK_API int VYK_GetStorageState(int* handle, char* state, int stateLength, char* capability,
                                int reserved, int* error);

// Reads the number of disks the camera reports (the first attribute of its disk list, whatever
// its name) into *count; nothing is written when the reply lacks it.
VYK_API int VYK_GetStorageNum(int* handle, int* count, int* error);

// Reads the storage manager into info, a record of recordLength bytes (at least 21). fullmode is
// read; when the disk list's first attribute is named like "size" its value, clamped to the disks
// the record holds, becomes diskcount (otherwise diskcount keeps what the caller put there); then
// one item per disk element is filled, in order, until diskcount items are read, the list ends or
// the record is full. The capability text (VYK_STORAGE_MGR_CAP_BYTES bytes; may be null) is the
// start tags of the last disk's type, attribute and state followed by that of fullmode, and its
// length goes to *capabilityLength (may be null). A reply without the disk list leaves
// everything after fullmode untouched; one without the storage block leaves the record as it was.
VYK_API int VYK_GetStorageMgr(int* handle, TStorageMgrInfo* info, int recordLength,
                              char* capability, int* capabilityLength, int* error);

// Sets the full mode and the disk list: info->diskcount items are sent, which the record must
// hold; a list that cannot fit one request fails with 8 before its items are read. reserved is
// not read.
VYK_API int VYK_SetStorageMgr(int* handle, const TStorageMgrInfo* info, int reserved, int* error);

// Starts formatting the disk with the serial number *sn. reserved is not read.
VYK_API int VYK_DiskFomat(int* handle, const uint8_t* sn, int reserved, int* error);

// Reads the formatting progress into info, a record of recordLength bytes (at least 3), cleared
// first for that length.
VYK_API int VYK_GetFomatProgress(int* handle, TFormatStateInfo* info, int recordLength, int* error);

#ifdef __cplusplus
}
#endif
