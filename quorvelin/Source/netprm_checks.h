#pragma once
// The checks of a fixed address that the network dialogs and the batch network page share: an
// IPv4 address with its mask and gateway, or an IPv6 address with its prefix length and
// gateway as typed. A refusal names the language key of its message (the same key in
// "NetModify.xml" and "BatchPro.xml"), whether the message carries the warning icon, and the
// field that gets the focus.
#include <cstdint>
#include <optional>
#include <string_view>

enum class ENetField { None, Address, Mask };

struct TNetRefusal {
    const char* key;
    bool warning;
    ENetField focus;
};

// Address, mask and gateway in host order. Refused in this order: an address whose first octet
// is 0 or at least 224, or whose host part is all zeros or all ones ("iperror"); a mask that is
// not a run of 2 to 30 ones ("ipsubnet"); a gateway outside the address's subnet or on its
// network or broadcast address ("ipgateway", no icon). Nothing when all pass.
std::optional<TNetRefusal> CheckFixedIpv4(uint32_t ip, uint32_t mask, uint32_t gateway);

// Longest address or gateway text read (bytes).
constexpr size_t kMaxIpv6Text = 127;

// Reads an IPv6 address text into network byte order; false (bytes untouched) when the text is
// longer than kMaxIpv6Text or gives no address.
bool ParseIpv6Bytes(std::string_view text, uint8_t bytes[16]);

// The value of a prefix-length text of at most four decimal digits; 0 for any other text.
uint32_t PrefixValue(std::string_view text);

// fe80::/10, the link-local addresses.
bool IsIpv6LinkLocal(const uint8_t addr[16]);

// An IPv6 address, prefix length and gateway as they pass the checks.
struct TFixedIpv6 {
    uint8_t addr[16];
    uint32_t prefix;
    uint8_t gateway[16];
};

// The texts as typed (ANSI code page). Refused in this order: an address that is not an IPv6
// text or gives no address, or that is the unspecified or a multicast address ("iperror"); a
// gateway that is not an IPv6 text or gives no address ("gatewayerror"); a prefix length text
// longer than 3 characters or outside 3 to 127 ("ipsubnet"); a link-local address
// ("ipv6error"). All with the warning icon and no focus. Nothing when all pass, with *fixed
// filled.
std::optional<TNetRefusal> CheckFixedIpv6(std::string_view addr, std::string_view prefix,
                                          std::string_view gateway, TFixedIpv6* fixed);

// The value of a port text of decimal digits, 0 for any other text; values beyond 65535 read as
// 65536.
uint32_t PortTextValue(std::string_view text);

// A port text of at most five digits whose value lies in 1 to 65535.
bool IsValidPortText(std::string_view text);
