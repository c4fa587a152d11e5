#pragma once
// A found device numbered n, as the discovery callback delivers it: its own MAC
// (00-1A-2B-n), address 127.0.0.(n + 1) in 127.0.0.0/8, activated, IPv4 key.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ostrawick/address_text.h"
#include "ostrawick/records.h"

inline TDevItem MakeFoundDevice(uint32_t n) {
    TDevItem item;
    std::memset(&item, 0, sizeof(item));
    const uint8_t mac[6] = {0x00,
                            0x1A,
                            0x2B,
                            static_cast<uint8_t>(n >> 16),
                            static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n)};
    std::memcpy(item.tMac.abyMac, mac, 6);
    item.dwIp = 0x7F000001 + n;
    item.dwMask = 0xFF000000;
    item.dwGateway = 0x7F000001;
    item.dwRunTime = 3661;
    item.wActState = DEV_ACT_ACTIVATED;
    std::snprintf(item.szDevName, sizeof(item.szDevName), "cam-%u", n);
    std::snprintf(item.szVersion, sizeof(item.szVersion), "7.1.0.%u", n);
    const std::string key = FormatDevKey(mac, false);
    std::memcpy(item.szDevKey, key.c_str(), key.size());
    return item;
}
