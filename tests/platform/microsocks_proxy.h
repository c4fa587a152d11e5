/*
 * Gives a test a local proxy process to connect through. Start picks a free port, launches the
 * program on it and polls the port until a connection succeeds; Port then tells the test where to
 * connect, and Stop or the destructor ends the process.
 */
#pragma once
// microsocks, a real SOCKS5 proxy, run by a test on 127.0.0.1 with a user name and a password.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace proxytest {

constexpr const char* kMicrosocks = "/usr/bin/microsocks";

// A loopback port that was free a moment ago.
inline uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    uint16_t port = 0;
    // sin_port is still 0, so bind lets the kernel choose a port and getsockname reads it back; 0
    // is returned if either fails.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

// Opens a real connection and drops it at once, so the proxy sees a short client that sends
// nothing.
inline bool LoopbackAccepts(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    close(fd);
    return ok;
}

class CMicrosocks {
public:
    CMicrosocks() = default;
    ~CMicrosocks() { Stop(); }
    CMicrosocks(const CMicrosocks&) = delete;
    CMicrosocks& operator=(const CMicrosocks&) = delete;

    static bool Installed() { return access(kMicrosocks, X_OK) == 0; }

    // Starts the proxy on a free loopback port; true once it accepts connections (15 s at most).
    bool Start(const std::string& user, const std::string& password) {
        m_port = FreeLoopbackPort();
        if (m_port == 0 || !m_proc.Start({kMicrosocks, "-i", "127.0.0.1", "-p",
                                          std::to_string(m_port), "-u", user, "-P", password})) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // A false return at the deadline leaves the child to Stop or the destructor, which end it.
        while (!LoopbackAccepts(m_port)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    uint16_t Port() const { return m_port; }
    void Stop() {
        // Also runs from the destructor, so it can follow an earlier Stop or an object never
        // started.
        m_proc.Signal(SIGTERM);
        m_proc.Wait(10000);
    }

private:
    testsupport::ChildProcess m_proc;
    uint16_t m_port = 0;
};

}  // namespace proxytest
