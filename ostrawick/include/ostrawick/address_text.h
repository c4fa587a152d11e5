#pragma once
// The text forms of the addresses in the discovery records: MAC, IPv4 and IPv6 addresses and the
// device key. The library, the program and the simulated devices print them with these, so a
// device reads the same everywhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// "00-1A-2B-3C-4D-5E": six upper-case two-digit groups, first byte first. text must hold at
// least MAC_TEXT_SIZE bytes. MAC and IPv4 texts are written digit by digit: a list of thousands
// of devices prints them for every row.
constexpr size_t MAC_TEXT_SIZE = 18;
inline void MacToText(const uint8_t mac[6], char* text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 6; ++i) {
        *text++ = kHex[mac[i] >> 4];
        *text++ = kHex[mac[i] & 0xF];
        *text++ = i < 5 ? '-' : '\0';
    }
}

inline std::string MacToText(const uint8_t mac[6]) {
    char text[MAC_TEXT_SIZE];
    MacToText(mac, text);
    return text;
}

// Dotted text of a host-order IPv4 number (first octet in the most significant byte).
inline std::string Ipv4ToText(uint32_t ip) {
    char text[16];
    char* out = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned octet = (ip >> shift) & 0xFF;
        if (octet >= 100) {
            *out++ = static_cast<char>('0' + octet / 100);
        }
        if (octet >= 10) {
            *out++ = static_cast<char>('0' + octet / 10 % 10);
        }
        *out++ = static_cast<char>('0' + octet % 10);
        *out++ = '.';
    }
    return std::string(text, static_cast<size_t>(out - text - 1));
}

// Prints a byte-form (network order) IPv6 address as eight lower-case groups without leading
// zeros and without shortening, e.g. 2001:db8:0:0:0:0:0:1. text must hold at least
// IPV6_TEXT_SIZE bytes.
constexpr size_t IPV6_TEXT_SIZE = 40;
inline void Ipv6ToText(const uint8_t address[16], char* text) {
    unsigned g[8];
    for (int i = 0; i < 8; ++i) {
        g[i] = (static_cast<unsigned>(address[2 * i]) << 8) | address[2 * i + 1];
    }
    std::snprintf(text, IPV6_TEXT_SIZE, "%x:%x:%x:%x:%x:%x:%x:%x", g[0], g[1], g[2], g[3], g[4],
                  g[5], g[6], g[7]);
}

inline std::string Ipv6ToText(const uint8_t address[16]) {
    char text[IPV6_TEXT_SIZE];
    Ipv6ToText(address, text);
    return text;
}

// The device key: the MAC text, a colon and "ipv4" or "ipv6", e.g. 00-1A-2B-3C-4D-5E:ipv4.
inline std::string FormatDevKey(const uint8_t mac[6], bool bIpv6) {
    char text[MAC_TEXT_SIZE + 5];
    MacToText(mac, text);
    std::memcpy(text + MAC_TEXT_SIZE - 1, bIpv6 ? ":ipv6" : ":ipv4", 6);
    return text;
}
