#include "compat/send_all.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "compat/clock.h"
#include "compat/sigpipe.h"

namespace compat {

namespace {

// A kernel short of buffers (ENOBUFS) gives no event to wait for: the write pauses this long
// before it tries again.
constexpr int64_t kNoBufferPauseMs = 50;

using WriteFn = ssize_t (*)(int fd, const void* data, size_t len, int flags);

ssize_t SendOnce(int fd, const void* data, size_t len, int flags) {
    return ::send(fd, data, len, flags);
}

ssize_t WriteOnce(int fd, const void* data, size_t len, int /*flags*/) {
    return WriteNoSigPipe(fd, data, len);
}

bool IsNoRoom(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == ENOBUFS;
}

// The smaller of two limits where < 0 means none.
int64_t Tighter(int64_t a, int64_t b) {
    if (a < 0) {
        return b;
    }
    return b < 0 ? a : std::min(a, b);
}

// What is left of a limit of limitMs counted from since; < 0 when there is no limit.
int64_t Left(int64_t limitMs, uint64_t since, uint64_t now) {
    if (limitMs < 0) {
        return -1;
    }
    const uint64_t used = now - since;
    return used >= static_cast<uint64_t>(limitMs) ? 0 : limitMs - static_cast<int64_t>(used);
}

enum class Room { Maybe, TimedOut, Stopped, Failed };

// Waits up to waitMs (< 0 without limit) for room on fd, or only pauses when the kernel is short
// of buffers. Maybe: try again.
Room WaitForRoom(int fd, int err, int64_t waitMs, int stopFd) {
    const bool pauseOnly = err == ENOBUFS;
    pollfd fds[2];
    nfds_t count = 0;
    if (!pauseOnly) {
        fds[count++] = {fd, POLLOUT, 0};
    }
    const nfds_t stopAt = count;
    if (stopFd >= 0) {
        fds[count++] = {stopFd, POLLIN, 0};
    }
    const int64_t wait = pauseOnly ? Tighter(waitMs, kNoBufferPauseMs) : waitMs;
    const uint64_t start = RealMonotonicMs();
    for (;;) {
        const int64_t left = wait < 0 ? -1 : Left(wait, start, RealMonotonicMs());
        const int rc = poll(fds, count, static_cast<int>(std::min<int64_t>(left, INT32_MAX)));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc < 0) {
            return Room::Failed;
        }
        if (stopFd >= 0 && fds[stopAt].revents != 0) {
            return Room::Stopped;
        }
        if (rc == 0) {
            // A pause has done its part; a wait for room has not.
            return pauseOnly && left != 0 ? Room::Maybe : Room::TimedOut;
        }
        if (!pauseOnly && (fds[0].revents & POLLNVAL) != 0) {
            errno = EBADF;
            return Room::Failed;
        }
        // Room, or an error or hang-up that the next write reports.
        return Room::Maybe;
    }
}

SendResult Transfer(WriteFn write, int fd, const void* data, size_t len, int flags,
                    const SendLimits& limits) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint64_t start = limits.totalMs >= 0 || limits.firstByteMs >= 0 ? RealMonotonicMs() : 0;
    // Whether nothing has gone out since the last wait, and since when.
    bool stalled = false;
    uint64_t stallSince = 0;
    SendResult result;
    while (result.sent < len) {
        const ssize_t n = write(fd, bytes + result.sent, len - result.sent, flags);
        if (n > 0) {
            result.sent += static_cast<size_t>(n);
            stalled = false;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing without an error has nothing more to give.
        const int err = n < 0 ? errno : EIO;
        if (!IsNoRoom(err)) {
            result.error = err;
            break;
        }
        const uint64_t now = RealMonotonicMs();
        if (!stalled) {
            stalled = true;
            stallSince = now;
        }
        int64_t wait =
            Tighter(Left(limits.stallMs, stallSince, now), Left(limits.totalMs, start, now));
        if (result.sent == 0) {
            wait = Tighter(wait, Left(limits.firstByteMs, start, now));
        }
        if (wait == 0) {
            result.error = err;
            break;
        }
        const Room room = WaitForRoom(fd, err, wait, limits.stopFd);
        if (room == Room::Stopped) {
            result.error = ECANCELED;
            break;
        }
        if (room == Room::TimedOut) {
            result.error = err;
            break;
        }
        if (room == Room::Failed) {
            result.error = errno;
            break;
        }
    }
    return result;
}

}  // namespace

SendResult SendAll(int fd, const void* data, size_t len, const SendLimits& limits) {
    const int flags = MSG_NOSIGNAL | (limits.dontWait ? MSG_DONTWAIT : 0);
    return Transfer(&SendOnce, fd, data, len, flags, limits);
}

SendResult WriteAll(int fd, const void* data, size_t len, const SendLimits& limits) {
    return Transfer(&WriteOnce, fd, data, len, 0, limits);
}

}  // namespace compat
