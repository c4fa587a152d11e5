/*
 * Lists the IPv4 addresses that the host's own name resolves to, and tests an address against that
 * list. Addresses stay in network byte order throughout, so they compare without conversion.
 */
#include "compat/hostaddr.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace compat {

bool HostIpv4Addrs(std::vector<uint32_t>* addrs) {
    if (addrs == nullptr) {
        return false;
    }
    char name[65] = {};
    // One byte is held back so that the zeroed buffer still ends in a terminator when the name
    // fills it.
    if (gethostname(name, sizeof(name) - 1) != 0) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0) {
        return false;
    }
    for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr != nullptr) {
            sockaddr_in sin{};
            std::memcpy(&sin, ai->ai_addr, sizeof(sin));
            addrs->push_back(sin.sin_addr.s_addr);
        }
    }
    freeaddrinfo(list);
    return true;
}

bool IsLocalHostAddr(uint32_t addrNetOrder) {
    if (addrNetOrder == htonl(INADDR_LOOPBACK)) {
        return true;
    }
    std::vector<uint32_t> found;
    if (!HostIpv4Addrs(&found)) {
        return false;
    }
    for (uint32_t a : found) {
        if (a == addrNetOrder) {
            return true;
        }
    }
    return false;
}

}  // namespace compat
