#include "compat/mailbox.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "compat/send_all.h"
#include "compat/socket.h"
#include "compat/unique_fd.h"

namespace compat {
namespace {

// What Windows adds to each message of a pipe's buffer.
constexpr uint64_t kMessageOverhead = 24;

}  // namespace

bool CreateMessagePipe(uint32_t depth, uint32_t msgSize, int* readEnd, int* writeEnd) {
    if (readEnd == nullptr || writeEnd == nullptr) {
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    UniqueFd rd(MoveAboveStdio(fds[0]));
    UniqueFd wr(MoveAboveStdio(fds[1]));
    if (!rd || !wr) {
        return false;
    }
    // Sends keep their time-out through a non-blocking write end; receives block on theirs.
    SetNonBlocking(rd.Get(), false);
    SetNonBlocking(wr.Get(), true);
    const uint64_t want = static_cast<uint64_t>(depth) * (msgSize + kMessageOverhead);
    if (want > 0 && want <= INT32_MAX) {
        fcntl(wr.Get(), F_SETPIPE_SZ, static_cast<int>(want));
    }
    *readEnd = rd.Release();
    *writeEnd = wr.Release();
    return true;
}

bool PipeSendAll(int fd, const uint8_t* data, uint32_t len, int64_t timeoutMs) {
    return WriteAll(fd, data, len, {.firstByteMs = timeoutMs}).Complete();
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
