/*
 * Runs an accept loop on its own thread while the test acts as the client. The constructor opens
 * the listener, learns its port and starts the thread; the loop takes one connection at a time,
 * and the destructor raises a stop flag and joins. The two threads share the text of the last
 * request under a mutex and the atomic flag, while the reply and the port are settled before the
 * thread starts.
 */
#pragma once
// A one-reply-per-connection HTTP server on 127.0.0.1 for tests: it reads each request up to
// the blank line, sends the same fixed bytes back and closes. An empty reply closes the
// connection without answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/unique_fd.h"

namespace testsupport {

class TinyHttpServer {
public:
    explicit TinyHttpServer(std::string reply) : m_reply(std::move(reply)) {
        // Port 0 lets the kernel pick a free port, so getsockname has to read back the real one.
        m_listener = compat::OpenTcpListener(htonl(INADDR_LOOPBACK), 0, 8, false);
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        if (!m_listener ||
            getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // Port() stays 0 and no thread is started, which is why the destructor tests
            // joinable().
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TinyHttpServer() {
        m_stop.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::string LastRequest() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastRequest;
    }

private:
    void Serve() {
        while (!m_stop.load()) {
            pollfd p{m_listener.Get(), POLLIN, 0};
            // The 50 ms limit brings the loop back to m_stop when no client connects.
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            const compat::UniqueFd conn(accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!conn) {
                continue;
            }
            const int peer = conn.Get();
            std::string request;
            char buffer[2048];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{peer, POLLIN, 0};
                if (poll(&q, 1, 5000) <= 0) {
                    break;
                }
                const ssize_t n = recv(peer, buffer, sizeof(buffer), 0);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<size_t>(n));
            }
            {
                // Stored before the reply is sent, so a client that has received reply bytes finds
                // its own request in LastRequest().
                std::lock_guard<std::mutex> lock(m_mutex);
                m_lastRequest = request;
            }
            compat::SendAll(peer, m_reply.data(), m_reply.size());
        }
    }

    std::string m_reply;
    compat::UniqueFd m_listener;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_lastRequest;
};

}  // namespace testsupport
