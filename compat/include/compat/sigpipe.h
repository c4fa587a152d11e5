#pragma once
// Writes that cannot raise SIGPIPE in the caller's process. Sockets take MSG_NOSIGNAL; a pipe
// or sendfile has no such flag, so the signal is held back on the writing thread instead: a
// write whose reader is gone just fails with EPIPE. The process-wide disposition of SIGPIPE is
// never touched.
#include <signal.h>
#include <sys/types.h>

#include <cstddef>

namespace compat {

// While it lives, SIGPIPE is blocked on the calling thread; a SIGPIPE that a write raised
// meanwhile is taken off the thread before the thread's own mask returns. A thread that blocks
// SIGPIPE itself keeps its mask and its signal, as without the guard; on a thread started by
// Task::Start (BlockSigPipeOnThisThread) it costs no mask change. Create and destroy it on the
// same thread.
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

// write(2) under the guard, with the fewest system calls: none more on a task's thread unless
// the write failed with EPIPE, two (the mask) on any other thread.
ssize_t WriteNoSigPipe(int fd, const void* data, size_t len);

// Blocks SIGPIPE on the calling thread for the rest of its life: its guarded writes then need
// no mask changes, and a SIGPIPE they raise is taken off the thread. Threads started by
// Task::Start call it before their entry.
void BlockSigPipeOnThisThread();

}  // namespace compat
