#pragma once
// A hand-driven RTSP camera on loopback: it accepts connections and lets its user read each
// request and write any bytes back, one step at a time. Tests of the RTSP stack drive it from
// their own thread; the scripted camera (devsim/rtsp_server.h) reads its requests the same way.
#include <cstdint>
#include <string>
#include <vector>

#include "compat/unique_fd.h"

namespace devsim {

// One connection's input: requests are cut at their empty line (RTSP requests of a client
// carry no body here).
class RtspConnection {
public:
    explicit RtspConnection(compat::UniqueFd fd) : m_fd(std::move(fd)) {}

    int Fd() const { return m_fd.Get(); }
    bool Open() const { return static_cast<bool>(m_fd); }

    // The next request (head up to the empty line), waiting at most waitMs for its bytes; ""
    // when none came or the peer closed (Closed() then says so).
    std::string ReadRequest(int waitMs);
    // A request already complete in what was read, or "".
    std::string TakeRequest();
    // Reads what is there, waiting at most waitMs; false on nothing, end or error.
    bool ReadSome(int waitMs);
    // Whether anything unread is pending or arrives within waitMs.
    bool HasInput(int waitMs) { return !m_pending.empty() || ReadSome(waitMs); }
    bool Closed() const { return m_closed; }

    // Writes all bytes; false when the connection broke.
    bool Send(const std::string& bytes);
    void Close() { m_fd.Reset(); }

private:
    compat::UniqueFd m_fd;
    std::string m_pending;
    bool m_closed = false;
};

class RtspPeer {
public:
    // Listens on 127.0.0.1 at an ephemeral port; aborts when it cannot (a test has no camera).
    RtspPeer();

    uint16_t Port() const { return m_port; }

    // Accepts the next connection within waitMs; its index, or -1.
    int Accept(int waitMs = kWaitMs);
    // The next request of connection c within waitMs, or "" when none came.
    std::string ReadRequest(int c = 0, int waitMs = kWaitMs) {
        return m_clients[c].ReadRequest(waitMs);
    }
    // Whether connection c has sent anything within waitMs.
    bool HasInput(int c, int waitMs) { return m_clients[c].HasInput(waitMs); }
    void Send(const std::string& bytes, int c = 0) { m_clients[c].Send(bytes); }
    void CloseClient(int c = 0) { m_clients[c].Close(); }

    // Generous bound for anything a test waits on; nothing is asserted about how long it takes.
    static constexpr int kWaitMs = 10000;

private:
    compat::UniqueFd m_listen;
    uint16_t m_port = 0;
    std::vector<RtspConnection> m_clients;
};

}  // namespace devsim
