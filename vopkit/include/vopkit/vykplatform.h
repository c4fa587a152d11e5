#pragma once
// How a camera registers with video-management platforms over HTTP/XML: the maker's access
// protocol Pelk, ONVIF, DPSS, the public-security platform, the authentication mode and GB28181
// with its encoder and alarm channel lists. Every export takes the handle by pointer and the
// caller's error variable last, returns 1 on success and 0 on failure with *error = 6 (not
// logged in), 7 (no free buffer), 8 (request not built: a null record, or a request that does
// not fit its buffer, in which case nothing is sent), 9 (exchange failed, or a reply that cannot
// be read) or the camera's status; 0 with *error untouched when the library is not started or
// the handle is unknown; 4 when the interface object cannot be made. A get clears its record
// before reading; a field whose element the reply lacks stays cleared, a text is cut to 63
// characters (the GB28181 expand text to 1023), and a reply without the feature element leaves
// the record cleared and still succeeds. IPv4 numbers are in host byte order (a.b.c.d =
// a<<24 | b<<16 | c<<8 | d). Records are packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykgroups.h"

// Channels of each GB28181 list that a get writes at most: the caller's arrays hold this many.
#define VYK_GB28181_MAX_CHANNELS 64
// Bytes of the capability text of VYK_GetGB28181, its terminator included.
#define VYK_GB28181_CAPABILITY_BYTES 512
// Characters of the path tail of the GB28181 exports at most.
#define VYK_GB28181_MAX_TAIL 228
// Bytes of the authentication-mode text, its terminator included.
#define VYK_AUTHMODE_BYTES 8

#pragma pack(push, 1)
// The Pelk access settings (598 bytes). addresstype: 0 an IP address, otherwise a URL; a get
// stores 1 for "url", 0 for "ip" and a number as it is, so that a get followed by a set keeps
// the type. At most 259 characters of url are sent.
typedef struct {
    uint8_t enabled;
    uint8_t sendnatpac;
    uint8_t selfnetwork;
    uint8_t addresstype;
    uint16_t ipport;
    uint8_t reserved[2];  // cleared by the get, not sent
    uint32_t ipaddrv4;
    char uuid[33];
    char netpassword[33];
    char url[520];
} TPelkInfo;

// The ONVIF switch and address (261 bytes).
typedef struct {
    uint8_t enabled;
    char url[260];
} TOnvifInfo;

// The DPSS settings (302 bytes). ipaddrv6 is read, never sent.
typedef struct {
    uint8_t enable;
    uint16_t ipport;
    uint32_t ipaddrv4;
    char uuid[35];
    char ipaddrv6[260];
} TDpssInfo;

// The public-security platform (702 bytes). plataddr is a dotted text.
typedef struct {
    uint8_t enable;
    char netid[33];
    char username[64];
    char password[64];
    char setupaddress[260];
    char civilcode[260];
    char plataddr[16];
    uint16_t ipport;
    uint16_t heartbeat;
} TPubsecInfo;

// The GB28181 settings (1691 bytes). owner and setupaddress travel as CDATA sections;
// plataddrv6 is read and always sent empty.
typedef struct {
    uint8_t enable;
    uint16_t localport;
    uint16_t platport;
    uint32_t relettime;
    uint32_t heartbeat;
    uint32_t plataddrv4;
    char platid[33];
    char netid[33];
    char owner[33];
    char civilcode[33];
    char policergn[33];
    char setupaddress[33];
    char expand[1024];
    char plataddrv6[260];
    char devname[64];
    char username[64];
    char userpassword[64];
} TGB28181Info;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_PLATFORM_ASSERT static_assert
#else
#define VYK_PLATFORM_ASSERT _Static_assert
#endif
VYK_PLATFORM_ASSERT(sizeof(TPelkInfo) == 598, "TPelkInfo is 598 bytes");
VYK_PLATFORM_ASSERT(offsetof(TPelkInfo, ipport) == 4, "TPelkInfo.ipport at 4");
VYK_PLATFORM_ASSERT(offsetof(TPelkInfo, ipaddrv4) == 8, "TPelkInfo.ipaddrv4 at 8");
VYK_PLATFORM_ASSERT(offsetof(TPelkInfo, uuid) == 12, "TPelkInfo.uuid at 12");
VYK_PLATFORM_ASSERT(offsetof(TPelkInfo, url) == 78, "TPelkInfo.url at 78");
VYK_PLATFORM_ASSERT(sizeof(TOnvifInfo) == 261, "TOnvifInfo is 261 bytes");
VYK_PLATFORM_ASSERT(offsetof(TOnvifInfo, url) == 1, "TOnvifInfo.url at 1");
VYK_PLATFORM_ASSERT(sizeof(TDpssInfo) == 302, "TDpssInfo is 302 bytes");
VYK_PLATFORM_ASSERT(offsetof(TDpssInfo, ipaddrv4) == 3, "TDpssInfo.ipaddrv4 at 3");
VYK_PLATFORM_ASSERT(offsetof(TDpssInfo, ipaddrv6) == 42, "TDpssInfo.ipaddrv6 at 42");
VYK_PLATFORM_ASSERT(sizeof(TPubsecInfo) == 702, "TPubsecInfo is 702 bytes");
VYK_PLATFORM_ASSERT(offsetof(TPubsecInfo, setupaddress) == 162, "TPubsecInfo.setupaddress at 162");
VYK_PLATFORM_ASSERT(offsetof(TPubsecInfo, plataddr) == 682, "TPubsecInfo.plataddr at 682");
VYK_PLATFORM_ASSERT(offsetof(TPubsecInfo, heartbeat) == 700, "TPubsecInfo.heartbeat at 700");
VYK_PLATFORM_ASSERT(sizeof(TGB28181Info) == 1691, "TGB28181Info is 1691 bytes");
VYK_PLATFORM_ASSERT(offsetof(TGB28181Info, relettime) == 5, "TGB28181Info.relettime at 5");
VYK_PLATFORM_ASSERT(offsetof(TGB28181Info, platid) == 17, "TGB28181Info.platid at 17");
VYK_PLATFORM_ASSERT(offsetof(TGB28181Info, expand) == 215, "TGB28181Info.expand at 215");
VYK_PLATFORM_ASSERT(offsetof(TGB28181Info, plataddrv6) == 1239, "TGB28181Info.plataddrv6 at 1239");
VYK_PLATFORM_ASSERT(offsetof(TGB28181Info, devname) == 1499, "TGB28181Info.devname at 1499");
VYK_PLATFORM_ASSERT(offsetof(TGB28181Info, userpassword) == 1627,
                    "TGB28181Info.userpassword at 1627");
#undef VYK_PLATFORM_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Pelk, ONVIF, DPSS and the public-security platform: the get reads the record, the set sends
// it. The int argument is not read.
VYK_API int VYK_GetPelk(int* handle, TPelkInfo* info, int reserved, int* error);
VYK_API int VYK_SetPelk(int* handle, const TPelkInfo* info, int reserved, int* error);
VYK_API int VYK_GetOnvif(int* handle, TOnvifInfo* info, int reserved, int* error);
VYK_API int VYK_SetOnvif(int* handle, const TOnvifInfo* info, int reserved, int* error);
VYK_API int VYK_GetDpss(int* handle, TDpssInfo* info, int reserved, int* error);
VYK_API int VYK_SetDpss(int* handle, const TDpssInfo* info, int reserved, int* error);
VYK_API int VYK_GetPubsec(int* handle, TPubsecInfo* info, int reserved, int* error);
VYK_API int VYK_SetPubsec(int* handle, const TPubsecInfo* info, int reserved, int* error);

// The authentication mode: a text of VYK_AUTHMODE_BYTES bytes.
VYK_API int VYK_GetAuthMode(int* handle, char* mode, int reserved, int* error);
VYK_API int VYK_SetAuthMode(int* handle, const char* mode, int reserved, int* error);

// Reads the GB28181 settings from the path "//zuvapi//network//1//gb28181//" followed by tail
// (at most VYK_GB28181_MAX_TAIL characters, no blank or line break; otherwise 8). length is the
// bytes of *info and at least sizeof(TGB28181Info) (otherwise 8). The channel lists go into the
// arrays, each holding VYK_GB28181_MAX_CHANNELS items: the device's count, at most that many,
// is stored in *encCount (*alarmCount) and that many items are written; a reply without a list
// stores 0. capability (VYK_GB28181_CAPABILITY_BYTES bytes) receives the start tag of the
// expand element rebuilt from its attributes. A reply without the feature element clears
// *info and touches neither counts, arrays nor capability.
VYK_API int VYK_GetGB28181(int* handle, const char* tail, TGB28181Info* info, int length,
                           TGB28181EncChn* encChns, int* encCount, TGB28181AlarmChn* alarmChns,
                           int* alarmCount, char* capability, int reserved, int* error);

// Sets the GB28181 settings with encCount encoder and alarmCount alarm channels on the path of
// tail (as for the get). A negative count, or a null array for a count above 0, fails with 8.
VYK_API int VYK_SetGB28181(int* handle, const char* tail, const TGB28181Info* info, int reserved,
                           const TGB28181EncChn* encChns, int encCount,
                           const TGB28181AlarmChn* alarmChns, int alarmCount, int* error);

#ifdef __cplusplus
}
#endif
