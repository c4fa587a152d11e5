#pragma once
// Test helpers of the RTSP stack: the simulated devices' hand-driven camera on loopback (it
// accepts connections and lets the test read each request and write any bytes back), an event
// log that the stack's callback fills, and a fixture that starts and ends the stack around each
// test.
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

#include "devsim/rtsp_peer.h"
#include "devsim/rtsp_text.h"
#include "rtsp/rtsp_api.h"
#include "rtsp/rtsp_stack.h"

namespace rtsptest {

// Generous bound for anything the tests wait on; nothing is asserted about how long it takes.
constexpr int kWaitMs = devsim::RtspPeer::kWaitMs;

inline uint32_t LoopbackNet() {
    return htonl(INADDR_LOOPBACK);
}

// The hand-driven camera of the simulated devices.
using ScriptedCamera = devsim::RtspPeer;

// The value of a header in a request text, or "".
inline std::string HeaderOf(const std::string& request, const std::string& name) {
    return devsim::RtspHeaderOf(request, name);
}

inline std::string Reply(int cseq, const std::string& status = "200 OK",
                         const std::string& headers = "", const std::string& body = "") {
    return devsim::RtspReply(cseq, status, headers, body);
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
