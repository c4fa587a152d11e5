#pragma once
// Writing a whole buffer to a socket or another descriptor. Interrupted calls resume; when the
// descriptor has no room (a full buffer, or the kernel short of buffers) the write waits for
// room within limits; a peer or reader that has gone never raises SIGPIPE.
#include <cstddef>
#include <cstdint>

namespace compat {

// How long a write waits for room while the descriptor takes nothing.
struct SendLimits {
    // Longest wait while nothing goes out; every byte that does go out starts the count again.
    // < 0 waits without limit; 0 does not wait at all.
    int64_t stallMs = -1;
    // Longest the whole call may wait, counted from its start; < 0 no limit.
    int64_t totalMs = -1;
    // Longest wait before the first byte goes out, counted from the start; once part of the
    // buffer is out the rest follows without this limit (a message is never cut short by it).
    // < 0 no limit.
    int64_t firstByteMs = -1;
    // A descriptor (a stop event) whose readability ends the wait; -1 none.
    int stopFd = -1;
    // SendAll only: every send is made with MSG_DONTWAIT, so that a blocking socket is also
    // waited for here, within these limits, instead of inside the kernel.
    bool dontWait = false;
};

// What went out, in order, and why the rest did not.
struct SendResult {
    size_t sent = 0;
    // 0 when every byte went out. Otherwise the errno of the call that failed; EAGAIN (or
    // ENOBUFS) when no room came within the limits; ECANCELED when the stop descriptor became
    // readable.
    int error = 0;

    bool Complete() const { return error == 0; }
};

// Sends len bytes on a socket with MSG_NOSIGNAL.
SendResult SendAll(int fd, const void* data, size_t len, const SendLimits& limits = {});

// Writes len bytes to a file, pipe or device with write(2); a pipe whose reader has gone fails
// with EPIPE (compat::WriteNoSigPipe).
SendResult WriteAll(int fd, const void* data, size_t len, const SendLimits& limits = {});

}  // namespace compat
