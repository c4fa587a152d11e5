#pragma once
// The host's own IPv4 addresses, found by resolving its host name.
#include <cstdint>
#include <vector>

namespace compat {

// Resolves the host name (at most 64 characters) to its IPv4 addresses, in network byte order
// and in the resolver's order. False when the name cannot be read or resolved.
bool HostIpv4Addrs(std::vector<uint32_t>* addrs);

// True for 127.0.0.1 (without a name lookup) and for each address of the host name; the address
// is in network byte order.
bool IsLocalHostAddr(uint32_t addrNetOrder);

}  // namespace compat
