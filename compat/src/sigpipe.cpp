#include "compat/sigpipe.h"

#include <pthread.h>

#include <ctime>

namespace compat {
namespace {

sigset_t PipeSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

}  // namespace

SigpipeGuard::SigpipeGuard() {
    const sigset_t pipe = PipeSet();
    sigemptyset(&m_old);
    pthread_sigmask(SIG_BLOCK, &pipe, &m_old);
    m_wasBlocked = sigismember(&m_old, SIGPIPE) == 1;
}

SigpipeGuard::~SigpipeGuard() {
    if (m_wasBlocked) {
        return;  // the thread blocks SIGPIPE itself: a pending one is its own business
    }
    // Unblocked before, so nothing of ours was pending then: a pending SIGPIPE now was raised
    // by a write under the guard.
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
        const sigset_t pipe = PipeSet();
        const timespec now{0, 0};
        sigtimedwait(&pipe, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
}

}  // namespace compat
