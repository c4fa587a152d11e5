#pragma once
// One bounded receive for the tests' socket clients: wait until the socket is readable or the
// deadline passes, then append what arrived.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace testsupport {

enum class RecvResult { Data, Closed, TimedOut };

// Appends at most max bytes from fd onto out. Closed when the peer closed the connection (or the
// receive failed); TimedOut when nothing came before the deadline.
inline RecvResult RecvBefore(int fd, std::chrono::steady_clock::time_point deadline,
                             std::string* out, size_t max = 65536) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
        return RecvResult::TimedOut;
    }
    char buf[65536];
    const ssize_t got = recv(fd, buf, std::min(sizeof(buf), max), 0);
    if (got <= 0) {
        return RecvResult::Closed;
    }
    out->append(buf, static_cast<size_t>(got));
    return RecvResult::Data;
}

}  // namespace testsupport
