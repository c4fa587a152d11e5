/*
 * Waits on one descriptor, switches its blocking mode and moves it off numbers 0 to 2, in three
 * independent wrappers over system calls.
 */
#include "compat/socket.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "compat/clock.h"

namespace compat {

PollResult PollOne(int fd, short events, int64_t timeoutMs) {
    const uint64_t deadline =
        timeoutMs < 0 ? 0 : RealMonotonicMs() + static_cast<uint64_t>(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            uint64_t now = RealMonotonicMs();
            // Worked out again each round, so a signal does not restart the timeout: interrupted
            // 300 ms into 1000, the next poll gets 700.
            wait = now >= deadline ? 0 : static_cast<int>(deadline - now);
        }
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, wait);
        if (rc > 0) {
            if (p.revents & POLLNVAL) {
                return PollResult::Error;
            }
            return PollResult::Ready;
        }
        if (rc == 0) {
            return PollResult::TimedOut;
        }
        if (errno != EINTR) {
            return PollResult::Error;
        }
    }
}

bool SetNonBlocking(int fd, bool on) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) {
        return false;
    }
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

int MoveAboveStdio(int fd) {
    if (fd < 0) {
        return -1;
    }
    if (fd >= 3) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        return fd;
    }
    // The old number is closed even when the duplication fails, so the caller may use only the
    // returned one.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

}  // namespace compat
