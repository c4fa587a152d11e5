/*
 * Plays prepared replies to a client under test and records what the client sent. The constructor
 * opens the listener, learns its port and starts a thread; Run then handles one connection at a
 * time until the destructor stops it. The recorded requests are shared between that thread and the
 * test, so both sides take m_mutex. Requests may be called while the server runs.
 */
#pragma once
// A loopback HTTP peer for tests that need replies the simulated camera does not give: it
// accepts connections one after the other, reads each request (head plus Content-Length bytes),
// answers it with the next canned reply (the last one repeats) and closes the connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/unique_fd.h"

namespace testsupport {

class CannedServer {
public:
    // Listens on address (host byte order, inside 127.0.0.0/8) and an ephemeral port.
    CannedServer(uint32_t address, std::vector<std::string> replies)
        : m_address(address), m_replies(std::move(replies)) {
        m_listen = compat::OpenTcpListener(htonl(address), 0, 8, true);
        // Port 0 lets the system choose, so the real port has to be asked for. This happens before
        // the thread starts, and the port does not change after that.
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        if (!m_listen || getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::abort();
        }
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CannedServer() {
        // The flag is set before the shutdown that wakes the poll, so the thread finds it on its
        // next pass. The join comes before the members it uses are destroyed.
        m_stop = true;
        shutdown(m_listen.Get(), SHUT_RDWR);
        m_thread.join();
    }
    CannedServer(const CannedServer&) = delete;
    CannedServer& operator=(const CannedServer&) = delete;

    uint32_t Address() const { return m_address; }
    uint16_t Port() const { return m_port; }

    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_requests;
    }

private:
    void Run() {
        size_t served = 0;
        while (!m_stop) {
            pollfd p{m_listen.Get(), POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            const compat::UniqueFd fd(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!fd) {
                continue;
            }
            std::string request = ReadRequest(fd.Get());
            {
                // The request is stored before the reply goes out, so a client that has its answer
                // can already find it in Requests.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_requests.push_back(request);
            }
            // With two replies, connections 0, 1 and 2 get replies 0, 1 and 1. The list must not
            // be empty.
            const std::string& reply =
                m_replies[served < m_replies.size() ? served : m_replies.size() - 1];
            ++served;
            compat::SendAll(fd.Get(), reply.data(), reply.size());
        }
    }

    static std::string ReadRequest(int fd) {
        std::string in;
        size_t expected = std::string::npos;
        char buf[4096];
        while (in.size() < expected) {
            pollfd p{fd, POLLIN, 0};
            // Two seconds of silence end the reading, and what has arrived so far is returned.
            if (poll(&p, 1, 2000) <= 0) {
                break;
            }
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) {
                break;
            }
            in.append(buf, static_cast<size_t>(n));
            const size_t head = in.find("\r\n\r\n");
            if (head != std::string::npos && expected == std::string::npos) {
                // 16 is the length of "Content-Length: ". A match after the head belongs to the
                // body and is ignored. With the head ending at 40 and a length of 5, 49 bytes are
                // expected.
                const size_t cl = in.find("Content-Length: ");
                const size_t body = cl != std::string::npos && cl < head
                                        ? std::strtoul(in.c_str() + cl + 16, nullptr, 10)
                                        : 0;
                expected = head + 4 + body;
            }
        }
        return in;
    }

    uint32_t m_address;
    uint16_t m_port = 0;
    compat::UniqueFd m_listen;
    std::vector<std::string> m_replies;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A reply with the given status line and body and a correct Content-Length.
inline std::string CannedReply(const std::string& statusLine, const std::string& body) {
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace testsupport
