/*
 * Opens a listening IPv4 TCP socket, and tries a preferred port and then a range through a
 * caller-supplied open function.
 */
#include "compat/tcp_listener.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "compat/socket.h"

namespace compat {

UniqueFd OpenTcpListener(uint32_t addrNet, uint16_t port, int backlog, bool reuseAddress,
                         const std::function<void(ListenStep)>& failed) {
    auto fail = [&failed](ListenStep step) {
        if (failed) {
            // The callback may change errno, so the failed step's value is put back after it.
            const int err = errno;
            failed(step);
            errno = err;
        }
        return UniqueFd();
    };
    UniqueFd fd(MoveAboveStdio(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)));
    if (!fd) {
        return fail(ListenStep::Socket);
    }
    if (reuseAddress) {
        const int on = 1;
        setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Already in network order, unlike port, which is converted above.
    addr.sin_addr.s_addr = addrNet;
    if (bind(fd.Get(), reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        return fail(ListenStep::Bind);
    }
    if (listen(fd.Get(), backlog) != 0) {
        return fail(ListenStep::Listen);
    }
    return fd;
}

UniqueFd ListenOnFirstFreePort(uint16_t preferred, uint16_t first, uint16_t last,
                               const std::function<UniqueFd(uint16_t port)>& open,
                               uint16_t* bound) {
    if (preferred != 0) {
        if (UniqueFd fd = open(preferred)) {
            *bound = preferred;
            return fd;
        }
    }
    // The counter is wider than a port: with last at 65535, a 16-bit one would wrap to 0 and never
    // leave the loop. If first exceeds last, nothing is tried. On failure *bound is left
    // untouched.
    for (uint32_t port = first; port <= last; ++port) {
        if (UniqueFd fd = open(static_cast<uint16_t>(port))) {
            *bound = static_cast<uint16_t>(port);
            return fd;
        }
    }
    return UniqueFd();
}

}  // namespace compat
