#pragma once
// Writes that cannot raise SIGPIPE in the caller's process. Sockets take MSG_NOSIGNAL; a pipe
// or sendfile has no such flag, so the signal is held back on the writing thread instead.
#include <signal.h>

namespace compat {

// While it lives, SIGPIPE is blocked on the calling thread; a SIGPIPE that a write raised
// meanwhile is taken off the thread before the thread's own mask returns, so the write only
// fails with EPIPE. Create and destroy it on the same thread.
class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_old;
    bool m_wasBlocked = false;
};

}  // namespace compat
