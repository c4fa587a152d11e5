#pragma once
// A camera's identity and maintenance settings over HTTP/XML: the device information block.
// Every export takes the handle by pointer and the caller's error variable last, returns 1 on
// success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not
// built, a null record included), 9 (exchange failed, or a reply that cannot be read) or the
// camera's status; 0 with *error untouched when the library is not started or the handle is
// unknown; 4 when the interface object cannot be made. Records are packed, texts
// zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_DEVICE_TEXT_BYTES 65

#pragma pack(push, 1)
// The device information block (394 bytes).
typedef struct {
    char devicename[VYK_DEVICE_TEXT_BYTES];
    char devicetype[VYK_DEVICE_TEXT_BYTES];
    char deviceserial[VYK_DEVICE_TEXT_BYTES];
    char firmwareversion[VYK_DEVICE_TEXT_BYTES];
    char softversion[VYK_DEVICE_TEXT_BYTES];
    char seriesname[VYK_DEVICE_TEXT_BYTES];
    uint8_t videosourcenum;
    uint8_t cardnum;
    uint8_t slotnum;
    uint8_t casenum;
} TDeviceInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_SYSTEM_ASSERT static_assert
#else
#define VYK_SYSTEM_ASSERT _Static_assert
#endif
VYK_SYSTEM_ASSERT(sizeof(TDeviceInfo) == 394, "TDeviceInfo is 394 bytes");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, devicetype) == 65, "TDeviceInfo.devicetype at 65");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, seriesname) == 325, "TDeviceInfo.seriesname at 325");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, videosourcenum) == 390,
                  "TDeviceInfo.videosourcenum at 390");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, casenum) == 393, "TDeviceInfo.casenum at 393");
#undef VYK_SYSTEM_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the device information block into *info. Its first four bytes are cleared first; a field
// whose element the reply lacks is emptied (a text, a number), a text is cut to 63 characters.
// reserved is not read.
VYK_API int VYK_GetDeviceInfo(int* handle, TDeviceInfo* info, int reserved, int* error);

// Sets the device name, info->devicename; the other fields are not read. reserved is not read.
VYK_API int VYK_SetDeviceInfo(int* handle, const TDeviceInfo* info, int reserved, int* error);

#ifdef __cplusplus
}
#endif
