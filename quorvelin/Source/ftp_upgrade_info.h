#pragma once
// The record that tells a device where to fetch its package (TFtpUpgradeInfo, the fourth
// argument of SendUpgradeMsgS and SendImporCfgMsgS): the FTP update service's address and
// control port for the device's address family, the built-in account and the package's path
// in the upgrade folder. Numbers in network byte order, every other byte zero.
#include <cstdint>
#include <string>

#include "devitem.h"

// The FTP path of a package is this folder followed by the package's file name.
inline const std::string kFtpUpgradeFolder = "/VTL Update Files/";
constexpr const char* kFtpUpgradeUser = "admin";

// What a record is made of.
struct TFtpInfoSource {
    bool ipv6 = false;  // the device is reached over IPv6
    uint16_t fileType = 0;
    // IPv4 device: the local address facing it (host order) and its service's control port.
    uint32_t localIpv4 = 0;
    uint16_t portIpv4 = 0;
    // IPv6 device: the local IPv6 address text and its service's control port.
    std::string localIpv6;
    uint16_t portIpv6 = 0;
    std::string password;  // of the built-in account
    std::string fileName;  // in the ANSI code page
};

// Whether the device is reached over IPv6: its IPv6 mode byte is 1 and its address is set.
inline bool IsIpv6Device(const TDevItem& item) {
    return IsIpv6Set(item.tIpv6) != 0;
}

// Fills the record for the device (its IPv6 mode byte marks an IPv6 record). False, with the record zeroed, when the password or the
// path does not fit its field (nothing is cut short) or the IPv6 text is not an address.
bool MakeFtpUpgradeInfo(const TDevItem& device, const TFtpInfoSource& source,
                        TFtpUpgradeInfo* info);
