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

// A wait for room is cut into slices of at most this long, and the write is tried again after
// each: a little room may come back without the descriptor reporting it (a socket reports room
// only once a good part of its buffer is free), and a kernel short of buffers (ENOBUFS) reports
// nothing at all.
constexpr int64_t kRetryAfterMs = 50;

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

enum class Room { Maybe, Stopped, Failed };

// Waits up to waitMs (< 0 without limit), but no longer than one slice, for room on fd; when the
// kernel is short of buffers there is nothing to wait on and the slice is a pause. Maybe: try
// the write again.
Room WaitForRoom(int fd, int err, int64_t waitMs, int stopFd) {
    pollfd fds[2];
    nfds_t count = 0;
    if (err != ENOBUFS) {
        fds[count++] = {fd, POLLOUT, 0};
    }
    const nfds_t stopAt = count;
    if (stopFd >= 0) {
        fds[count++] = {stopFd, POLLIN, 0};
    }
    const int rc = poll(fds, count, static_cast<int>(Tighter(waitMs, kRetryAfterMs)));
    if (rc < 0) {
        return errno == EINTR ? Room::Maybe : Room::Failed;
    }
    if (stopFd >= 0 && fds[stopAt].revents != 0) {
        return Room::Stopped;
    }
    if (stopAt == 1 && (fds[0].revents & POLLNVAL) != 0) {
        errno = EBADF;
        return Room::Failed;
    }
    // Room, an error or hang-up that the next write reports, or the end of the slice.
    return Room::Maybe;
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
