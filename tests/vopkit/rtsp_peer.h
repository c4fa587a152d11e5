#pragma once
// Test helpers of the RTSP stack: a scripted camera on loopback that accepts connections and
// lets the test read each request and write any bytes back, an event log that the stack's
// callback fills, and a fixture that starts and ends the stack around each test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/unique_fd.h"
#include "rtsp/rtsp_api.h"
#include "rtsp/rtsp_stack.h"

namespace rtsptest {

// Generous bound for anything the tests wait on; nothing is asserted about how long it takes.
constexpr int kWaitMs = 10000;

inline uint32_t LoopbackNet() {
    return htonl(INADDR_LOOPBACK);
}

class ScriptedCamera {
public:
    ScriptedCamera() {
        m_listen = compat::OpenTcpListener(htonl(INADDR_LOOPBACK), 0, 256, true);
        sockaddr_in a{};
        socklen_t len = sizeof(a);
        if (!m_listen || getsockname(m_listen.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::abort();
        }
        m_port = ntohs(a.sin_port);
    }

    uint16_t Port() const { return m_port; }

    // Accepts the next connection; its index, or -1.
    int Accept() {
        pollfd p{m_listen.Get(), POLLIN, 0};
        if (poll(&p, 1, kWaitMs) <= 0) {
            return -1;
        }
        compat::UniqueFd fd(accept4(m_listen.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd) {
            return -1;
        }
        m_clients.push_back(std::move(fd));
        m_pending.emplace_back();
        return static_cast<int>(m_clients.size()) - 1;
    }

    // The next request of connection c (head up to the empty line), or "" when none came.
    std::string ReadRequest(int c = 0) {
        std::string& in = m_pending[c];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            const size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string request = in.substr(0, end + 4);
                in.erase(0, end + 4);
                return request;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(c, static_cast<int>(left.count()))) {
                return {};
            }
        }
    }

    // Whether connection c has sent anything within ms.
    bool HasInput(int c, int ms) { return !m_pending[c].empty() || ReadSome(c, ms); }

    void Send(const std::string& bytes, int c = 0) {
        compat::SendAll(m_clients[c].Get(), bytes.data(), bytes.size());
    }

    void CloseClient(int c = 0) { m_clients[c].Reset(); }

private:
    bool ReadSome(int c, int ms) {
        pollfd p{m_clients[c].Get(), POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) {
            return false;
        }
        char buf[4096];
        const ssize_t n = recv(m_clients[c].Get(), buf, sizeof(buf), 0);
        if (n <= 0) {
            return false;
        }
        m_pending[c].append(buf, static_cast<size_t>(n));
        return true;
    }

    compat::UniqueFd m_listen;
    uint16_t m_port = 0;
    std::vector<compat::UniqueFd> m_clients;
    std::vector<std::string> m_pending;
};

// The value of a header in a request text, or "".
inline std::string HeaderOf(const std::string& request, const std::string& name) {
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

inline std::string Reply(int cseq, const std::string& status = "200 OK",
                         const std::string& headers = "", const std::string& body = "") {
    std::string r = "RTSP/1.0 " + status + "\r\nCSeq: " + std::to_string(cseq) + "\r\n" + headers;
    if (!body.empty()) {
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return r + "\r\n" + body;
}

struct TLogged {
    TRsEvent event;
    std::vector<uint8_t> payload;
    uint32_t length;
};

// The events the stack delivered, in order. A reaction, when set, runs inside the callback on
// the stack thread, as a relay's event handling does.
class EventLog {
public:
    static EventLog& Get() {
        static EventLog log;
        return log;
    }
    static void Callback(TRsEvent ev, void* payload, uint32_t length, uint32_t reserved) {
        EXPECT_EQ(reserved, 0u);
        Get().Add(ev, payload, length);
    }

    void Reset() {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.clear();
        m_reaction = nullptr;
    }
    void SetReaction(std::function<void(const TRsEvent&)> reaction) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_reaction = std::move(reaction);
    }
    // Waits until at least n events have arrived; a copy of all.
    std::vector<TLogged> WaitCount(size_t n) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                      [&] { return m_events.size() >= n; });
        return m_events;
    }
    std::vector<TLogged> Events() {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }

private:
    void Add(TRsEvent ev, void* payload, uint32_t length) {
        std::function<void(const TRsEvent&)> reaction;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            TLogged e{ev, {}, length};
            if (payload != nullptr) {
                const auto* p = static_cast<const uint8_t*>(payload);
                e.payload.assign(p, p + length);
            }
            m_events.push_back(std::move(e));
            reaction = m_reaction;
        }
        if (reaction) {
            reaction(ev);
        }
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<TLogged> m_events;
    std::function<void(const TRsEvent&)> m_reaction;
};

// The stack started with the event log as its callback, and a scripted camera.
class RtspStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        EventLog::Get().Reset();
        ASSERT_EQ(rtsp_init(), 0);
        rtsp_set_callback(&EventLog::Callback);
    }
    void TearDown() override {
        rtsp_release();
        rtsp_set_callback(nullptr);
        EventLog::Get().Reset();
        rtsp_reset_settings();
    }

    // Opens a session to the camera and accepts its connection (index returned in *client).
    uint32_t Open(int* client = nullptr) {
        uint32_t h = 999;
        EXPECT_EQ(rtsp_open_session(&h, LoopbackNet(), camera_.Port()), RTSP_OK);
        const int c = camera_.Accept();
        EXPECT_GE(c, 0);
        if (client != nullptr) {
            *client = c;
        }
        return h;
    }

    ScriptedCamera camera_;
};

}  // namespace rtsptest
