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

#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "support/recv_before.h"

namespace testsupport {

class TcpClient {
public:
    explicit TcpClient(uint16_t port, int rcvBuf = 0) : TcpClient("127.0.0.1", port, rcvBuf) {}

    // A client of one loopback address, such as a simulated device's 127.0.0.x.
    TcpClient(const std::string& address, uint16_t port, int rcvBuf = 0) {
        m_fd.Reset(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (rcvBuf > 0) {
            setsockopt(m_fd.Get(), SOL_SOCKET, SO_RCVBUF, &rcvBuf, sizeof(rcvBuf));
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            m_connectError = errno;
            m_fd.Reset();
        }
    }

    bool Connected() const { return m_fd.Valid(); }
    int ConnectError() const { return m_connectError; }

    bool Send(const std::string& data) {
        return compat::SendAll(m_fd.Get(), data.data(), data.size()).Complete();
    }

    // Reads until text has arrived (true) or the time is up or the peer closed (false). The
    // default time is a safety net only, long enough for any busy machine.
    bool ReadUntil(const std::string& text, int ms = 30000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (m_seen.find(text) == std::string::npos) {
            if (!ReadSome(deadline)) {
                return false;
            }
        }
        return true;
    }

    // Reads until the peer closes the connection (true) or the time is up (false).
    bool ReadUntilClosed(int ms = 30000) {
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
        if (!m_fd || m_closed) {
            return false;
        }
        switch (RecvBefore(m_fd.Get(), deadline, &m_seen)) {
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

    compat::UniqueFd m_fd;
    int m_connectError = 0;
    bool m_closed = false;
    std::string m_seen;
};

}  // namespace testsupport
