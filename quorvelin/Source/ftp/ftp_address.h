#pragma once
// Socket addresses of the FTP server: text forms and the arguments of PORT and EPRT.
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {

// An IPv4 or IPv6 socket address.
struct TSockAddr {
    sockaddr_storage ss{};
    socklen_t len = 0;

    int Family() const { return ss.ss_family; }
    uint16_t Port() const;
    void SetPort(uint16_t port);
    // The IPv4 address in network byte order, 0 for IPv6.
    uint32_t Ipv4() const;
    // Same family and address (ports ignored).
    bool SameHost(const TSockAddr& other) const;
};

// Eight groups of four lower-case hexadecimal digits, nothing shortened.
std::string FullIpv6Text(const uint8_t bytes[16]);

// Dotted form for IPv4, the full form for IPv6.
std::string AddressText(const TSockAddr& a);

// Parses an address text of the family (any usual IPv6 form) with a port.
std::optional<TSockAddr> MakeSockAddr(int family, std::string_view text, uint16_t port);

// PORT for IPv4: "h1,h2,h3,h4,p1,p2", each at most 255, address and port not zero.
std::optional<TSockAddr> ParsePortIpv4(std::string_view arg);
// PORT for IPv6: "<address text>,<port high byte>,<port low byte>", port not zero.
std::optional<TSockAddr> ParsePortIpv6(std::string_view arg);
// EPRT: "<d><1|2><d><address><d><port><d>" with any printable delimiter d.
std::optional<TSockAddr> ParseEprt(std::string_view arg);

}  // namespace ftp
