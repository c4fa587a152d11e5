#pragma once
// A camera's clock over HTTP/XML: date, time and zone, automatic time setting (NTP or the
// platform's input protocol, in a plain and an extended form) and daylight saving time. Every
// export takes the handle by pointer and the caller's error variable last, returns 1 on success
// and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not built: a
// null record, a field out of range), 9 (exchange failed, or a reply that cannot be read) or the
// camera's status; 0 with *error untouched when the library is not started or the handle is
// unknown; 4 when the interface object cannot be made. Records are packed, texts
// zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_TIMEZONE_BYTES 8
#define VYK_TIME_URL_BYTES 260
#define VYK_PLATTYPE_BYTES 10
#define VYK_ADAPT_NR_BYTES 10
#define VYK_ADAPT_ITEMS 4

#pragma pack(push, 1)
// Date, time and zone (32 bytes): the camera's local time, its zone as "+hh:mm" or "-hh:mm".
typedef struct {
    char timezone[VYK_TIMEZONE_BYTES];
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
} TSystemTimeInfo;

// Automatic time setting, plain form (266 bytes).
typedef struct {
    uint8_t enable;
    uint8_t timemode;  // 1 "inputprotocol", any other value "ntp"
    char url[VYK_TIME_URL_BYTES];
    uint16_t port;
    uint16_t timespeed;
} TTimeAutoInfo;

// One platform type of the extended form's automatic adaption (11 bytes).
typedef struct {
    uint8_t check;
    char nr[VYK_ADAPT_NR_BYTES];
} TTimeAdaptItem;

// Automatic time setting, extended form (322 bytes). Its bytes 1 to 10 hold either the platform
// type text (the newer form) or, in their first byte, the time mode of the older form (0 "ntp",
// 1 "inputprotocol"); in the older form ntpenable is the switch sent as "enable".
typedef struct {
    uint8_t platenable;
    char platType[VYK_PLATTYPE_BYTES];
    TTimeAdaptItem autoadapt[VYK_ADAPT_ITEMS];
    uint8_t ntpenable;
    uint16_t adaptlocktime;
    char url[VYK_TIME_URL_BYTES];
    uint16_t port;
    uint16_t timespeed;
} TTimeAutoExInfo;

// A daylight saving change (4 bytes).
typedef struct {
    uint8_t month;
    uint8_t weekindex;
    uint8_t weekday;
    uint8_t hour;
} TDstPoint;

// Daylight saving time (10 bytes).
typedef struct {
    uint8_t enabledaylighttime;  // 0 false, any other value true
    TDstPoint start;             // element "daylighttimestart"
    TDstPoint end;               // element "daylighttimeend"
    uint8_t daylighttimeoffset;
} TDstInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_TIME_ASSERT static_assert
#else
#define VYK_TIME_ASSERT _Static_assert
#endif
VYK_TIME_ASSERT(sizeof(TSystemTimeInfo) == 32, "TSystemTimeInfo is 32 bytes");
VYK_TIME_ASSERT(offsetof(TSystemTimeInfo, year) == 8, "TSystemTimeInfo.year at 8");
VYK_TIME_ASSERT(offsetof(TSystemTimeInfo, second) == 28, "TSystemTimeInfo.second at 28");
VYK_TIME_ASSERT(sizeof(TTimeAutoInfo) == 266, "TTimeAutoInfo is 266 bytes");
VYK_TIME_ASSERT(offsetof(TTimeAutoInfo, url) == 2, "TTimeAutoInfo.url at 2");
VYK_TIME_ASSERT(offsetof(TTimeAutoInfo, port) == 262, "TTimeAutoInfo.port at 262");
VYK_TIME_ASSERT(offsetof(TTimeAutoInfo, timespeed) == 264, "TTimeAutoInfo.timespeed at 264");
VYK_TIME_ASSERT(sizeof(TTimeAdaptItem) == 11, "TTimeAdaptItem is 11 bytes");
VYK_TIME_ASSERT(sizeof(TTimeAutoExInfo) == 322, "TTimeAutoExInfo is 322 bytes");
VYK_TIME_ASSERT(offsetof(TTimeAutoExInfo, platType) == 1, "TTimeAutoExInfo.platType at 1");
VYK_TIME_ASSERT(offsetof(TTimeAutoExInfo, autoadapt) == 11, "TTimeAutoExInfo.autoadapt at 11");
VYK_TIME_ASSERT(offsetof(TTimeAutoExInfo, ntpenable) == 55, "TTimeAutoExInfo.ntpenable at 55");
VYK_TIME_ASSERT(offsetof(TTimeAutoExInfo, adaptlocktime) == 56,
                "TTimeAutoExInfo.adaptlocktime at 56");
VYK_TIME_ASSERT(offsetof(TTimeAutoExInfo, url) == 58, "TTimeAutoExInfo.url at 58");
VYK_TIME_ASSERT(offsetof(TTimeAutoExInfo, port) == 318, "TTimeAutoExInfo.port at 318");
VYK_TIME_ASSERT(offsetof(TTimeAutoExInfo, timespeed) == 320, "TTimeAutoExInfo.timespeed at 320");
VYK_TIME_ASSERT(sizeof(TDstInfo) == 10, "TDstInfo is 10 bytes");
VYK_TIME_ASSERT(offsetof(TDstInfo, start) == 1, "TDstInfo.start at 1");
VYK_TIME_ASSERT(offsetof(TDstInfo, end) == 5, "TDstInfo.end at 5");
VYK_TIME_ASSERT(offsetof(TDstInfo, daylighttimeoffset) == 9, "TDstInfo.daylighttimeoffset at 9");
#undef VYK_TIME_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads date, time and zone into *info (cleared whole first); *length = 32 when the reply held
// them (length may be null).
VYK_API int VYK_GetSystemTime(int* handle, TSystemTimeInfo* info, int* length, int* error);

// Sets the camera's clock to the local time of *info in its zone: the zone goes out unchanged,
// the time shifted back by the zone's hours and minutes (calendar arithmetic in UTC; a day
// beyond the month's end rolls into the next month). A field out of range (year before 1900,
// month 1 to 12, day 1 to 31, hour 0 to 23, minute and second 0 to 59) or a time before 1970
// fails with 8 and sends nothing. The two names do the same.
VYK_API int VYK_SetSystemTime(int* handle, const TSystemTimeInfo* info, int reserved, int* error);
VYK_API int VYK_SetSysTimeSynChronise(int* handle, const TSystemTimeInfo* info, int reserved,
                                      int* error);

// Reads the automatic time setting, plain form (first four bytes cleared first; the address,
// port and speed only in NTP mode).
VYK_API int VYK_GetTimeAuto(int* handle, TTimeAutoInfo* info, int reserved, int* error);
// Sets it; in input-protocol mode only the switch and the mode go out.
VYK_API int VYK_SetTimeAuto(int* handle, const TTimeAutoInfo* info, int reserved, int* error);

// The extended form, in whichever form the camera answers (first four bytes cleared first; at
// most four adaption items).
VYK_API int VYK_GetTimeAutoEx(int* handle, TTimeAutoExInfo* info, int reserved, int* error);
// Sets it in the form byte 1 of the record chooses (0 or 1: the older form).
VYK_API int VYK_SetTimeAutoEx(int* handle, const TTimeAutoExInfo* info, int reserved, int* error);

// Daylight saving time (first four bytes cleared first; a reply without one of the two change
// elements leaves the fields from it on unread).
VYK_API int VYK_GetDST(int* handle, TDstInfo* info, int reserved, int* error);
VYK_API int VYK_SetDST(int* handle, const TDstInfo* info, int reserved, int* error);

#ifdef __cplusplus
}
#endif
