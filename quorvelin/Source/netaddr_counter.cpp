// The counter of consecutive addresses.
#include "netaddr_counter.h"

#include <cstring>

#include "ostrawick/address_text.h"

namespace {

// Bit i of an address, counted from the most significant bit of its first byte.
bool Bit(const TNetAddr& addr, int i) {
    // For i = 10 this reads byte 1 and shifts it right by 5, which brings its third-highest bit
    // down to the lowest place.
    return ((addr.bytes[static_cast<size_t>(i / 8)] >> (7 - i % 8)) & 1) != 0;
}

// Whether every bit from first up to the end of the address is set (ones) or clear.
bool BitsFrom(const TNetAddr& addr, int first, bool ones) {
    // When first equals the address length there is no bit to look at and the answer is true, so
    // with a /32 even the start counts as reserved.
    for (int i = first; i < addr.Bits(); ++i) {
        if (Bit(addr, i) != ones) {
            return false;
        }
    }
    return true;
}

bool SameNetwork(const TNetAddr& a, const TNetAddr& b, int prefixLen) {
    for (int i = 0; i < prefixLen; ++i) {
        if (Bit(a, i) != Bit(b, i)) {
            return false;
        }
    }
    return true;
}

// Where the counted last 32 bits begin.
size_t CountedAt(const TNetAddr& addr) {
    return addr.ipv6 ? 12 : 0;
}

constexpr uint32_t kFirstMulticastOctet = 224;

}  // namespace

TNetAddr TNetAddr::FromIpv4(uint32_t hostOrder) {
    TNetAddr addr;
    addr.bytes[0] = static_cast<uint8_t>(hostOrder >> 24);
    addr.bytes[1] = static_cast<uint8_t>(hostOrder >> 16);
    addr.bytes[2] = static_cast<uint8_t>(hostOrder >> 8);
    addr.bytes[3] = static_cast<uint8_t>(hostOrder);
    return addr;
}

TNetAddr TNetAddr::FromIpv6(const uint8_t networkOrder[16]) {
    TNetAddr addr;
    addr.ipv6 = true;
    std::memcpy(addr.bytes.data(), networkOrder, addr.bytes.size());
    return addr;
}

uint32_t TNetAddr::Ipv4() const {
    // The casts keep the shifts unsigned: an octet of 128 or more, promoted to int and shifted by
    // 24, would reach the sign bit.
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           bytes[3];
}

std::string TNetAddr::Text() const {
    return ipv6 ? Ipv6ToText(bytes.data()) : Ipv4ToText(Ipv4());
}

CNetAddrCounter::CNetAddrCounter(const TNetAddr& start, int prefixLen, const TNetAddr& gateway)
    : m_start(start), m_at(start), m_gateway(gateway), m_nPrefix(prefixLen) {
    // A prefix length outside the address ends the counter before its first use, which also keeps
    // the bit loops from indexing beyond the address.
    if (m_nPrefix < 0 || m_nPrefix > start.Bits()) {
        m_bDone = true;
    }
}

bool CNetAddrCounter::InRange(const TNetAddr& addr) const {
    if (!SameNetwork(addr, m_start, m_nPrefix)) {
        return false;
    }
    return addr.ipv6 || addr.bytes[0] < kFirstMulticastOctet;
}

bool CNetAddrCounter::Reserved(const TNetAddr& addr) const {
    return BitsFrom(addr, m_nPrefix, false) || BitsFrom(addr, m_nPrefix, true) || addr == m_gateway;
}

bool CNetAddrCounter::Increment() {
    const size_t at = CountedAt(m_at);
    for (size_t i = at + 4; i-- > at;) {
        if (m_at.bytes[i] != 0xFF) {
            ++m_at.bytes[i];
            // Every byte after it ran over to zero.
            for (size_t j = i + 1; j < at + 4; ++j) {
                m_at.bytes[j] = 0;
            }
            return true;
        }
    }
    return false;
}

std::optional<TNetAddr> CNetAddrCounter::Current() {
    while (!m_bDone) {
        if (!InRange(m_at)) {
            m_bDone = true;
            break;
        }
        if (!Reserved(m_at)) {
            return m_at;
        }
        Advance();
    }
    return std::nullopt;
}

void CNetAddrCounter::Advance() {
    if (!m_bDone && !Increment()) {
        m_bDone = true;
    }
}
