#pragma once
// A raw FTP client for tests: sends command lines and reads whole replies, opens passive data
// connections and reads or writes their bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "support/recv_before.h"

namespace ftptest {

// A TCP socket bound to port *port of 127.0.0.1 (a free one when 0), listening when asked: the
// port stays taken while the socket is open. Its port goes to *port; an empty descriptor when
// it could not be bound.
inline compat::UniqueFd BindLoopbackPort(uint16_t* port, bool listening = false) {
    compat::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(*port);
    socklen_t len = sizeof(a);
    if (!fd || bind(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        (listening && listen(fd.Get(), 1) != 0)) {
        return compat::UniqueFd();
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Connects a TCP socket from an optional source address to address:port. -1 on failure.
inline int ConnectTcp(const std::string& address, uint16_t port, const std::string& from = "") {
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_storage ss{};
    socklen_t len;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        inet_pton(AF_INET6, address.c_str(), &a->sin6_addr);
        len = sizeof(*a);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a->sin_addr);
        len = sizeof(*a);
    }
    if (!from.empty()) {
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &src.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof(src)) != 0) {
            close(fd);
            return -1;
        }
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads everything until the peer closes (or 20 s pass).
inline std::string ReadAll(int fd, int ms = 20000) {
    std::string out;
    char buf[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

class FtpControl {
public:
    FtpControl(const std::string& address, uint16_t port, const std::string& from = "")
        : m_address(address), m_fd(ConnectTcp(address, port, from)) {}
    bool Connected() const { return m_fd.Valid(); }
    void Close() { m_fd.Reset(); }

    // The next whole reply (a multi-line reply up to its closing "nnn " line), without the final
    // line end. Empty when the connection closed or nothing came within ms.
    std::string Reply(int ms = 15000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (true) {
            const size_t end = CompleteReplyEnd();
            if (end != std::string::npos) {
                std::string reply = m_buf.substr(0, end);
                m_buf.erase(0, end + 2);
                return reply;
            }
            if (!m_fd) {
                return std::string();
            }
            const testsupport::RecvResult got =
                testsupport::RecvBefore(m_fd.Get(), deadline, &m_buf);
            if (got == testsupport::RecvResult::Closed) {
                m_closed = true;
            }
            if (got != testsupport::RecvResult::Data) {
                return std::string();
            }
        }
    }

    // True when the server closed the connection (waiting up to ms).
    bool WaitClosed(int ms = 10000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!m_closed) {
            const testsupport::RecvResult got =
                testsupport::RecvBefore(m_fd.Get(), deadline, &m_buf);
            if (got == testsupport::RecvResult::Closed) {
                m_closed = true;
            } else if (got == testsupport::RecvResult::TimedOut) {
                return false;
            }
        }
        return true;
    }

    // True when bytes have arrived that no reply has taken yet (without waiting).
    bool HasData() {
        pollfd p{m_fd.Get(), POLLIN, 0};
        return !m_buf.empty() || (m_fd && poll(&p, 1, 0) == 1);
    }

    bool Send(const std::string& raw) {
        return compat::SendAll(m_fd.Get(), raw.data(), raw.size()).Complete();
    }
    // Sends bytes as TCP urgent data (the last byte becomes the urgent byte).
    bool SendUrgent(const std::string& raw) {
        return send(m_fd.Get(), raw.data(), raw.size(), MSG_NOSIGNAL | MSG_OOB) ==
               static_cast<ssize_t>(raw.size());
    }

    // Sends one command line and returns its reply.
    std::string Cmd(const std::string& line) {
        if (!Send(line + "\r\n")) {
            return std::string();
        }
        return Reply();
    }

    // Greeting, USER and PASS; true when logged in.
    bool Login(const std::string& user, const std::string& pass) {
        if (Reply().rfind("220", 0) != 0) {
            return false;
        }
        const std::string u = Cmd("USER " + user);
        if (u.rfind("230", 0) == 0) {
            return true;
        }
        return Cmd("PASS " + pass).rfind("230", 0) == 0;
    }

    // PASV (IPv4) or EPSV (IPv6), then connects the data socket; -1 on failure.
    int OpenPassive(const std::string& from = "") {
        const bool v6 = m_address.find(':') != std::string::npos;
        const std::string reply = Cmd(v6 ? "EPSV" : "PASV");
        const int port = PassivePort(reply);
        if (port <= 0) {
            return -1;
        }
        return ConnectTcp(m_address, static_cast<uint16_t>(port), from);
    }

    // The port of a 227 or 229 reply, -1 when there is none.
    static int PassivePort(const std::string& reply) {
        unsigned h[6];
        const size_t open = reply.find('(');
        if (reply.rfind("227", 0) == 0 && open != std::string::npos &&
            std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h[0], &h[1], &h[2], &h[3],
                        &h[4], &h[5]) == 6) {
            return static_cast<int>(h[4] * 256 + h[5]);
        }
        unsigned p = 0;
        if (reply.rfind("229", 0) == 0 && open != std::string::npos &&
            std::sscanf(reply.c_str() + open, "(|||%u|)", &p) == 1) {
            return static_cast<int>(p);
        }
        return -1;
    }

private:
    size_t CompleteReplyEnd() const {
        size_t start = 0;
        while (true) {
            const size_t end = m_buf.find("\r\n", start);
            if (end == std::string::npos) {
                return std::string::npos;
            }
            // The last line of a reply is three digits and a blank.
            if (end - start >= 4 && std::isdigit(static_cast<unsigned char>(m_buf[start])) &&
                m_buf[start + 3] == ' ') {
                return end;
            }
            start = end + 2;
        }
    }

    std::string m_address;
    compat::UniqueFd m_fd;
    bool m_closed = false;
    std::string m_buf;
};

}  // namespace ftptest
