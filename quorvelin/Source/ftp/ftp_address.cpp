/*
 * Converts between FTP address arguments, printable text and socket address structures. The three
 * parsers split their argument with Split, check its numbers with ParseNumber and hand the address
 * text to MakeSockAddr, which fills in the structure of the family. TSockAddr keeps the address in
 * a sockaddr_storage, and its accessors choose the IPv4 or IPv6 layout by the stored family. Ports
 * are in host byte order at this interface and in network order inside the structure. Malformed
 * input yields an empty optional.
 */
#include "ftp/ftp_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ftp {

// A family other than AF_INET is read as IPv6, so a default-constructed address, all zero, gives
// port 0.
uint16_t TSockAddr::Port() const {
    if (Family() == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
}

void TSockAddr::SetPort(uint16_t port) {
    if (Family() == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = htons(port);
    }
}

uint32_t TSockAddr::Ipv4() const {
    if (Family() != AF_INET) {
        return 0;
    }
    return reinterpret_cast<const sockaddr_in*>(&ss)->sin_addr.s_addr;
}

bool TSockAddr::SameHost(const TSockAddr& other) const {
    if (Family() != other.Family()) {
        return false;
    }
    if (Family() == AF_INET) {
        return Ipv4() == other.Ipv4();
    }
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&other.ss)->sin6_addr, 16) == 0;
}

std::string FullIpv6Text(const uint8_t bytes[16]) {
    char text[48];
    char* p = text;
    for (int i = 0; i < 16; i += 2) {
        // Six bytes hold a colon, four digits and the terminator. p moves on by 4 for the first
        // group and by 5 for the other seven, so the text is 39 characters long and fits in 48.
        p += std::snprintf(p, 6, "%s%02x%02x", i == 0 ? "" : ":", bytes[i], bytes[i + 1]);
    }
    return text;
}

std::string AddressText(const TSockAddr& a) {
    if (a.Family() == AF_INET) {
        char text[INET_ADDRSTRLEN];
        const in_addr addr = reinterpret_cast<const sockaddr_in*>(&a.ss)->sin_addr;
        inet_ntop(AF_INET, &addr, text, sizeof(text));
        return text;
    }
    if (a.Family() == AF_INET6) {
        return FullIpv6Text(reinterpret_cast<const sockaddr_in6*>(&a.ss)->sin6_addr.s6_addr);
    }
    return std::string();
}

std::optional<TSockAddr> MakeSockAddr(int family, std::string_view text, uint16_t port) {
    // inet_pton needs a terminated string, which a string_view does not promise.
    const std::string t(text);
    TSockAddr a;
    if (family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(&a.ss);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        if (inet_pton(AF_INET, t.c_str(), &in->sin_addr) != 1) {
            return std::nullopt;
        }
        a.len = sizeof(sockaddr_in);
        return a;
    }
    if (family == AF_INET6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&a.ss);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (inet_pton(AF_INET6, t.c_str(), &in6->sin6_addr) != 1) {
            return std::nullopt;
        }
        a.len = sizeof(sockaddr_in6);
        return a;
    }
    return std::nullopt;
}

namespace {

// Accepts decimal digits with blanks around them and a value up to max; *out is written only on
// success. from_chars takes no sign for an unsigned value and reports overflow, and the ptr check
// refuses trailing text such as "12x".
bool ParseNumber(std::string_view s, unsigned max, unsigned* out) {
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    if (s.empty()) {
        return false;
    }
    unsigned v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size() || v > max) {
        return false;
    }
    *out = v;
    return true;
}

// Empty pieces are kept, so "a,,b" gives three parts and an empty text gives one; the callers'
// checks on the number of parts rely on this.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t pos = s.find(sep);
        parts.push_back(s.substr(0, pos));
        if (pos == std::string_view::npos) {
            return parts;
        }
        s.remove_prefix(pos + 1);
    }
}

}  // namespace

std::optional<TSockAddr> ParsePortIpv4(std::string_view arg) {
    const auto parts = Split(arg, ',');
    if (parts.size() != 6) {
        return std::nullopt;
    }
    unsigned v[6];
    for (int i = 0; i < 6; ++i) {
        if (!ParseNumber(parts[i], 255, &v[i])) {
            return std::nullopt;
        }
    }
    // The high byte comes first: "192,168,1,10,19,137" gives 19 * 256 + 137 = 5001.
    const uint16_t port = static_cast<uint16_t>(v[4] << 8 | v[5]);
    if ((v[0] | v[1] | v[2] | v[3]) == 0 || port == 0) {
        return std::nullopt;
    }
    char text[20];
    // Rebuilt from the parsed numbers, so blanks and leading zeros in the argument do not reach
    // inet_pton.
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", v[0], v[1], v[2], v[3]);
    return MakeSockAddr(AF_INET, text, port);
}

std::optional<TSockAddr> ParsePortIpv6(std::string_view arg) {
    const auto parts = Split(arg, ',');
    unsigned hi = 0;
    unsigned lo = 0;
    if (parts.size() != 3 || !ParseNumber(parts[1], 255, &hi) || !ParseNumber(parts[2], 255, &lo)) {
        return std::nullopt;
    }
    const uint16_t port = static_cast<uint16_t>(hi << 8 | lo);
    if (port == 0) {
        return std::nullopt;
    }
    return MakeSockAddr(AF_INET6, parts[0], port);
}

std::optional<TSockAddr> ParseEprt(std::string_view arg) {
    if (arg.size() < 2 || arg.front() < 33 || arg.front() > 126) {
        return std::nullopt;
    }
    const char d = arg.front();
    const auto parts = Split(arg.substr(1), d);
    // proto, address, port and the empty text after the closing delimiter.
    if (parts.size() != 4 || !parts[3].empty()) {
        return std::nullopt;
    }
    unsigned proto = 0;
    unsigned port = 0;
    if (!ParseNumber(parts[0], 2, &proto) || !ParseNumber(parts[2], 65535, &port) || port == 0) {
        return std::nullopt;
    }
    if (proto == 1) {
        return MakeSockAddr(AF_INET, parts[1], static_cast<uint16_t>(port));
    }
    if (proto == 2) {
        return MakeSockAddr(AF_INET6, parts[1], static_cast<uint16_t>(port));
    }
    // Protocol 0 passes the range check above and is refused here.
    return std::nullopt;
}

}  // namespace ftp
