// Mailboxes: an anonymous pipe that carries fixed-size messages (pointers to pool blocks).
// Both ends are non-blocking underneath so that sends and receives keep their time-outs.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "compat/clock.h"
#include "compat/socket.h"
#include "jov/jovos.h"

namespace {

int64_t TimeoutOf(uint32_t timeout) {
    return timeout == JOV_WAIT_FOREVER ? -1 : static_cast<int64_t>(timeout);
}

int64_t Remaining(int64_t timeout, uint64_t start) {
    if (timeout < 0) {
        return -1;
    }
    const uint64_t spent = compat::RealMonotonicMs() - start;
    return spent >= static_cast<uint64_t>(timeout) ? 0 : timeout - static_cast<int64_t>(spent);
}

}  // namespace

extern "C" {

BOOL JovCreateMailbox(const char* name, uint32_t depth, uint32_t msgSize, MAILBOXID* readEnd,
                      MAILBOXID* writeEnd) {
    (void)name;
    if (readEnd == nullptr || writeEnd == nullptr) {
        return 0;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return 0;
    }
    const int rd = compat::MoveAboveStdio(fds[0]);
    const int wr = compat::MoveAboveStdio(fds[1]);
    if (rd < 0 || wr < 0) {
        if (rd >= 0)
            close(rd);
        if (wr >= 0)
            close(wr);
        return 0;
    }
    compat::SetNonBlocking(rd, true);
    compat::SetNonBlocking(wr, true);
    // The pipe's buffer is a request: the kernel rounds it up and may refuse a large one, in
    // which case the default buffer serves.
    const uint64_t want = static_cast<uint64_t>(depth) * (static_cast<uint64_t>(msgSize) + 24);
    if (want > 0 && want <= INT32_MAX) {
        fcntl(wr, F_SETPIPE_SZ, static_cast<int>(want));
    }
    *readEnd = rd;
    *writeEnd = wr;
    return 1;
}

void JovCloseMailbox(MAILBOXID readEnd, MAILBOXID writeEnd) {
    if (writeEnd != 0) {
        close(static_cast<int>(writeEnd));
    }
    if (readEnd != 0) {
        close(static_cast<int>(readEnd));
    }
}

BOOL JovSndMsg(MAILBOXID writeEnd, const uint8_t* data, uint32_t len, uint32_t timeout) {
    if (writeEnd == 0 || data == nullptr) {
        return 0;
    }
    const int fd = static_cast<int>(writeEnd);
    const int64_t limit = TimeoutOf(timeout);
    const uint64_t start = compat::RealMonotonicMs();
    uint32_t sent = 0;
    while (sent < len) {
        ssize_t n = write(fd, data + sent, len - sent);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return 0;
        }
        // Once part of a message is in the pipe the rest must follow, or the stream would fall
        // out of step; only a message not yet begun gives up at the time-out.
        const int64_t left = sent == 0 ? Remaining(limit, start) : -1;
        if (left == 0 || compat::PollOne(fd, POLLOUT, left) != compat::PollResult::Ready) {
            return 0;
        }
    }
    return 1;
}

BOOL JovRcvMsg(MAILBOXID readEnd, uint32_t timeout, uint8_t* buf, uint32_t len, uint32_t* got) {
    if (got != nullptr) {
        *got = 0;
    }
    if (readEnd == 0 || buf == nullptr) {
        return 0;
    }
    const int fd = static_cast<int>(readEnd);
    const int64_t limit = TimeoutOf(timeout);
    const uint64_t start = compat::RealMonotonicMs();
    for (;;) {
        ssize_t n = read(fd, buf, len);
        if (n > 0) {
            if (got != nullptr) {
                *got = static_cast<uint32_t>(n);
            }
            return 1;
        }
        if (n == 0) {
            return 0;  // every write end is closed
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return 0;
        }
        const int64_t left = Remaining(limit, start);
        if (left == 0 || compat::PollOne(fd, POLLIN, left) != compat::PollResult::Ready) {
            return 0;
        }
    }
}

uint32_t JovMBAvailMsgs(MAILBOXID readEnd, uint32_t msgSize) {
    if (readEnd == 0 || msgSize == 0) {
        return 0;
    }
    int bytes = 0;
    if (ioctl(static_cast<int>(readEnd), FIONREAD, &bytes) != 0 || bytes < 0) {
        return 0;
    }
    // Counted by the message size: seven waiting messages are seven.
    return static_cast<uint32_t>(bytes) / msgSize;
}

}  // extern "C"
