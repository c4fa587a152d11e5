#pragma once
// A camera's alarm inputs, its alarm output and the linkage of its device exceptions over
// HTTP/XML. Every export takes the handle by pointer and the caller's error variable last,
// returns 1 on success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8
// (request not built: a null record or text, or a count beyond its array), 9 (exchange failed,
// or a reply that cannot be read; VYK_SetExcept reports 10 instead) or the camera's status; 0
// with *error untouched when the library is not started or the handle is unknown; 4 when the
// interface object cannot be made. A get clears the caller's record before it reads the reply;
// a field whose element is missing stays zero. Records are packed, texts zero-terminated and
// cut to their width less one. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykgroups.h"

#define VYK_ALARM_NAME_BYTES 33
#define VYK_ALARM_TYPE_BYTES 17
#define VYK_ALARM_COPYTO_BYTES 4
#define VYK_ALARMOUT_TYPE_BYTES 4
#define VYK_ALARMOUT_DELAY_BYTES 32
#define VYK_EXCEPT_TYPE_BYTES 32
// Room for the capability text of VYK_GetAlarmIn (three start tags of at most 511 characters)
// and of VYK_GetExcept (one), the closing NUL included.
#define VYK_ALARMIN_CAP_BYTES (3 * 511 + 1)
#define VYK_EXCEPT_CAP_BYTES (511 + 1)

#pragma pack(push, 1)
// One alarm input with its linkage (88 bytes). copyto is only sent.
typedef struct {
    uint8_t enabled;
    uint32_t alarmnum;
    char alarmname[VYK_ALARM_NAME_BYTES];
    char alarmtype[VYK_ALARM_TYPE_BYTES];
    char copyto[VYK_ALARM_COPYTO_BYTES];
    TLinkModeInfo linkMode;
} TAlarmInInfo;

// The alarm output (36 bytes). A caller may pass a shorter record: its size, given to the get,
// bounds delay, which fills the rest of the record.
typedef struct {
    char type[VYK_ALARMOUT_TYPE_BYTES];
    char delay[VYK_ALARMOUT_DELAY_BYTES];
} TAlarmOutInfo;

// The linkage of one device exception type (62 bytes). On a get, type is the caller's type text.
typedef struct {
    uint8_t enabled;
    char type[VYK_EXCEPT_TYPE_BYTES];
    TLinkModeInfo linkMode;
} TExceptInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_ALARM_ASSERT static_assert
#else
#define VYK_ALARM_ASSERT _Static_assert
#endif
VYK_ALARM_ASSERT(sizeof(TAlarmInInfo) == 88, "TAlarmInInfo is 88 bytes");
VYK_ALARM_ASSERT(offsetof(TAlarmInInfo, alarmnum) == 1, "TAlarmInInfo.alarmnum at 1");
VYK_ALARM_ASSERT(offsetof(TAlarmInInfo, alarmname) == 5, "TAlarmInInfo.alarmname at 5");
VYK_ALARM_ASSERT(offsetof(TAlarmInInfo, alarmtype) == 38, "TAlarmInInfo.alarmtype at 38");
VYK_ALARM_ASSERT(offsetof(TAlarmInInfo, copyto) == 55, "TAlarmInInfo.copyto at 55");
VYK_ALARM_ASSERT(offsetof(TAlarmInInfo, linkMode) == 59, "TAlarmInInfo.linkMode at 59");
VYK_ALARM_ASSERT(sizeof(TAlarmOutInfo) == 36, "TAlarmOutInfo is 36 bytes");
VYK_ALARM_ASSERT(offsetof(TAlarmOutInfo, delay) == 4, "TAlarmOutInfo.delay at 4");
VYK_ALARM_ASSERT(sizeof(TExceptInfo) == 62, "TExceptInfo is 62 bytes");
VYK_ALARM_ASSERT(offsetof(TExceptInfo, type) == 1, "TExceptInfo.type at 1");
VYK_ALARM_ASSERT(offsetof(TExceptInfo, linkMode) == 33, "TExceptInfo.linkMode at 33");
#undef VYK_ALARM_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the alarm input named by the number text alarmnum (sent unchanged) into *info, and the
// start tags of alarmnum, alarmtype and the a1 list as the capability text into capText
// (VYK_ALARMIN_CAP_BYTES of room) with its length into *capLen. size is not needed: the whole
// record is cleared. A device a1 count above five is stored as five.
VYK_API int VYK_GetAlarmIn(int* handle, const char* alarmnum, TAlarmInInfo* info, int size,
                           char* capText, int* capLen, int* error);
// Sets the alarm input info->alarmnum with its linkage; an a1Count above five fails with 8.
VYK_API int VYK_SetAlarmIn(int* handle, const TAlarmInInfo* info, int reserved, int* error);

// Reads the alarm output (asked for with type "all") into the first size bytes of *info; size
// must hold type and at least one character of delay (6 or more), else 8.
VYK_API int VYK_GetAlarmOut(int* handle, TAlarmOutInfo* info, int size, int* error);
VYK_API int VYK_SetAlarmOut(int* handle, const TAlarmOutInfo* info, int reserved, int* error);

// Copies the device's list of exception types, as the device writes it, into text (size bytes,
// cleared first, the list cut to size - 1 characters).
VYK_API int VYK_GetExceptType(int* handle, char* text, int size, int* error);
// Reads the linkage of the exception type named by the text type (sent unchanged; info->type
// receives it cut to 31 characters) and the start tag of the a1 list as the capability text
// (VYK_EXCEPT_CAP_BYTES of room) with its length.
VYK_API int VYK_GetExcept(int* handle, const char* type, TExceptInfo* info, int size, char* capText,
                          int* capLen, int* error);
// Sets the linkage of the exception type info->type. A failed exchange reports 10.
VYK_API int VYK_SetExcept(int* handle, const TExceptInfo* info, int reserved, int* error);

#ifdef __cplusplus
}
#endif
