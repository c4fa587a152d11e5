#include "compat/sigpipe.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace compat {
namespace {

// SIGPIPE is blocked on this thread for good, by BlockSigPipeOnThisThread: a pending one can
// only have come from a write of ours.
thread_local bool t_sigPipeBlocked = false;

sigset_t PipeSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool SigPipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// Takes the SIGPIPE waiting on this thread (it is blocked here) without waiting.
void TakeSigPipe() {
    const sigset_t pipe = PipeSet();
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
    }
}

}  // namespace

void BlockSigPipeOnThisThread() {
    const sigset_t pipe = PipeSet();
    if (pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0) {
        t_sigPipeBlocked = true;
    }
}

SigpipeGuard::SigpipeGuard() {
    sigemptyset(&m_old);
    if (t_sigPipeBlocked) {
        m_wasBlocked = true;
        return;
    }
    const sigset_t pipe = PipeSet();
    pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    m_wasBlocked = sigismember(&m_old, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
    const int err = errno;
    if (t_sigPipeBlocked) {
        if (SigPipePending()) {
            TakeSigPipe();
        }
    } else if (!m_wasBlocked) {
        // Unblocked before, so nothing was pending then: a pending SIGPIPE now was raised by a
        // write under the guard.
        if (SigPipePending()) {
            TakeSigPipe();
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    errno = err;
}

ssize_t WriteNoSigPipe(int fd, const void* data, size_t len) {
    if (t_sigPipeBlocked) {
        const ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EPIPE) {
            TakeSigPipe();
            errno = EPIPE;
        }
        return n;
    }
    // The guard's work, with the pending signal looked at only after a failed write.
    const sigset_t pipe = PipeSet();
    sigset_t old;
    sigemptyset(&old);
    if (pthread_sigmask(SIG_BLOCK, &pipe, &old) != 0) {
        return -1;
    }
    const ssize_t n = write(fd, data, len);
    const int err = errno;
    if (sigismember(&old, SIGPIPE) != 1) {
        if (n < 0 && err == EPIPE) {
            TakeSigPipe();
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    errno = err;
    return n;
}

}  // namespace compat
