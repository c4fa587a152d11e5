// The stack thread: one wait over the wake pipe and the connections of all sessions in use, then
// the input of every session that has some. Sockets never block, so the thread always comes back
// to its stop flag within one wait.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "rtsp/rtsp_session.h"
#include "rtsp/rtsp_trace.h"

namespace {

// A waited socket and the session it belonged to when the set was built.
struct TWaited {
    uint32_t index;
    uint32_t generation;
    int sock;
};

void DrainWakePipe(int fd) {
    char buf[64];
    while (read(fd, buf, sizeof(buf)) > 0) {
    }
}

}  // namespace

void* rtsp_stack_task(void* /*param*/) {
    TRsStack& st = RsStack();
    pollfd fds[RTSP_MAX_SESSION + 1];
    TWaited waited[RTSP_MAX_SESSION + 1];
    while (st.stop.load() == 0) {
        nfds_t count = 0;
        fds[count++] = pollfd{st.wakeRead.Get(), POLLIN, 0};
        for (uint32_t i = 0; i < RTSP_MAX_SESSION; ++i) {
            TRsSession& s = st.sessions[i];
            std::lock_guard<std::recursive_mutex> guard(s.lock);
            if (s.state != RTSP_STATE_FREE && s.msgSock) {
                waited[count] = TWaited{i, s.generation, s.msgSock.Get()};
                fds[count++] = pollfd{s.msgSock.Get(), POLLIN, 0};
            }
        }
        const int ready = poll(fds, count, static_cast<int>(st.settings.pollWaitMs));
        if (ready < 0) {
            if (errno != EINTR) {
                RsTrace(RTSP_TRACE_STACK, 1, "poll +err %d errno %d\n", ready, errno);
                usleep(st.settings.idleSleepMs * 1000u);
            }
            continue;
        }
        if (ready == 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            DrainWakePipe(st.wakeRead.Get());
        }
        for (nfds_t k = 1; k < count && st.stop.load() == 0; ++k) {
            if (fds[k].revents == 0) {
                continue;
            }
            TRsSession& s = st.sessions[waited[k].index];
            std::lock_guard<std::recursive_mutex> guard(s.lock);
            // The session may have been closed, or closed and opened again, since the wait began.
            if (s.state != RTSP_STATE_FREE && s.generation == waited[k].generation &&
                s.msgSock.Get() == waited[k].sock) {
                RsHandleInput(s);
            }
        }
    }
    return nullptr;
}
