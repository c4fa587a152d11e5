#pragma once
// A camera's user accounts and its SSH switch: read the user list with each user's level and
// rights, change, add, update and delete users, turn SSH on or off. Rights travel to and from
// the camera as a comma-separated list of right names and are held in the records as one flag
// per right (0: not granted, any other value: granted). Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_USER_NAME_BYTES 65
#define VYK_USER_LEVEL_BYTES 17

#pragma pack(push, 1)
// One user (284 bytes, packed; texts zero-terminated). VYK_GetUserInfo puts the camera's name
// into both name fields and its password into both password fields; a caller changes a user by
// editing username and password and passing the record to VYK_SetUserInfo.
typedef struct {
    char username[VYK_USER_NAME_BYTES];     // the (new) name
    char oldusername[VYK_USER_NAME_BYTES];  // the name the camera knows
    char password[VYK_USER_NAME_BYTES];     // the (new) password
    char oldpassword[VYK_USER_NAME_BYTES];  // the password the camera knows
    char userlevel[VYK_USER_LEVEL_BYTES];
    uint8_t view;
    uint8_t recandpic;
    uint8_t ptz;
    uint8_t paramset;
    uint8_t memory;
    uint8_t reboot;
    uint8_t system;
} TUserInfo;

// The user VYK_DelUser deletes (147 bytes, packed).
typedef struct {
    char username[VYK_USER_NAME_BYTES];
    char password[VYK_USER_NAME_BYTES];
    char userlevel[VYK_USER_LEVEL_BYTES];
} TUserDelInfo;

// The user VYK_UpdateUser changes (284 bytes, packed; the level and the rights at the places
// they have in TUserInfo).
typedef struct {
    char oldusername[VYK_USER_NAME_BYTES];
    char oldpassword[VYK_USER_NAME_BYTES];
    char newusername[VYK_USER_NAME_BYTES];
    char unused[VYK_USER_NAME_BYTES];  // not read by the library
    char userlevel[VYK_USER_LEVEL_BYTES];
    uint8_t view;
    uint8_t recandpic;
    uint8_t ptz;
    uint8_t paramset;
    uint8_t memory;
    uint8_t reboot;
    uint8_t system;
} TUserUpdateInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_USER_ASSERT static_assert
#else
#define VYK_USER_ASSERT _Static_assert
#endif
VYK_USER_ASSERT(sizeof(TUserInfo) == 284, "TUserInfo is 284 bytes");
VYK_USER_ASSERT(offsetof(TUserInfo, oldusername) == 65, "TUserInfo.oldusername at 65");
VYK_USER_ASSERT(offsetof(TUserInfo, password) == 130, "TUserInfo.password at 130");
VYK_USER_ASSERT(offsetof(TUserInfo, oldpassword) == 195, "TUserInfo.oldpassword at 195");
VYK_USER_ASSERT(offsetof(TUserInfo, userlevel) == 260, "TUserInfo.userlevel at 260");
VYK_USER_ASSERT(offsetof(TUserInfo, view) == 277, "TUserInfo.view at 277");
VYK_USER_ASSERT(offsetof(TUserInfo, system) == 283, "TUserInfo.system at 283");
VYK_USER_ASSERT(sizeof(TUserDelInfo) == 147, "TUserDelInfo is 147 bytes");
VYK_USER_ASSERT(offsetof(TUserDelInfo, password) == 65, "TUserDelInfo.password at 65");
VYK_USER_ASSERT(offsetof(TUserDelInfo, userlevel) == 130, "TUserDelInfo.userlevel at 130");
VYK_USER_ASSERT(sizeof(TUserUpdateInfo) == 284, "TUserUpdateInfo is 284 bytes");
VYK_USER_ASSERT(offsetof(TUserUpdateInfo, oldpassword) == 65, "TUserUpdateInfo.oldpassword at 65");
VYK_USER_ASSERT(offsetof(TUserUpdateInfo, newusername) == 130,
                "TUserUpdateInfo.newusername at 130");
VYK_USER_ASSERT(offsetof(TUserUpdateInfo, userlevel) == 260, "TUserUpdateInfo.userlevel at 260");
VYK_USER_ASSERT(offsetof(TUserUpdateInfo, view) == 277, "TUserUpdateInfo.view at 277");
VYK_USER_ASSERT(offsetof(TUserUpdateInfo, system) == 283, "TUserUpdateInfo.system at 283");
#undef VYK_USER_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Every export below takes the caller's handle by pointer and its error variable last, returns 1
// on success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (the
// request cannot be built or does not fit: nothing sent; a null record included), 9 (exchange
// failed, or a reply that cannot be read) or the camera's status. 0 with *error untouched when
// the library is not started or the handle is unknown; 4 when the interface object cannot be
// made. The arguments named `unused` are not read.

// Reads the camera's user list into users. On entry *count is the number of records users
// holds; at most that many are filled, in the camera's order, and *count and *bytes (= *count *
// 284) become the number the camera lists, clamped to that capacity (a list that names fewer
// users than it announces still reports the announced number within the capacity). A reply
// without a list leaves all three as they were.
VYK_API int VYK_GetUserInfo(int* handle, TUserInfo* users, int* count, int* bytes, int* error);

// Changes the user user->oldusername: the name when username differs from it, the password
// (with oldpassword) when password differs from oldpassword, and the level and rights always.
VYK_API int VYK_SetUserInfo(int* handle, const TUserInfo* user, int unused, int* error);

// Adds the user (username, password, userlevel and the rights).
VYK_API int VYK_AddUser(int* handle, const TUserInfo* user, int unused, int* error);

// Deletes the user.
VYK_API int VYK_DelUser(int* handle, const TUserDelInfo* user, int unused, int* error);

// Changes the user oldusername (proved by oldpassword): new name, level and rights.
VYK_API int VYK_UpdateUser(int* handle, const TUserUpdateInfo* user, int unused, int* error);

// Turns the camera's SSH access on (the low byte of enable is not 0) or off.
VYK_API int VYK_SetSSH(int* handle, int enable, int* error);

#ifdef __cplusplus
}
#endif
