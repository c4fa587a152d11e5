#pragma once
// The slot pair of one camera call: which send slot and which receive slot of the library's
// buffer pools the call holds. The record is packed; it holds no pointer, so its size and
// layout are the same for 32-bit and 64-bit builds (16 bytes).
#include "vopkit/vykapi.h"

#pragma pack(push, 1)
typedef struct {
    int32_t sendIndex;  // index of the send slot in its class; -1 when none was obtained
    int32_t rcvIndex;   // index of the receive slot in its class; -1 when none was obtained
    int32_t sendType;   // class of the send slot (1, 2 or 3)
    int32_t rcvType;    // class of the receive slot (1, 2 or 3)
} TMemLockInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TMemLockInfo) == 16, "TMemLockInfo is 16 bytes");
static_assert(offsetof(TMemLockInfo, sendIndex) == 0, "TMemLockInfo.sendIndex at 0");
static_assert(offsetof(TMemLockInfo, rcvIndex) == 4, "TMemLockInfo.rcvIndex at 4");
static_assert(offsetof(TMemLockInfo, sendType) == 8, "TMemLockInfo.sendType at 8");
static_assert(offsetof(TMemLockInfo, rcvType) == 12, "TMemLockInfo.rcvType at 12");
#else
_Static_assert(sizeof(TMemLockInfo) == 16, "TMemLockInfo is 16 bytes");
_Static_assert(offsetof(TMemLockInfo, sendIndex) == 0, "TMemLockInfo.sendIndex at 0");
_Static_assert(offsetof(TMemLockInfo, rcvIndex) == 4, "TMemLockInfo.rcvIndex at 4");
_Static_assert(offsetof(TMemLockInfo, sendType) == 8, "TMemLockInfo.sendType at 8");
_Static_assert(offsetof(TMemLockInfo, rcvType) == 12, "TMemLockInfo.rcvType at 12");
#endif
