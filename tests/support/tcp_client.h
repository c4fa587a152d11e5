#pragma once
// A small TCP client on loopback for tests: connect, send, and read until a text shows up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "support/recv_before.h"

namespace testsupport {

class TcpClient {
public:
    explicit TcpClient(uint16_t port, int rcvBuf = 0) : TcpClient("127.0.0.1", port, rcvBuf) {}

    // A client of one loopback address, such as a simulated device's 127.0.0.x.
    TcpClient(const std::string& address, uint16_t port, int rcvBuf = 0) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (rcvBuf > 0) {
            setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            m_connectError = errno;
            close(m_fd);
            m_fd = -1;
        }
    }
    ~TcpClient() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    int ConnectError() const { return m_connectError; }

    bool Send(const std::string& data) {
        return send(m_fd, data.data(), data.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(data.size());
    }

    // Reads until text has arrived (true) or the time is up or the peer closed (false).
    bool ReadUntil(const std::string& text, int ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_seen.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Reads until the peer closes the connection (true) or the time is up (false).
    bool ReadUntilClosed(int ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_closed) {
            if (!ReadSome(deadline) && !m_closed) {
                return false;
            }
        }
        return true;
    }

    const std::string& Seen() const { return m_seen; }
    void ClearSeen() { m_seen.clear(); }

private:
    bool ReadSome(std::chrono::steady_clock::time_point deadline) {
        if (m_fd < 0 || m_closed) {
            return false;
        }
        switch (RecvBefore(m_fd, deadline, &m_seen)) {
            case RecvResult::Data:
                return true;
            case RecvResult::Closed:
                m_closed = true;
                return false;
            case RecvResult::TimedOut:
                break;
        }
        return false;
    }

    int m_fd = -1;
    int m_connectError = 0;
    bool m_closed = false;
    std::string m_seen;
};

}  // namespace testsupport
