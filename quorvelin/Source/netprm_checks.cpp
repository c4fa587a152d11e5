// The checks of a fixed address.
#include "netprm_checks.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "public.h"

namespace {

constexpr uint32_t kFirstMulticastOctet = 224;
constexpr size_t kMaxPrefixDigits = 3;
constexpr uint32_t kMinPrefix = 3;
constexpr uint32_t kMaxPrefix = 127;
constexpr size_t kPortDigits = 5;
constexpr uint32_t kMaxPort = 65535;

// The unspecified address and the multicast addresses (ff00::/8) name no single device.
bool IsUnassignable(const uint8_t addr[16]) {
    static const uint8_t kZero[16] = {};
    return addr[0] == 0xFF || std::memcmp(addr, kZero, sizeof(kZero)) == 0;
}

}  // namespace

std::optional<TNetRefusal> CheckFixedIpv4(uint32_t ip, uint32_t mask, uint32_t gateway) {
    const uint32_t first = ip >> 24;
    const uint32_t host = ip & ~mask;
    if (first == 0 || first >= kFirstMulticastOctet || host == 0 || host == ~mask) {
        return TNetRefusal{"iperror", true, ENetField::Address};
    }
    if (IsValidNetMask(mask) == 0) {
        return TNetRefusal{"ipsubnet", true, ENetField::Mask};
    }
    if (IsValidGateway(mask, ip, gateway) == 0) {
        return TNetRefusal{"ipgateway", false, ENetField::None};
    }
    return std::nullopt;
}

bool ParseIpv6Bytes(std::string_view text, uint8_t bytes[16]) {
    if (text.size() > kMaxIpv6Text) {
        return false;
    }
    uint32_t words[4] = {};
    // The text is copied into a string because a string_view need not end in a null character.
    // Parsing into local words leaves the caller's bytes alone on failure.
    if (ParseIpv6(words, std::string(text).c_str()) == 0) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        // The most significant byte goes first: a word of 0xFE800000 becomes FE 80 00 00.
        bytes[4 * i] = static_cast<uint8_t>(words[i] >> 24);
        bytes[4 * i + 1] = static_cast<uint8_t>(words[i] >> 16);
        bytes[4 * i + 2] = static_cast<uint8_t>(words[i] >> 8);
        bytes[4 * i + 3] = static_cast<uint8_t>(words[i]);
    }
    return true;
}

uint32_t PrefixValue(std::string_view text) {
    // The length limit also rules out overflow, since four digits give at most 9999.
    if (text.empty() || text.size() > kMaxPrefixDigits + 1) {
        return 0;
    }
    uint32_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            return 0;
        }
        value = value * 10 + static_cast<uint32_t>(ch - '0');
    }
    return value;
}

bool IsIpv6LinkLocal(const uint8_t addr[16]) {
    // The mask keeps the top two bits of the second byte, so FE80 to FEBF match and FEC0 does not.
    return addr[0] == 0xFE && (addr[1] & 0xC0) == 0x80;
}

std::optional<TNetRefusal> CheckFixedIpv6(std::string_view addr, std::string_view prefix,
                                          std::string_view gateway, TFixedIpv6* fixed) {
    // Collected locally and copied out at the end, so a refusal leaves *fixed unchanged.
    TFixedIpv6 read{};
    // A text the pattern accepts that gives no address (a dotted IPv4 ending, a zone) is
    // refused too: nothing could be sent for it.
    if (IsValidIpv6Text(addr) == 0 || !ParseIpv6Bytes(addr, read.addr) ||
        IsUnassignable(read.addr)) {
        return TNetRefusal{"iperror", true, ENetField::None};
    }
    if (IsValidIpv6Text(gateway) == 0 || !ParseIpv6Bytes(gateway, read.gateway)) {
        return TNetRefusal{"gatewayerror", true, ENetField::None};
    }
    read.prefix = PrefixValue(prefix);
    // The length is tested separately because PrefixValue accepts four digits: "0064" reads as 64
    // but is refused here.
    if (prefix.size() > kMaxPrefixDigits || read.prefix < kMinPrefix || read.prefix > kMaxPrefix) {
        return TNetRefusal{"ipsubnet", true, ENetField::None};
    }
    if (IsIpv6LinkLocal(read.addr)) {
        return TNetRefusal{"ipv6error", true, ENetField::None};
    }
    *fixed = read;
    return std::nullopt;
}

uint32_t PortTextValue(std::string_view text) {
    uint32_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') {
            return 0;
        }
        // Capping at every step prevents overflow on long texts: from 65536 the next step gives at
        // most 655369, which is capped again. Further digits therefore cannot bring a too large
        // value back into range.
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(ch - '0'), kMaxPort + 1);
    }
    return value;
}

bool IsValidPortText(std::string_view text) {
    const uint32_t value = PortTextValue(text);
    // Leading zeros count towards the length: "00080" passes as port 80, "000080" does not. An
    // empty text has the value 0 and fails.
    return text.size() <= kPortDigits && value >= 1 && value <= kMaxPort;
}
