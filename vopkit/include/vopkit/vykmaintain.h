#pragma once
// One-shot maintenance commands of a camera: restart it, reset it to factory settings, and
// activate a new camera by giving it its first user name, password and e-mail address. The
// activation needs no handle and no login (a camera that is not activated has no password): the
// caller names the camera by its IPv4 address and port. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_ACTIVE_TEXT_BYTES 64
#define VYK_ACTIVE_MAIL_BYTES 128

#pragma pack(push, 1)
// The first user of a camera (256 bytes, packed; texts zero-terminated).
typedef struct {
    char username[VYK_ACTIVE_TEXT_BYTES];
    char password[VYK_ACTIVE_TEXT_BYTES];
    char mail[VYK_ACTIVE_MAIL_BYTES];
} TUserActiveInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TUserActiveInfo) == 256, "TUserActiveInfo is 256 bytes");
static_assert(offsetof(TUserActiveInfo, password) == 64, "TUserActiveInfo.password at 64");
static_assert(offsetof(TUserActiveInfo, mail) == 128, "TUserActiveInfo.mail at 128");
#else
_Static_assert(sizeof(TUserActiveInfo) == 256, "TUserActiveInfo is 256 bytes");
_Static_assert(offsetof(TUserActiveInfo, password) == 64, "TUserActiveInfo.password at 64");
_Static_assert(offsetof(TUserActiveInfo, mail) == 128, "TUserActiveInfo.mail at 128");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Each returns 1 on success and 0 on failure with *error = 6 (not logged in), 7 (no free
// buffer), 8 (the request cannot be built or does not fit: nothing sent), 9 (exchange failed)
// or the camera's status; 4 when the interface object cannot be made.

// Restarts the handle's camera. 0 with *error untouched when the library is not started or the
// handle is unknown.
VYK_API int VYK_SystemReboot(int* handle, int* error);

// Resets the handle's camera to its factory settings; speed is passed on to the camera as it
// is (a null speed: 8). 0 with *error untouched when the library is not started or the handle
// is unknown.
VYK_API int VYK_RecoverFactory(int* handle, const char* speed, int* error);

// Activates the camera at ip (IPv4, host byte order) and the low 16 bits of port with the first
// user of info (a null info: 8). Works whether or not a handle exists for the camera; before
// the library is started there is no buffer (7).
VYK_API int VYK_UserActive(uint32_t ip, int port, const TUserActiveInfo* info, int* error);

#ifdef __cplusplus
}
#endif
