// The session table: start and end of the stack, opening and closing sessions, the settings and
// the callback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "core/os/ostask.h"
#include "rtsp/rtsp_api.h"
#include "rtsp/rtsp_debug.h"
#include "rtsp/rtsp_session.h"
#include "rtsp/rtsp_trace.h"
#include "vopkit/osapi.h"

namespace {

constexpr uint8_t kStackPriority = 50;     // the highest thread priority
constexpr uint32_t kStackBytes = 8388608;  // 8 MB
constexpr uint32_t kNoSlotHandle = RTSP_MAX_SESSION;

TRsSettings g_nextSettings;
std::mutex g_settingsLock;
// The stack thread; guarded by g_lifeLock together with the start and end of the stack.
OS_TASK g_thread = nullptr;
std::mutex g_lifeLock;

// Connects a non-blocking TCP socket to the camera, waiting at most waitMs for the connection.
// RTSP_OK with the socket in *sockOut, or a result code.
int ConnectCamera(uint32_t address, uint16_t port, uint32_t waitMs, compat::UniqueFd* sockOut) {
    compat::UniqueFd sock(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!sock) {
        RsStdout("create socket error. [%d]: %s\n", errno, std::strerror(errno));
        return RTSP_ERR_SOCKET;
    }
    int one = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The local port is chosen at connect, by the whole address pair: many sessions and quick
    // reconnects do not run out of ports.
    setsockopt(sock.Get(), IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof(one));
    if (setsockopt(sock.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) != 0 ||
        bind(sock.Get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        return RTSP_ERR_SOCKOPT;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = address;
    remote.sin_port = htons(port);
    if (connect(sock.Get(), reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) != 0) {
        if (errno != EINPROGRESS) {
            return RTSP_ERR_CONNECT;
        }
        pollfd p{sock.Get(), POLLOUT, 0};
        int ready;
        do {
            ready = poll(&p, 1, static_cast<int>(waitMs));
        } while (ready < 0 && errno == EINTR);
        int err = 0;
        socklen_t len = sizeof(err);
        if (ready <= 0 || getsockopt(sock.Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
            err != 0) {
            if (ready == 0) {
                RsStdout("rtsp connect time out\n");
            }
            return RTSP_ERR_CONNECT;
        }
    }
    *sockOut = std::move(sock);
    return RTSP_OK;
}

// Puts every media record of the session back to its closed state.
void ClearMedia(TRsSession& s) {
    for (TRsMediaSock& m : s.media) {
        m = TRsMediaSock{};
    }
}

// Frees the session record's buffers; the session's lock is held.
void FreeSession(TRsSession& s) {
    RsCloseMsgSock(s);
    RsCloseMediaSocks(s);
    s.state = RTSP_STATE_FREE;
    s.recvArea.reset();
    s.req.reset();
    std::memset(s.password, 0, sizeof(s.password));
    ++s.generation;
}

// Ends the stack thread and frees what rtsp_init made; g_lifeLock is held.
void EndStack() {
    TRsStack& st = RsStack();
    if (g_thread != nullptr) {
        st.stop = 1;
        RsWake();
        OsApi_TaskWaitEnd(g_thread);
        OsApi_TaskHandleClose(g_thread);
        g_thread = nullptr;
    }
    for (TRsSession& s : st.sessions) {
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        FreeSession(s);
    }
    st.wakeRead.Reset();
    st.wakeWrite.Reset();
    st.started = false;
}

}  // namespace

TRsStack& RsStack() {
    static TRsStack stack;
    return stack;
}

void RsWake() {
    const int fd = RsStack().wakeWrite.Get();
    if (fd >= 0) {
        const char b = 1;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t n = write(fd, &b, 1);
    }
}

void RsCloseMsgSock(TRsSession& s) {
    s.msgSock.Reset();
    s.recvCount = 0;
    s.rtpErrReported = false;
}

TRsSettings rtsp_get_settings() {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    return g_nextSettings;
}

void rtsp_set_settings(const TRsSettings& settings) {
    std::lock_guard<std::mutex> guard(g_settingsLock);
    g_nextSettings = settings;
}

void rtsp_reset_settings() {
    rtsp_set_settings(TRsSettings{});
}

int rtsp_init() {
    std::lock_guard<std::mutex> life(g_lifeLock);
    TRsStack& st = RsStack();
    if (st.started) {
        return RTSP_OK;
    }
    st.settings = rtsp_get_settings();
    for (uint32_t i = 0; i < RTSP_MAX_SESSION; ++i) {
        TRsSession& s = st.sessions[i];
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        s.state = RTSP_STATE_FREE;
        s.msgSock.Reset();
        s.recvCount = 0;
        s.handle = static_cast<uint16_t>(i);
        ClearMedia(s);
        // Pages of the receive areas are touched only when a session uses them.
        try {
            s.recvArea = std::make_unique_for_overwrite<char[]>(RTSP_RECV_AREA);
            s.req = std::make_unique<TRsReq>();
        } catch (const std::bad_alloc&) {
            RsStdout("rtsp_init: no memory for session %u\n", i);
            return RTSP_ERR_NOMEM;
        }
    }
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return -1;
    }
    st.wakeRead.Reset(pipeFds[0]);
    st.wakeWrite.Reset(pipeFds[1]);
    RsRegisterCommands();
    st.stop = 0;
    g_thread = OsApi_TaskCreate(rtsp_stack_task, "rtsp_stack_task", kStackPriority, kStackBytes,
                                nullptr, 0, nullptr);
    if (g_thread == nullptr) {
        RsStdout("rtsp_init: the stack thread cannot be started\n");
        EndStack();
        return -1;
    }
    st.started = true;
    return RTSP_OK;
}

int rtsp_release() {
    RsTrace(RTSP_TRACE_ALWAYS, 4, "[rtsp_release]+++++++++++\n");
    std::lock_guard<std::mutex> life(g_lifeLock);
    EndStack();
    return RTSP_OK;
}

int rtsp_open_session(uint32_t* handle, uint32_t remoteAddress, uint16_t port) {
    if (handle == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    TRsStack& st = RsStack();
    if (!st.started) {
        *handle = kNoSlotHandle;
        return RTSP_ERR_HANDLE;
    }
    if (port == 0) {
        port = RTSP_DEFAULT_PORT;
    }
    compat::UniqueFd sock;
    const int rc = ConnectCamera(remoteAddress, port, st.settings.connectWaitMs, &sock);
    if (rc != RTSP_OK) {
        return rc;
    }
    // Sessions are locked one at a time, so an open never waits while holding a session.
    for (uint32_t i = 0; i < RTSP_MAX_SESSION; ++i) {
        TRsSession& s = st.sessions[i];
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        if (s.state != RTSP_STATE_FREE || !s.recvArea) {
            continue;
        }
        std::memset(s.tSessionID, 0, sizeof(s.tSessionID));
        std::memset(s.url, 0, sizeof(s.url));
        std::memset(s.user, 0, sizeof(s.user));
        std::memset(s.password, 0, sizeof(s.password));
        std::memset(s.nonce, 0, sizeof(s.nonce));
        std::memset(s.realm, 0, sizeof(s.realm));
        s.byAuthType = 0;
        s.authNeeded = 0;
        s.m_dwMediaTotalNum = 0;
        s.remoteAddress = remoteAddress;
        s.msgSock = std::move(sock);
        s.recvCount = 0;
        s.rtpErrReported = false;
        s.repliesRead = 0;
        s.bytesRead = 0;
        s.lastCSeq = 0;
        s.handle = static_cast<uint16_t>(i);
        s.rtspPort = 0;
        ClearMedia(s);
        ++s.generation;
        s.state = RTSP_STATE_DESCRIBE;
        *handle = i;
        RsWake();
        return RTSP_OK;
    }
    *handle = kNoSlotHandle;
    RsTrace(RTSP_TRACE_STACK, 3, "no free rtsp session\n");
    return RTSP_ERR_NOSLOT;
}

int rtsp_close_session(uint32_t handle) {
    TRsStack& st = RsStack();
    if (handle >= RTSP_MAX_SESSION) {
        RsStdout("rtsp_close_session: bad handle %u\n", handle);
        return RTSP_ERR_HANDLE;
    }
    TRsSession& s = st.sessions[handle];
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.state == RTSP_STATE_FREE) {
        RsStdout("rtsp_close_session: session %u is not open\n", handle);
        return RTSP_ERR_HANDLE;
    }
    s.state = RTSP_STATE_FREE;
    RsCloseMsgSock(s);
    RsCloseMediaSocks(s);
    std::memset(s.password, 0, sizeof(s.password));
    ++s.generation;
    RsWake();
    return RTSP_OK;
}

void rtsp_set_callback(RsEventCallback callback) {
    RsStack().callback = callback;
}

RsEventCallback rtsp_get_callback() {
    return RsStack().callback;
}

namespace {

// A figure of the session read under its lock; -1 for a bad handle.
template <typename Read>
int SessionFigure(uint32_t handle, Read read) {
    if (handle >= RTSP_MAX_SESSION) {
        return -1;
    }
    TRsSession& s = RsStack().sessions[handle];
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return static_cast<int>(read(s));
}

}  // namespace

int rtsp_session_state(uint32_t handle) {
    return SessionFigure(handle, [](const TRsSession& s) { return s.state; });
}

int rtsp_session_replies(uint32_t handle) {
    return SessionFigure(handle, [](const TRsSession& s) { return s.repliesRead; });
}

int64_t rtsp_session_bytes_read(uint32_t handle) {
    if (handle >= RTSP_MAX_SESSION) {
        return -1;
    }
    TRsSession& s = RsStack().sessions[handle];
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return static_cast<int64_t>(s.bytesRead);
}
