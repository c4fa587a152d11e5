#pragma once
// The local addresses the program shows and hands to devices (the FTP server's address in an
// upgrade command, for example).
#include <cstddef>
#include <cstdint>

namespace ostrawick::lib {

// The local IPv4 address (host order) that reaches a device: the first interface address in the
// device's subnet, otherwise the address the routing table picks for the device (a UDP socket
// connected to it; connecting sends nothing). port is only needed to connect. A mask of 0 names
// no subnet and goes straight to the routing table. False when neither gives an address.
bool LocalIpv4For(uint32_t devIp, uint32_t devMask, uint16_t port, uint32_t* localIp);

// The first global-scope IPv6 interface address as text (at most 45 characters and a
// terminator in a buffer of size bytes); false when there is none or it does not fit.
bool FirstGlobalIpv6(char* text, size_t size);

}  // namespace ostrawick::lib
