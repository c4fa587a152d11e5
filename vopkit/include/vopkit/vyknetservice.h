#pragma once
// A camera's network services over HTTP/XML: dynamic DNS and its state, PPPoE, QoS, the maker's
// SNMP agent, 802.1x and UPnP with its port mappings. The conventions of vyknetwork.h hold:
// handle by pointer, error variable last, 1 on success and 0 on failure with *error = 6, 7, 8, 9
// or the camera's status; packed records; texts read cut to their field (and to 63 characters);
// IPv4 numbers in host byte order, read and sent as dotted text; truth values one byte, sent as
// "true" for any byte other than 0. A get whose reply lacks the feature element clears the record
// and still succeeds. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykgroups.h"

// The longest capability texts the gets write, with their terminator: the start tag of one
// element (at most 511 characters) for dynamic DNS, two of them for 802.1x. The caller's
// capability buffer must hold this many bytes.
#define VYK_DDNS_CAPS_BYTES 512
#define VYK_8021X_CAPS_BYTES 1023
// The dynamic DNS state buffer.
#define VYK_DDNS_STATE_BYTES 10

#pragma pack(push, 1)
// Dynamic DNS (399 bytes).
typedef struct {
    uint8_t enabled;
    char provider[8];
    char devurl[260];
    char username[65];
    char password[65];
} TDdnsInfo;

// PPPoE (135 bytes).
typedef struct {
    uint8_t enabled;
    uint32_t dynamicip;  // IPv4 number
    char username[65];
    char password[65];
} TPppoeInfo;

// QoS (9 bytes).
typedef struct {
    uint8_t enabled;
    uint32_t videodscpvalue;
    uint32_t managerdscpvalue;
} TQosInfo;

// The maker's SNMP agent (51 bytes).
typedef struct {
    uint16_t svrport;
    uint32_t svrip;  // IPv4 number
    uint32_t cpuvpt;
    uint32_t memeryvpt;
    uint32_t lostvpt;
    char devadress[33];
} TTSnmpInfo;

// 802.1x (165 bytes).
typedef struct {
    uint8_t enabled;
    char protocoltype[17];
    char eapolversion[17];
    char username[65];
    char password[65];
} T8021xInfo;

// UPnP (73 bytes); its port mappings travel in a separate array of TUpnpPortMap (vykgroups.h).
typedef struct {
    uint8_t enabled;
    char name[64];
    char portmapmode[8];
} TUpnpInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_NETSERVICE_ASSERT static_assert
#else
#define VYK_NETSERVICE_ASSERT _Static_assert
#endif
VYK_NETSERVICE_ASSERT(sizeof(TDdnsInfo) == 399, "TDdnsInfo is 399 bytes");
VYK_NETSERVICE_ASSERT(offsetof(TDdnsInfo, devurl) == 9, "TDdnsInfo.devurl at 9");
VYK_NETSERVICE_ASSERT(offsetof(TDdnsInfo, password) == 334, "TDdnsInfo.password at 334");
VYK_NETSERVICE_ASSERT(sizeof(TPppoeInfo) == 135, "TPppoeInfo is 135 bytes");
VYK_NETSERVICE_ASSERT(offsetof(TPppoeInfo, username) == 5, "TPppoeInfo.username at 5");
VYK_NETSERVICE_ASSERT(offsetof(TPppoeInfo, password) == 70, "TPppoeInfo.password at 70");
VYK_NETSERVICE_ASSERT(sizeof(TQosInfo) == 9, "TQosInfo is 9 bytes");
VYK_NETSERVICE_ASSERT(offsetof(TQosInfo, managerdscpvalue) == 5, "TQosInfo.managerdscpvalue at 5");
VYK_NETSERVICE_ASSERT(sizeof(TTSnmpInfo) == 51, "TTSnmpInfo is 51 bytes");
VYK_NETSERVICE_ASSERT(offsetof(TTSnmpInfo, svrip) == 2, "TTSnmpInfo.svrip at 2");
VYK_NETSERVICE_ASSERT(offsetof(TTSnmpInfo, devadress) == 18, "TTSnmpInfo.devadress at 18");
VYK_NETSERVICE_ASSERT(sizeof(T8021xInfo) == 165, "T8021xInfo is 165 bytes");
VYK_NETSERVICE_ASSERT(offsetof(T8021xInfo, eapolversion) == 18, "T8021xInfo.eapolversion at 18");
VYK_NETSERVICE_ASSERT(offsetof(T8021xInfo, password) == 100, "T8021xInfo.password at 100");
VYK_NETSERVICE_ASSERT(sizeof(TUpnpInfo) == 73, "TUpnpInfo is 73 bytes");
VYK_NETSERVICE_ASSERT(offsetof(TUpnpInfo, portmapmode) == 65, "TUpnpInfo.portmapmode at 65");
#undef VYK_NETSERVICE_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads dynamic DNS into *info, cleared first, and the start tag of the reply's provider element
// (its attributes tell the allowed providers) into caps, which must hold VYK_DDNS_CAPS_BYTES
// bytes (empty when the element is missing; caps untouched when the reply lacks the feature or
// the call fails; null: not written). The int arguments are not read.
VYK_API int VYK_GetDdns(int* handle, TDdnsInfo* info, int reserved, char* caps, int reserved2,
                        int* error);
VYK_API int VYK_SetDdns(int* handle, const TDdnsInfo* info, int reserved, int* error);
// Reads the dynamic DNS state text into state (cleared first, at most 9 characters).
VYK_API int VYK_GetDdnsState(int* handle, char* state, int reserved, int* error);

VYK_API int VYK_GetPPPoE(int* handle, TPppoeInfo* info, int reserved, int* error);
VYK_API int VYK_SetPPPoE(int* handle, const TPppoeInfo* info, int reserved, int* error);

VYK_API int VYK_GetQos(int* handle, TQosInfo* info, int reserved, int* error);
VYK_API int VYK_SetQos(int* handle, const TQosInfo* info, int reserved, int* error);

VYK_API int VYK_GetTSnmp(int* handle, TTSnmpInfo* info, int reserved, int* error);
VYK_API int VYK_SetTSnmp(int* handle, const TTSnmpInfo* info, int reserved, int* error);

// Reads 802.1x into *info and the start tags of protocoltype and then eapolversion into caps,
// which must hold VYK_8021X_CAPS_BYTES bytes (as VYK_GetDdns).
VYK_API int VYK_Get8021x(int* handle, T8021xInfo* info, int reserved, char* caps, int reserved2,
                         int* error);
VYK_API int VYK_Set8021x(int* handle, const T8021xInfo* info, int reserved, int* error);

// Reads UPnP into *info and up to itemCount port mappings into items. The array's room is
// itemCount items, and no more than *itemBytes bytes of it (itemBytes is only read; null: the
// count alone decides); that room is cleared and filled in the reply's order, the rest of the
// list dropped (how many the camera has is not reported). The whole 73-byte record is cleared
// whatever recordLength says.
VYK_API int VYK_GetUPnP(int* handle, TUpnpInfo* info, int recordLength, TUpnpPortMap* items,
                        int itemCount, int* itemBytes, int* error);
// Sets UPnP with the first itemCount port mappings of items (their state is not sent); once the
// request is built, *itemBytes = itemCount * 46 (0 for a count below 1; null: not written). A
// null items array with a count above 0 fails with 8.
VYK_API int VYK_SetUPnP(int* handle, const TUpnpInfo* info, int reserved, const TUpnpPortMap* items,
                        int itemCount, int* itemBytes, int* error);

#ifdef __cplusplus
}
#endif
