#pragma once
// The records the discovery library hands to its caller: a found device, the answer to a
// command and an upgrade progress report, with the values of their fields and the rules for
// reading them. They cross the boundary between the library and the program, so their layouts
// are fixed byte for byte: packed, little-endian, every reserved byte kept.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#pragma pack(push, 1)

// The six bytes of a MAC address, first byte first.
struct TDMacAddr {
    uint8_t abyMac[6];
};

// The IPv6 block inside every device record. Addresses are in network byte order as delivered.
struct TIpv6Param {
    uint8_t byIpv6Mode;  // 1 = IPv6 device
    uint8_t byDhcp;      // 1 = the IPv6 address comes from DHCP
    uint8_t abyAddr[16];
    uint32_t dwPrefix;
    uint8_t abyGateway[16];
    uint8_t abyLinkLocal[16];
    uint32_t dwLinkPrefix;
};

// One found device. IPv4 addresses are in host order (first octet in the most significant
// byte). Texts are NUL-terminated only when shorter than their field.
struct TDevItem {
    TDMacAddr tMac;
    uint8_t byNetSel;
    uint8_t byDhcp;
    uint32_t dwIp;
    uint32_t dwMask;
    uint32_t dwGateway;
    uint32_t dwRunTime;
    uint32_t dwDevType;
    uint8_t byPlatAddrType;  // 0 = platform given by IPv4 address, 1 = by domain name
    uint8_t byReserved29;
    uint32_t dwPlatIp;
    char szPlatDomain[64];
    uint16_t wPlatPort;
    uint8_t byReserved100;
    uint8_t byModelKind;  // nonzero = szModel holds the model text
    uint8_t byPlatFlag;
    uint8_t byUpgFlag;
    uint8_t byAbility;  // meaningful only when dwAbilityValid is nonzero
    uint8_t abyReserved105[3];
    char szDevName[99];
    char szSerial[11];
    char szModel[33];
    char szUpgradeId[14];
    uint8_t byReserved265;
    uint16_t wExtMark;  // DEV_EXT_MARK = extended device
    char szVersion[64];
    uint16_t wActState;  // DEV_ACT_* below
    uint8_t abyRecoverKey[32];
    char szProtoVer[16];
    char szMail[64];
    uint32_t dwAbilityValid;
    TIpv6Param tIpv6;
    char szDevKey[32];
    int32_t dwPwdSaved;  // 1 = szPwd holds a password from the device-list import
    char szPwd[32];
};

// The answer to one command.
struct TDevAck {
    TDMacAddr tMac;
    uint32_t dwResult;  // 0 success, other values are result codes
};

// One upgrade progress report.
struct TDevUpgradeState {
    TDMacAddr tMac;
    uint32_t dwState;  // report kind 1, 2 or 3
    uint8_t abyReserved10[2];
    uint32_t dwValue;
};

#pragma pack(pop)

static_assert(sizeof(TDMacAddr) == 6);

static_assert(sizeof(TIpv6Param) == 58);
static_assert(offsetof(TIpv6Param, byIpv6Mode) == 0);
static_assert(offsetof(TIpv6Param, byDhcp) == 1);
static_assert(offsetof(TIpv6Param, abyAddr) == 2);
static_assert(offsetof(TIpv6Param, dwPrefix) == 18);
static_assert(offsetof(TIpv6Param, abyGateway) == 22);
static_assert(offsetof(TIpv6Param, abyLinkLocal) == 38);
static_assert(offsetof(TIpv6Param, dwLinkPrefix) == 54);

static_assert(sizeof(TDevItem) == 576);
static_assert(offsetof(TDevItem, tMac) == 0);
static_assert(offsetof(TDevItem, byNetSel) == 6);
static_assert(offsetof(TDevItem, byDhcp) == 7);
static_assert(offsetof(TDevItem, dwIp) == 8);
static_assert(offsetof(TDevItem, dwMask) == 12);
static_assert(offsetof(TDevItem, dwGateway) == 16);
static_assert(offsetof(TDevItem, dwRunTime) == 20);
static_assert(offsetof(TDevItem, dwDevType) == 24);
static_assert(offsetof(TDevItem, byPlatAddrType) == 28);
static_assert(offsetof(TDevItem, byReserved29) == 29);
static_assert(offsetof(TDevItem, dwPlatIp) == 30);
static_assert(offsetof(TDevItem, szPlatDomain) == 34);
static_assert(offsetof(TDevItem, wPlatPort) == 98);
static_assert(offsetof(TDevItem, byReserved100) == 100);
static_assert(offsetof(TDevItem, byModelKind) == 101);
static_assert(offsetof(TDevItem, byPlatFlag) == 102);
static_assert(offsetof(TDevItem, byUpgFlag) == 103);
static_assert(offsetof(TDevItem, byAbility) == 104);
static_assert(offsetof(TDevItem, abyReserved105) == 105);
static_assert(offsetof(TDevItem, szDevName) == 108);
static_assert(offsetof(TDevItem, szSerial) == 207);
static_assert(offsetof(TDevItem, szModel) == 218);
static_assert(offsetof(TDevItem, szUpgradeId) == 251);
static_assert(offsetof(TDevItem, byReserved265) == 265);
static_assert(offsetof(TDevItem, wExtMark) == 266);
static_assert(offsetof(TDevItem, szVersion) == 268);
static_assert(offsetof(TDevItem, wActState) == 332);
static_assert(offsetof(TDevItem, abyRecoverKey) == 334);
static_assert(offsetof(TDevItem, szProtoVer) == 366);
static_assert(offsetof(TDevItem, szMail) == 382);
static_assert(offsetof(TDevItem, dwAbilityValid) == 446);
static_assert(offsetof(TDevItem, tIpv6) == 450);
static_assert(offsetof(TDevItem, szDevKey) == 508);
static_assert(offsetof(TDevItem, dwPwdSaved) == 540);
static_assert(offsetof(TDevItem, szPwd) == 544);

static_assert(sizeof(TDevAck) == 10);
static_assert(offsetof(TDevAck, tMac) == 0);
static_assert(offsetof(TDevAck, dwResult) == 6);

static_assert(sizeof(TDevUpgradeState) == 16);
static_assert(offsetof(TDevUpgradeState, tMac) == 0);
static_assert(offsetof(TDevUpgradeState, dwState) == 6);
static_assert(offsetof(TDevUpgradeState, abyReserved10) == 10);
static_assert(offsetof(TDevUpgradeState, dwValue) == 12);

// wExtMark of an extended device (password reset, registration platform and login group offered,
// web page opened through the shell).
constexpr uint16_t DEV_EXT_MARK = 0xF7F8;

// wActState values.
constexpr uint16_t DEV_ACT_NOT_ACTIVATED = 0;
constexpr uint16_t DEV_ACT_ACTIVATED = 1;
constexpr uint16_t DEV_ACT_OFFLINE = 2;
constexpr uint16_t DEV_ACT_ABNORMAL = 0xFFFF;

// byAbility bits.
constexpr uint8_t DEV_ABILITY_REBOOT = 0x01;
constexpr uint8_t DEV_ABILITY_UPGRADE = 0x02;

// 1 when the block marks an IPv6 device: mode 1 and a nonzero address (a record with mode 1 and
// an all-zero address counts as an IPv4 device).
inline int IsIpv6Set(const TIpv6Param& ipv6) {
    if (ipv6.byIpv6Mode != 1) {
        return 0;
    }
    for (uint8_t b : ipv6.abyAddr) {
        if (b != 0) {
            return 1;
        }
    }
    return 0;
}

// A text field read up to its terminator or, when it fills the field, up to the field's end.
inline std::string FieldText(const char* field, size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    return std::string(field, nul ? static_cast<const char*>(nul) - field : size);
}

template <size_t N>
inline std::string FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}
