#pragma once
// Handles, login and logout of libvopkit.so. A caller names a camera by a handle: it creates the
// handle from the camera's IPv4 address, HTTP port, user name and password, logs in, and then
// passes the handle to every camera export. Usable from C and C++.
#include "vopkit/vykapi.h"

#pragma pack(push, 1)
// The device record of a handle (138 bytes, packed).
typedef struct {
    uint32_t ip;          // device IPv4 address in host byte order
    uint16_t port;        // HTTP port of the device
    char user[64];        // user name, zero-terminated, at most 63 characters
    char password[64];    // password, zero-terminated, at most 63 characters
    uint8_t reserved[4];  // not written by the library
} TDevHandleInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TDevHandleInfo) == 138, "TDevHandleInfo is 138 bytes");
static_assert(offsetof(TDevHandleInfo, ip) == 0, "TDevHandleInfo.ip at 0");
static_assert(offsetof(TDevHandleInfo, port) == 4, "TDevHandleInfo.port at 4");
static_assert(offsetof(TDevHandleInfo, user) == 6, "TDevHandleInfo.user at 6");
static_assert(offsetof(TDevHandleInfo, password) == 70, "TDevHandleInfo.password at 70");
static_assert(offsetof(TDevHandleInfo, reserved) == 134, "TDevHandleInfo.reserved at 134");
#else
_Static_assert(sizeof(TDevHandleInfo) == 138, "TDevHandleInfo is 138 bytes");
_Static_assert(offsetof(TDevHandleInfo, ip) == 0, "TDevHandleInfo.ip at 0");
_Static_assert(offsetof(TDevHandleInfo, port) == 4, "TDevHandleInfo.port at 4");
_Static_assert(offsetof(TDevHandleInfo, user) == 6, "TDevHandleInfo.user at 6");
_Static_assert(offsetof(TDevHandleInfo, password) == 70, "TDevHandleInfo.password at 70");
_Static_assert(offsetof(TDevHandleInfo, reserved) == 134, "TDevHandleInfo.reserved at 134");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Registers a device and returns its handle (1, 2, 3, ...). An address that already has a handle
// gets that handle again and its record stays as it was. 0 when the library is not started.
VYK_API int VYK_CreateHandle(uint32_t ip, uint16_t port, const char* user, const char* password);

// Frees every handle; numbering starts at 1 again. Logins and cached CGI versions stay. 1.
VYK_API int VYK_DestroyHandle(void);

// Copies the handle's record into *out: 1; 0 when the library is not started or the handle is
// unknown.
VYK_API int VYK_GetInfoFromHandle(int handle, TDevHandleInfo* out);

// Logs in to the handle's device and reads its CGI version: 1. On failure 0 with the code in
// *error (7, 8, 9 or the device's status). 0 with *error untouched when the library is not
// started or the handle is unknown. A device that cannot be reached loses its handle.
VYK_API int VYK_Login(int* handle, const char* user, const char* password, int* error);

// Sends nothing; clears the cached CGI versions of all handles: 1. 0 with *error untouched for
// an unknown handle or when the library is not started; 0 with 12 when the device never logged
// in (its handle is removed).
VYK_API int VYK_Logout(int* handle, int* error);

#ifdef __cplusplus
}
#endif
