/*
 * Asks the system which local IPv4 address reaches a device and which global IPv6 address comes
 * first. Both searches walk the interface list, which its smart pointer frees on every return
 * path, and the IPv4 search can fall back to the routing table. The caller's output is written
 * only on success.
 */
#include "src/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "compat/unique_fd.h"

namespace ostrawick::lib {
namespace {

struct IfAddrsFree {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
using IfAddrsPtr = std::unique_ptr<ifaddrs, IfAddrsFree>;

// A failed getifaddrs gives null, which both callers' loops treat as an empty list.
IfAddrsPtr InterfaceList() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return nullptr;
    }
    return IfAddrsPtr(list);
}

bool RoutedAddress(uint32_t devIp, uint16_t port, uint32_t* localIp) {
    const compat::UniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(devIp);
    to.sin_port = htons(port);
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    // The order matters: connect makes the kernel choose the source address, and getsockname then
    // reads it. An address of 0 means none was chosen.
    const bool ok = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
                    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&local), &len) == 0 &&
                    local.sin_addr.s_addr != 0;
    if (ok) {
        *localIp = ntohl(local.sin_addr.s_addr);
    }
    return ok;
}

// Works by exclusion, so unique local addresses pass as global here.
bool IsGlobalIpv6(const in6_addr& a) {
    return !IN6_IS_ADDR_UNSPECIFIED(&a) && !IN6_IS_ADDR_LOOPBACK(&a) &&
           !IN6_IS_ADDR_LINKLOCAL(&a) && !IN6_IS_ADDR_SITELOCAL(&a) && !IN6_IS_ADDR_MULTICAST(&a) &&
           !IN6_IS_ADDR_V4MAPPED(&a) && !IN6_IS_ADDR_V4COMPAT(&a);
}

}  // namespace

bool LocalIpv4For(uint32_t devIp, uint32_t devMask, uint16_t port, uint32_t* localIp) {
    if (localIp == nullptr) {
        return false;
    }
    if (devMask != 0) {
        IfAddrsPtr list = InterfaceList();
        for (const ifaddrs* it = list.get(); it != nullptr; it = it->ifa_next) {
            // An interface without an address has a null ifa_addr, so that test must come first.
            if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) {
                continue;
            }
            const auto* sa = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
            const uint32_t addr = ntohl(sa->sin_addr.s_addr);
            // With mask 0xFFFFFF00, interface 0xC0A80114 and device 0xC0A80132 both give
            // 0xC0A80100 and match.
            if ((addr & devMask) == (devIp & devMask)) {
                *localIp = addr;
                return true;
            }
        }
    }
    return RoutedAddress(devIp, port, localIp);
}

bool FirstGlobalIpv6(char* text, size_t size) {
    if (text == nullptr) {
        return false;
    }
    IfAddrsPtr list = InterfaceList();
    for (const ifaddrs* it = list.get(); it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET6) {
            continue;
        }
        const auto* sa = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
        if (!IsGlobalIpv6(sa->sin6_addr)) {
            continue;
        }
        char buffer[INET6_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET6, &sa->sin6_addr, buffer, sizeof(buffer)) == nullptr) {
            return false;
        }
        const size_t len = strnlen(buffer, sizeof(buffer));
        // The terminator needs a byte too, so 45 characters fit a size of 46 but not 45.
        if (len >= size) {
            return false;
        }
        std::memcpy(text, buffer, len + 1);
        return true;
    }
    return false;
}

}  // namespace ostrawick::lib
