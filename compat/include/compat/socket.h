#pragma once
// Small helpers over POSIX descriptors and sockets (poll, never select).
#include <cstdint>

namespace compat {

enum class PollResult { Ready, TimedOut, Error };

// Waits until fd is ready for the given poll events. timeoutMs < 0 waits without limit.
// Interrupted waits resume with the time that is left.
PollResult PollOne(int fd, short events, int64_t timeoutMs);

bool SetNonBlocking(int fd, bool on);

// Moves a descriptor to a number of at least 3 (close-on-exec), so that 0 never names one
// of ours even when the standard streams are closed. Returns the new descriptor or -1.
int MoveAboveStdio(int fd);

}  // namespace compat
