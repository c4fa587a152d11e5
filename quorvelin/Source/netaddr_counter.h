#pragma once
// Consecutive addresses for a batch of devices: a counter that starts at a start address and
// counts up inside the start's subnet. It passes over the addresses no device may take (a host
// part of all zeros or all ones, the gateway) and ends at the edge of the subnet instead of
// running into the next one. Only the last 32 bits of an address are counted (an IPv4 address
// whole, the seventh and eighth groups of an IPv6 address); they never wrap to zero.
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

// An IPv4 or IPv6 address in network byte order; an IPv4 address fills the first four bytes and
// the rest stay zero.
struct TNetAddr {
    std::array<uint8_t, 16> bytes{};
    bool ipv6 = false;

    static TNetAddr FromIpv4(uint32_t hostOrder);
    static TNetAddr FromIpv6(const uint8_t networkOrder[16]);

    // An IPv4 address in host order (first octet in the most significant byte).
    uint32_t Ipv4() const;
    // Dotted for IPv4, "%x:%x:%x:%x:%x:%x:%x:%x" for IPv6.
    std::string Text() const;
    // Address length in bits: 32 or 128.
    int Bits() const { return ipv6 ? 128 : 32; }

    auto operator<=>(const TNetAddr&) const = default;
};

class CNetAddrCounter {
public:
    // prefixLen: the subnet's prefix length (the ones of an IPv4 mask). gateway: an address no
    // device gets; all zeros for none. Both addresses of the start's family.
    CNetAddrCounter(const TNetAddr& start, int prefixLen, const TNetAddr& gateway);

    // The address the counter stands at, after moving on past those no device may take; nothing
    // once the counter has reached the edge of the subnet (or, for IPv4, the multicast range).
    std::optional<TNetAddr> Current();
    // Moves on past the current address.
    void Advance();

private:
    bool InRange(const TNetAddr& addr) const;
    bool Reserved(const TNetAddr& addr) const;
    // Adds one to the last 32 bits; false when they are all ones already.
    bool Increment();

    TNetAddr m_start;
    TNetAddr m_at;
    TNetAddr m_gateway;
    int m_nPrefix;
    bool m_bDone = false;
};
