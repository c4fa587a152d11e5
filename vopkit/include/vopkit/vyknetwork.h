#pragma once
// A camera's service ports and TCP/IP settings over HTTP/XML. Every export takes the handle by
// pointer and the caller's error variable last, returns 1 on success and 0 on failure with
// *error = 6 (not logged in), 7 (no free buffer), 8 (request not built, a null record included),
// 9 (exchange failed, or a reply that cannot be read) or the camera's status; 0 with *error
// untouched when the library is not started or the handle is unknown; 4 when the interface object
// cannot be made. Records are packed, numbers little-endian, texts zero-terminated: a text read
// from a reply is cut to its field (and to 63 characters), a text sent goes up to its terminator
// and never beyond its field. IPv4 addresses held as numbers are in host byte order: a.b.c.d is
// a<<24 | b<<16 | c<<8 | d, read from and sent as dotted text. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_MAC_TEXT_BYTES 18
#define VYK_NET_TEXT_BYTES 260

#pragma pack(push, 1)
// The service ports (8 bytes).
typedef struct {
    uint16_t httpport;
    uint16_t httpsport;
    uint16_t rtspport;
    uint16_t multicastport;
} TNetPortInfo;

// The IPv4 block of the TCP/IP settings (element v4; 794 bytes).
typedef struct {
    uint8_t addresstype;  // 0 "static", 1 "dynamic"
    uint8_t autodns;      // 1 true, 0 false
    uint32_t subnetmask;  // IPv4 number
    uint32_t defaultgateway;
    uint32_t ipaddress;
    char multicast[VYK_NET_TEXT_BYTES];
    char dnsserver1[VYK_NET_TEXT_BYTES];
    char dnsserver2[VYK_NET_TEXT_BYTES];
} TIpv4Info;

// The IPv6 block of the TCP/IP settings (element v6; 1050 bytes), only read.
typedef struct {
    uint8_t ipmode;  // 0 "auto", 1 "manual", 2 "route"
    uint8_t autodns;
    uint32_t subnetmask;  // the prefix as a decimal number
    uint32_t defaultgateway;
    char ipaddress[VYK_NET_TEXT_BYTES];
    char multicast[VYK_NET_TEXT_BYTES];
    char dnsserver1[VYK_NET_TEXT_BYTES];
    char dnsserver2[VYK_NET_TEXT_BYTES];
} TIpv6Info;

// The TCP/IP settings (1866 bytes).
typedef struct {
    char mac[VYK_MAC_TEXT_BYTES];
    uint32_t mtu;
    TIpv4Info v4;
    TIpv6Info v6;
} TIpInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_NETWORK_ASSERT static_assert
#else
#define VYK_NETWORK_ASSERT _Static_assert
#endif
VYK_NETWORK_ASSERT(sizeof(TNetPortInfo) == 8, "TNetPortInfo is 8 bytes");
VYK_NETWORK_ASSERT(offsetof(TNetPortInfo, rtspport) == 4, "TNetPortInfo.rtspport at 4");
VYK_NETWORK_ASSERT(offsetof(TNetPortInfo, multicastport) == 6, "TNetPortInfo.multicastport at 6");
VYK_NETWORK_ASSERT(sizeof(TIpv4Info) == 794, "TIpv4Info is 794 bytes");
VYK_NETWORK_ASSERT(offsetof(TIpv4Info, subnetmask) == 2, "TIpv4Info.subnetmask at 2");
VYK_NETWORK_ASSERT(offsetof(TIpv4Info, multicast) == 14, "TIpv4Info.multicast at 14");
VYK_NETWORK_ASSERT(offsetof(TIpv4Info, dnsserver2) == 534, "TIpv4Info.dnsserver2 at 534");
VYK_NETWORK_ASSERT(sizeof(TIpv6Info) == 1050, "TIpv6Info is 1050 bytes");
VYK_NETWORK_ASSERT(offsetof(TIpv6Info, ipaddress) == 10, "TIpv6Info.ipaddress at 10");
VYK_NETWORK_ASSERT(offsetof(TIpv6Info, dnsserver2) == 790, "TIpv6Info.dnsserver2 at 790");
VYK_NETWORK_ASSERT(sizeof(TIpInfo) == 1866, "TIpInfo is 1866 bytes");
VYK_NETWORK_ASSERT(offsetof(TIpInfo, mtu) == 18, "TIpInfo.mtu at 18");
VYK_NETWORK_ASSERT(offsetof(TIpInfo, v4) == 22, "TIpInfo.v4 at 22");
VYK_NETWORK_ASSERT(offsetof(TIpInfo, v6) == 816, "TIpInfo.v6 at 816");
#undef VYK_NETWORK_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the service ports into *info, cleared first; a port the reply lacks stays 0, and a reply
// without the ports leaves the record all zero and still succeeds. reserved is not read.
VYK_API int VYK_GetNetPort(int* handle, TNetPortInfo* info, int reserved, int* error);
// Sets the four ports. reserved is not read.
VYK_API int VYK_SetNetPort(int* handle, const TNetPortInfo* info, int reserved, int* error);

// Reads the TCP/IP settings into *info, cleared first. The address type counts only when the
// text is exactly "static" (0) or "dynamic" (1); the IPv4 DNS servers are read only when autodns
// is true; a v4 block without an address type, or a v6 block without an address mode, stays
// zero. A reply without the settings leaves the record all zero and still succeeds. reserved is
// not read.
VYK_API int VYK_GetIpInfo(int* handle, TIpInfo* info, int reserved, int* error);
// Sets mac, mtu and the IPv4 block (an address type other than 0 is sent as "dynamic"; the DNS
// servers are sent whatever autodns says); the IPv6 block is not sent. reserved is not read.
VYK_API int VYK_SetIpInfo(int* handle, const TIpInfo* info, int reserved, int* error);

#ifdef __cplusplus
}
#endif
