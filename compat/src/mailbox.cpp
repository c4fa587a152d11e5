#include "compat/mailbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "compat/clock.h"
#include "compat/sigpipe.h"
#include "compat/socket.h"

namespace compat {
namespace {

// What Windows adds to each message of a pipe's buffer.
constexpr uint64_t kMessageOverhead = 24;

int64_t Remaining(int64_t timeoutMs, uint64_t start) {
    if (timeoutMs < 0) {
        return -1;
    }
    const uint64_t spent = RealMonotonicMs() - start;
    return spent >= static_cast<uint64_t>(timeoutMs) ? 0 : timeoutMs - static_cast<int64_t>(spent);
}

}  // namespace

bool CreateMessagePipe(uint32_t depth, uint32_t msgSize, int* readEnd, int* writeEnd) {
    if (readEnd == nullptr || writeEnd == nullptr) {
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    const int rd = MoveAboveStdio(fds[0]);
    const int wr = MoveAboveStdio(fds[1]);
    if (rd < 0 || wr < 0) {
        if (rd >= 0)
            close(rd);
        if (wr >= 0)
            close(wr);
        return false;
    }
    // Sends keep their time-out through a non-blocking write end; receives block on theirs.
    SetNonBlocking(rd, false);
    SetNonBlocking(wr, true);
    const uint64_t want = static_cast<uint64_t>(depth) * (msgSize + kMessageOverhead);
    if (want > 0 && want <= INT32_MAX) {
        fcntl(wr, F_SETPIPE_SZ, static_cast<int>(want));
    }
    *readEnd = rd;
    *writeEnd = wr;
    return true;
}

bool PipeSendAll(int fd, const uint8_t* data, uint32_t len, int64_t timeoutMs) {
    const uint64_t start = RealMonotonicMs();
    uint32_t sent = 0;
    while (sent < len) {
        const ssize_t n = WriteNoSigPipe(fd, data + sent, len - sent);
        if (n > 0) {
            sent += static_cast<uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        const int64_t left = sent == 0 ? Remaining(timeoutMs, start) : -1;
        if (left == 0 || PollOne(fd, POLLOUT, left) != PollResult::Ready) {
            return false;
        }
    }
    return true;
}

bool PipeReceive(int fd, uint8_t* buf, uint32_t len, int64_t timeoutMs, uint32_t* got) {
    // The read end blocks: a receive without limit is one read, whether or not a message is
    // waiting. A receive with a limit waits for a message first.
    for (;;) {
        if (timeoutMs >= 0 && PollOne(fd, POLLIN, timeoutMs) != PollResult::Ready) {
            return false;
        }
        const ssize_t n = read(fd, buf, len);
        if (n > 0) {
            if (got != nullptr) {
                *got = static_cast<uint32_t>(n);
            }
            return true;
        }
        if (n < 0 && errno == EINTR && timeoutMs < 0) {
            continue;
        }
        return false;  // every write end is closed, or an error
    }
}

int64_t PipeBytesWaiting(int fd) {
    int bytes = 0;
    if (ioctl(fd, FIONREAD, &bytes) != 0 || bytes < 0) {
        return -1;
    }
    return bytes;
}

}  // namespace compat
