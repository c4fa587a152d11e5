// The text forms of the addresses in the discovery records, which the library, the program and
// the simulated devices all print with.
#include "ostrawick/address_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace {

using Mac = std::array<uint8_t, 6>;
using Ipv6 = std::array<uint8_t, 16>;

const Mac kMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
// Has bytes of 0x80 and above, which a signed char would sign-extend, and 0x0c and 0x09, which
// need their leading zero kept.
const Mac kHighMac = {0xFF, 0xab, 0x0c, 0xD0, 0x00, 0x09};
// Group 0x0d, 0xb8 prints as "db8": leading zeros go, but the run of zero groups stays written out
// and never becomes "::".
const Ipv6 kDocIpv6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
const Ipv6 kLinkLocal = {0xfe, 0x80, 0,    0,    0,    0,    0,    0,
                         0x02, 0x1a, 0x2b, 0xff, 0xfe, 0x3c, 0x4d, 0x5e};
const Ipv6 kZeroIpv6 = {};
// Eight groups of four digits and seven colons make 39 characters, the longest this form gets, so
// with the terminator it needs 40 bytes.
const Ipv6 kFullIpv6 = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// The buffer form of the IPv6 text, printed into a buffer of exactly IPV6_TEXT_SIZE bytes.
std::string Ipv6BufferText(const Ipv6& address) {
    char text[IPV6_TEXT_SIZE];
    // Without the fill, a stray zero byte already in the buffer could hide a missing terminator.
    std::memset(text, 'x', sizeof(text));
    Ipv6ToText(address.data(), text);
    // The string ends at the first zero byte, so a text shorter than the buffer must be terminated
    // right after its last character, or the 'x' fill shows up in the comparison.
    return text;
}

}  // namespace

TEST(OstrawickAddressText, EachFormPrintsAsTheRecordsShowIt) {
    struct Case {
        const char* what;
        // Wrapping each call lets functions with different parameters share one table; nothing is
        // printed until the loop runs it.
        std::function<std::string()> print;
        std::string expected;
    };
    const Case cases[] = {
        {"MAC", [] { return MacToText(kMac.data()); }, "00-1A-2B-3C-4D-5E"},
        {"MAC in upper case", [] { return MacToText(kHighMac.data()); }, "FF-AB-0C-D0-00-09"},
        {"MAC of zeros", [] { return MacToText(Mac{}.data()); }, "00-00-00-00-00-00"},
        {"IPv4 device key", [] { return FormatDevKey(kMac.data(), false); },
         "00-1A-2B-3C-4D-5E:ipv4"},
        {"IPv6 device key", [] { return FormatDevKey(kMac.data(), true); },
         "00-1A-2B-3C-4D-5E:ipv6"},
        {"device key in upper case", [] { return FormatDevKey(kHighMac.data(), false); },
         "FF-AB-0C-D0-00-09:ipv4"},
        {"IPv4, first octet from the high byte", [] { return Ipv4ToText(0x7F000001); },
         "127.0.0.1"},
        {"IPv4 with a zero inside", [] { return Ipv4ToText(0x0A000100); }, "10.0.1.0"},
        {"IPv4 zero", [] { return Ipv4ToText(0); }, "0.0.0.0"},
        {"IPv4 all ones", [] { return Ipv4ToText(0xFFFFFFFF); }, "255.255.255.255"},
        {"IPv6 without shortening", [] { return Ipv6ToText(kDocIpv6.data()); },
         "2001:db8:0:0:0:0:0:1"},
        {"IPv6 link-local", [] { return Ipv6ToText(kLinkLocal.data()); },
         "fe80:0:0:0:21a:2bff:fe3c:4d5e"},
        {"IPv6 unspecified", [] { return Ipv6ToText(kZeroIpv6.data()); }, "0:0:0:0:0:0:0:0"},
        {"IPv6 longest, in a buffer of its size", [] { return Ipv6BufferText(kFullIpv6); },
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"IPv6 in a buffer", [] { return Ipv6BufferText(kDocIpv6); }, "2001:db8:0:0:0:0:0:1"},
    };
    for (const Case& c : cases) {
        // A mismatch doesn't end the loop, so one run reports each wrong form by its name.
        EXPECT_EQ(c.print(), c.expected) << c.what;
    }
}
