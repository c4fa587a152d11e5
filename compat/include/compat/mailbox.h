#pragma once
// Message pipes: an anonymous pipe that carries fixed-size messages between threads. The write
// end is non-blocking underneath so that sends keep a time-out; the read end blocks, so that a
// receive without limit is a single read.
#include <cstdint>

namespace compat {

// Creates a pipe for depth messages of msgSize bytes. Its buffer is asked for as
// depth × (msgSize + 24) bytes, the room Windows counts for each message of a pipe; the kernel
// rounds the request up and, when it refuses a large one, the default buffer serves. Both ends
// are close-on-exec and numbered 3 or above.
bool CreateMessagePipe(uint32_t depth, uint32_t msgSize, int* readEnd, int* writeEnd);

// Writes all len bytes. Waits at most timeoutMs (< 0: no limit) for room before the first byte;
// once part of a message is in the pipe the rest follows without limit, so the stream never
// falls out of step.
bool PipeSendAll(int fd, const uint8_t* data, uint32_t len, int64_t timeoutMs);

// Reads up to len bytes once any are waiting, at most timeoutMs (< 0: no limit). False on a
// time-out, an error, or when every write end is closed. Without limit it is one read(2); with
// one, a poll(2) and a read(2).
bool PipeReceive(int fd, uint8_t* buf, uint32_t len, int64_t timeoutMs, uint32_t* got);

// Bytes waiting in the pipe, or -1 when they cannot be counted.
int64_t PipeBytesWaiting(int fd);

}  // namespace compat
