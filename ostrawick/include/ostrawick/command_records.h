#pragma once
// Command records that the caller fills and the discovery library carries to a device. The
// library and the device read them, so their layouts are fixed byte for byte: packed,
// little-endian unless a field says otherwise, every reserved byte zero.
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Network parameters of one device (SendNetPrmMsgS). Bytes 4 to 17 have the layout of bytes 6 to
// 19 of TDevItem, bytes 18 to 89 that of TDevItem bytes 28 to 99, and bytes 98 to 135 are the
// first 38 bytes of a TIpv6Param.
struct TNetPrmInfo {
    uint32_t dwFlags;  // bit 0 always 1; bit 1: change the registration platform
    uint8_t byNetSel;
    uint8_t byDhcp;  // 1 = IPv4 address by DHCP
    uint32_t dwIp;   // host order, first octet in the most significant byte
    uint32_t dwMask;
    uint32_t dwGateway;
    uint8_t byPlatAddrType;  // 0 = platform by IPv4 address, 1 = by domain name
    uint8_t byReserved19;
    uint32_t dwPlatIp;
    char szPlatDomain[64];
    uint16_t wPlatPort;
    uint8_t abyReserved90[8];
    uint8_t byIpv6Mode;  // 1 = the record carries IPv6 parameters
    uint8_t byIpv6Dhcp;
    uint8_t abyIpv6Addr[16];  // network byte order
    uint32_t dwIpv6Prefix;
    uint8_t abyIpv6Gateway[16];  // network byte order
};

// Registration-server parameters (SendFalmorSvrPrmMsgS).
struct TFalmorSvrPrm {
    uint32_t dwEnable;  // 1 = registration on
    uint16_t wPort;
    char szSvrAddr[64];
};

// Where a device fetches an upgrade or configuration package (SendUpgradeMsgS,
// SendImporCfgMsgS). Numbers in network byte order.
struct TFtpUpgradeInfo {
    uint16_t wFileType;  // 8 = configuration or language-package import
    uint32_t dwFtpIp;    // IPv4 address of the FTP server; 0 for an IPv6 device
    uint16_t wFtpPort;   // control port of the IPv4 service; 0 for an IPv6 device
    char szUser[64];
    char szPassword[64];
    char szFilePath[260];
    uint8_t byIpv6;  // 1 for an IPv6 device
    uint8_t abyFtpIpv6[16];
    uint16_t wFtpPortV6;
};

#pragma pack(pop)

static_assert(sizeof(TNetPrmInfo) == 136);
static_assert(offsetof(TNetPrmInfo, dwFlags) == 0);
static_assert(offsetof(TNetPrmInfo, byNetSel) == 4);
static_assert(offsetof(TNetPrmInfo, byDhcp) == 5);
static_assert(offsetof(TNetPrmInfo, dwIp) == 6);
static_assert(offsetof(TNetPrmInfo, dwMask) == 10);
static_assert(offsetof(TNetPrmInfo, dwGateway) == 14);
static_assert(offsetof(TNetPrmInfo, byPlatAddrType) == 18);
static_assert(offsetof(TNetPrmInfo, byReserved19) == 19);
static_assert(offsetof(TNetPrmInfo, dwPlatIp) == 20);
static_assert(offsetof(TNetPrmInfo, szPlatDomain) == 24);
static_assert(offsetof(TNetPrmInfo, wPlatPort) == 88);
static_assert(offsetof(TNetPrmInfo, abyReserved90) == 90);
static_assert(offsetof(TNetPrmInfo, byIpv6Mode) == 98);
static_assert(offsetof(TNetPrmInfo, byIpv6Dhcp) == 99);
static_assert(offsetof(TNetPrmInfo, abyIpv6Addr) == 100);
static_assert(offsetof(TNetPrmInfo, dwIpv6Prefix) == 116);
static_assert(offsetof(TNetPrmInfo, abyIpv6Gateway) == 120);

static_assert(sizeof(TFalmorSvrPrm) == 70);
static_assert(offsetof(TFalmorSvrPrm, dwEnable) == 0);
static_assert(offsetof(TFalmorSvrPrm, wPort) == 4);
static_assert(offsetof(TFalmorSvrPrm, szSvrAddr) == 6);

static_assert(sizeof(TFtpUpgradeInfo) == 415);
static_assert(offsetof(TFtpUpgradeInfo, wFileType) == 0);
static_assert(offsetof(TFtpUpgradeInfo, dwFtpIp) == 2);
static_assert(offsetof(TFtpUpgradeInfo, wFtpPort) == 6);
static_assert(offsetof(TFtpUpgradeInfo, szUser) == 8);
static_assert(offsetof(TFtpUpgradeInfo, szPassword) == 72);
static_assert(offsetof(TFtpUpgradeInfo, szFilePath) == 136);
static_assert(offsetof(TFtpUpgradeInfo, byIpv6) == 396);
static_assert(offsetof(TFtpUpgradeInfo, abyFtpIpv6) == 397);
static_assert(offsetof(TFtpUpgradeInfo, wFtpPortV6) == 413);
