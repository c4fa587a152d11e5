#pragma once
// A camera's radio links and position over HTTP/XML: the wireless LAN client, the mobile
// network, the Wi-Fi probe with its list of probed terminals, and GPS. Every export takes the
// handle by pointer and the caller's error variable last, returns 1 on success and 0 on failure
// with *error = 6 (not logged in), 7 (no free buffer), 8 (request not built: a null record, a
// text that cannot be converted, or a request that does not fit its buffer; nothing is sent),
// 9 (exchange failed, or a reply that cannot be read, a text that cannot be converted included)
// or the camera's status; 0 with *error
// untouched when the library is not started or the handle is unknown; 4 when the interface
// object cannot be made. A get clears its record before reading; a field whose element the reply
// lacks stays cleared, a text is cut to 63 characters, and a reply without the feature element
// leaves the record cleared and still succeeds. Records are packed, texts zero-terminated.
// Usable from C and C++.
#include "vopkit/vykapi.h"

#pragma pack(push, 1)
// The wireless LAN client settings (72 bytes).
typedef struct {
    char mode[5];
    char ssid[33];
    char securitytype[5];
    char encrypttype[5];
    char password[17];
    uint16_t channel;
    char apband[5];
} TWlanInfo;

// The mobile network (388 bytes). username is read, never sent; addresses are dotted texts.
typedef struct {
    uint8_t enable;
    uint8_t usedefaultapn;
    char apn[33];
    char num[33];
    char username[64];
    char password[64];
    char carrieroperator[16];
    char authentication[16];
    char networksystem[16];
    char networkstatus[16];
    char sigstatus[16];
    char imei[16];
    char ipaddress[16];
    char subnetmask[16];
    char defaultgateway[16];
    char dns1[16];
    char dns2[16];
    char simcard[16];
} TMobileNetworkInfo;

// The Wi-Fi probe settings (1074 bytes). longitude and latitude are whole numbers (a set sends
// them in millionths); the scaled values are the first two attributes of the element divided by
// ten to the power of its third, clamped to the 32-bit range; macattrflag is 1 when the first
// attribute of macenable is exactly "true". address is GBK here and UTF-8 on the wire: a text
// that has no form in the other set fails the call. macattrflag, the scaled values and
// devicenum (the number of probed terminals, read by VYK_GetWifiProbe) are not sent.
typedef struct {
    uint8_t enable;
    uint8_t reportplatform;
    uint8_t macattrflag;
    uint8_t macenable;
    uint8_t signalenable;
    uint8_t timenable;
    int32_t longitude;
    int32_t longitudescaled1;
    int32_t longitudescaled2;
    int32_t latitude;
    int32_t latitudescaled1;
    int32_t latitudescaled2;
    char provincecode[260];
    char citycode[260];
    char areacode[260];
    char address[260];
    uint32_t devicenum;
} TWifiProbeInfo;

// One probed terminal (780 bytes).
typedef struct {
    char mac[260];
    char signal[260];
    char time[260];
} TWifiProbeDevice;

// The GPS position (149 bytes). Numbers beyond the 32-bit range are clamped to it.
typedef struct {
    uint8_t enable;
    char posmode[32];
    uint32_t rptinterval;
    char ewindicador[32];
    char nsindicador[32];
    char spdunit[8];
    char location[32];
    uint32_t speedmile;
    uint32_t speedkm;
} TGpsInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_WIRELESS_ASSERT static_assert
#else
#define VYK_WIRELESS_ASSERT _Static_assert
#endif
VYK_WIRELESS_ASSERT(sizeof(TWlanInfo) == 72, "TWlanInfo is 72 bytes");
VYK_WIRELESS_ASSERT(offsetof(TWlanInfo, password) == 48, "TWlanInfo.password at 48");
VYK_WIRELESS_ASSERT(offsetof(TWlanInfo, channel) == 65, "TWlanInfo.channel at 65");
VYK_WIRELESS_ASSERT(offsetof(TWlanInfo, apband) == 67, "TWlanInfo.apband at 67");
VYK_WIRELESS_ASSERT(sizeof(TMobileNetworkInfo) == 388, "TMobileNetworkInfo is 388 bytes");
VYK_WIRELESS_ASSERT(offsetof(TMobileNetworkInfo, username) == 68,
                    "TMobileNetworkInfo.username at 68");
VYK_WIRELESS_ASSERT(offsetof(TMobileNetworkInfo, carrieroperator) == 196,
                    "TMobileNetworkInfo.carrieroperator at 196");
VYK_WIRELESS_ASSERT(offsetof(TMobileNetworkInfo, simcard) == 372,
                    "TMobileNetworkInfo.simcard at 372");
VYK_WIRELESS_ASSERT(sizeof(TWifiProbeInfo) == 1074, "TWifiProbeInfo is 1074 bytes");
VYK_WIRELESS_ASSERT(offsetof(TWifiProbeInfo, longitude) == 6, "TWifiProbeInfo.longitude at 6");
VYK_WIRELESS_ASSERT(offsetof(TWifiProbeInfo, latitude) == 18, "TWifiProbeInfo.latitude at 18");
VYK_WIRELESS_ASSERT(offsetof(TWifiProbeInfo, provincecode) == 30,
                    "TWifiProbeInfo.provincecode at 30");
VYK_WIRELESS_ASSERT(offsetof(TWifiProbeInfo, address) == 810, "TWifiProbeInfo.address at 810");
VYK_WIRELESS_ASSERT(offsetof(TWifiProbeInfo, devicenum) == 1070,
                    "TWifiProbeInfo.devicenum at 1070");
VYK_WIRELESS_ASSERT(sizeof(TWifiProbeDevice) == 780, "TWifiProbeDevice is 780 bytes");
VYK_WIRELESS_ASSERT(sizeof(TGpsInfo) == 149, "TGpsInfo is 149 bytes");
VYK_WIRELESS_ASSERT(offsetof(TGpsInfo, rptinterval) == 33, "TGpsInfo.rptinterval at 33");
VYK_WIRELESS_ASSERT(offsetof(TGpsInfo, spdunit) == 101, "TGpsInfo.spdunit at 101");
VYK_WIRELESS_ASSERT(offsetof(TGpsInfo, speedmile) == 141, "TGpsInfo.speedmile at 141");
#undef VYK_WIRELESS_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// The wireless LAN client, the mobile network and the Wi-Fi probe settings: the get reads the
// record, the set sends it. The int argument is not read. VYK_GetWifiProbe reads the settings
// and then the number of probed terminals into devicenum: when that second request fails, the
// call returns 0 with its error and the settings already read.
VYK_API int VYK_GetWlanInfo(int* handle, TWlanInfo* info, int reserved, int* error);
VYK_API int VYK_SetWlanInfo(int* handle, const TWlanInfo* info, int reserved, int* error);
VYK_API int VYK_GetMobilenetwork(int* handle, TMobileNetworkInfo* info, int reserved, int* error);
VYK_API int VYK_SetMobilenetwork(int* handle, const TMobileNetworkInfo* info, int reserved,
                                 int* error);
VYK_API int VYK_GetWifiProbe(int* handle, TWifiProbeInfo* info, int reserved, int* error);
VYK_API int VYK_SetWifiProbe(int* handle, const TWifiProbeInfo* info, int reserved, int* error);

// Reads the probed terminals into devices, an array of bytes bytes (cleared first): as many
// items as the device lists and the array holds whole.
VYK_API int VYK_GetWifiProbeList(int* handle, TWifiProbeDevice* devices, int bytes, int* error);

// Reads the GPS position. The int argument is not read.
VYK_API int VYK_GetGpsInfo(int* handle, TGpsInfo* info, int reserved, int* error);

#ifdef __cplusplus
}
#endif
