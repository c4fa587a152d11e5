// A hand-driven RTSP camera on loopback and the request reader the scripted one shares.
#include "devsim/rtsp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"

namespace devsim {

// A request ends at its blank line; a body is not looked for. Without a complete request the
// result is empty and the bytes stay for later, as do bytes behind the request taken.
std::string RtspConnection::TakeRequest() {
    const size_t end = m_pending.find("\r\n\r\n");
    if (end == std::string::npos) {
        return {};
    }
    std::string request = m_pending.substr(0, end + 4);
    m_pending.erase(0, end + 4);
    return request;
}

// Looks at the buffered bytes before waiting, so a second request that arrived with the first is
// returned at once. The deadline covers the whole call, however many pieces the request comes in.
std::string RtspConnection::ReadRequest(int waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        std::string request = TakeRequest();
        if (!request.empty()) {
            return request;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
            return {};
        }
    }
}

// False means that no bytes were added, be it a timeout or the end of the connection; m_closed
// tells the two apart.
bool RtspConnection::ReadSome(int waitMs) {
    if (!m_fd || m_closed) {
        return false;
    }
    pollfd p{m_fd.Get(), POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) {
        return false;
    }
    char buf[4096];
    // Does not block even if poll's announcement proves empty; that case is handled below as
    // nothing read.
    const ssize_t n = recv(m_fd.Get(), buf, sizeof(buf), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        return false;
    }
    if (n <= 0) {
        m_closed = true;
        return false;
    }
    m_pending.append(buf, static_cast<size_t>(n));
    return true;
}

bool RtspConnection::Send(const std::string& bytes) {
    return m_fd && compat::SendAll(m_fd.Get(), bytes.data(), bytes.size()).Complete();
}

RtspPeer::RtspPeer() {
    // Port 0 lets the system choose a free port, which getsockname then reports.
    m_listen = compat::OpenTcpListener(htonl(INADDR_LOOPBACK), 0, 256, true);
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    if (!m_listen || getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        std::abort();
    }
    m_port = ntohs(a.sin_port);
}

// Returns the client's index in m_clients, or -1 if none came in time.
int RtspPeer::Accept(int waitMs) {
    pollfd p{m_listen.Get(), POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) {
        return -1;
    }
    compat::UniqueFd fd(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) {
        return -1;
    }
    m_clients.emplace_back(std::move(fd));
    return static_cast<int>(m_clients.size()) - 1;
}

}  // namespace devsim
