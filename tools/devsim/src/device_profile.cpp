// The records a simulated discovery device reports, and the address helpers its checks use.
#include "devsim/device_profile.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "ostrawick/address_text.h"

namespace devsim {

namespace {

// Copies text into a fixed field, cut to the field's size; the rest of the field stays zero, so
// a text that fills the field has no terminator.
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

// The link-local address formed from the MAC (modified EUI-64).
Ipv6Address LinkLocal(const MacAddress& mac) {
    Ipv6Address a{};
    a[0] = 0xFE;
    a[1] = 0x80;
    a[8] = static_cast<uint8_t>(mac[0] ^ 0x02);
    a[9] = mac[1];
    a[10] = mac[2];
    a[11] = 0xFF;
    a[12] = 0xFE;
    a[13] = mac[3];
    a[14] = mac[4];
    a[15] = mac[5];
    return a;
}

}  // namespace

TDevItem MakeDevItem(const DeviceProfile& profile, uint32_t runTimeSec, bool ipv6Record) {
    TDevItem item;
    std::memset(&item, 0, sizeof(item));
    std::memcpy(item.tMac.abyMac, profile.mac.data(), 6);
    item.byNetSel = profile.netSel;
    item.byDhcp = profile.dhcp;
    item.dwIp = profile.ip;
    item.dwMask = profile.mask;
    item.dwGateway = profile.gateway;
    item.dwRunTime = runTimeSec;
    item.dwDevType = profile.typeCode;
    item.byPlatAddrType = profile.platAddrType;
    item.dwPlatIp = profile.platIp;
    PutText(item.szPlatDomain, profile.platDomain);
    item.wPlatPort = profile.platPort;
    item.byModelKind = profile.model.empty() ? 0 : profile.modelKind;
    item.byPlatFlag = profile.platFlag;
    item.byUpgFlag = profile.upgradeFlag;
    item.byAbility = profile.ability;
    PutText(item.szDevName, profile.name);
    PutText(item.szSerial, profile.serial);
    PutText(item.szModel, profile.model);
    PutText(item.szUpgradeId, profile.upgradeId);
    item.wExtMark = profile.extMark;
    PutText(item.szVersion, profile.version);
    item.wActState = profile.activated ? DEV_ACT_ACTIVATED : DEV_ACT_NOT_ACTIVATED;
    std::memcpy(item.abyRecoverKey, profile.recoveryKey.data(), profile.recoveryKey.size());
    PutText(item.szProtoVer, profile.protoVersion);
    PutText(item.szMail, profile.mail);
    item.dwAbilityValid = profile.abilityValid ? 1 : 0;
    if (profile.hasIpv6) {
        item.tIpv6.byIpv6Mode = ipv6Record ? 1 : 0;
        item.tIpv6.byDhcp = profile.ipv6Dhcp;
        std::memcpy(item.tIpv6.abyAddr, profile.ipv6.data(), 16);
        item.tIpv6.dwPrefix = profile.ipv6Prefix;
        std::memcpy(item.tIpv6.abyGateway, profile.ipv6Gateway.data(), 16);
        const Ipv6Address linkLocal = LinkLocal(profile.mac);
        std::memcpy(item.tIpv6.abyLinkLocal, linkLocal.data(), 16);
        item.tIpv6.dwLinkPrefix = 64;
    }
    const std::string key = FormatDevKey(profile.mac.data(), ipv6Record && profile.hasIpv6);
    PutText(item.szDevKey, key);
    return item;
}

bool ParseIpv4(const std::string& text, uint32_t* ip) {
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) {
        return false;
    }
    *ip = ntohl(addr.s_addr);
    return true;
}

bool IsValidMask(uint32_t mask) {
    const uint32_t inverted = ~mask;
    // Leading ones only: the inverted mask is a run of low ones, so adding one clears it.
    if ((inverted & (inverted + 1)) != 0) {
        return false;
    }
    const int ones = __builtin_popcount(mask);
    return ones >= 2 && ones <= 30;
}

bool IsValidGatewayFor(uint32_t ip, uint32_t mask, uint32_t gateway) {
    if (gateway == 0) {
        return true;
    }
    if ((gateway & mask) != (ip & mask)) {
        return false;
    }
    const uint32_t host = gateway & ~mask;
    return host != 0 && host != ~mask;
}

}  // namespace devsim
