// A session's input read from its connection: replies cut anywhere by the reads, several of them
// in one read. The session's connection is one end of a socket pair, and the test
// calls the stack thread's input handler itself after each piece it writes, so every cut lands
// exactly where the case puts it.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "rtsp/rtsp_session.h"
#include "rtsp_peer.h"

namespace {

using rtsptest::EventLog;
using rtsptest::Reply;

// A session whose connection the test writes into.
class TFedSession {
public:
    TFedSession(uint32_t state, uint32_t method, uint16_t lastCSeq) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
            std::abort();
        }
        s = std::make_unique<TRsSession>();
        s->msgSock.Reset(fds[0]);
        m_peer.Reset(fds[1]);
        s->recvArea = std::make_unique<char[]>(RTSP_RECV_AREA);
        s->req = std::make_unique<TRsReq>();
        s->state = state;
        s->req->dwMethType = method;
        s->lastCSeq = lastCSeq;
    }

    // Writes bytes in pieces the socket pair holds, each handled as it arrives.
    void Feed(const std::string& bytes) {
        constexpr size_t kPiece = 65536;
        for (size_t at = 0; at < bytes.size(); at += kPiece) {
            const size_t n = std::min(kPiece, bytes.size() - at);
            ASSERT_TRUE(compat::SendAll(m_peer.Get(), bytes.data() + at, n).Complete());
            std::lock_guard<std::recursive_mutex> guard(s->lock);
            RsHandleInput(*s);
        }
    }

    // The camera stops: its end of the connection closes.
    void Hangup() {
        m_peer.Reset();
        std::lock_guard<std::recursive_mutex> guard(s->lock);
        RsHandleInput(*s);
    }

    std::unique_ptr<TRsSession> s;

private:
    compat::UniqueFd m_peer;
};

class rtspInput : public ::testing::Test {
protected:
    void SetUp() override {
        EventLog::Get().Reset();
        rtsp_set_callback(&EventLog::Callback);
    }
    void TearDown() override {
        rtsp_set_callback(nullptr);
        EventLog::Get().Reset();
    }
};

std::vector<uint8_t> EventNumbers() {
    std::vector<uint8_t> numbers;
    for (const auto& e : EventLog::Get().Events()) {
        numbers.push_back(e.event.event);
    }
    return numbers;
}

// The cut positions of a stream of n bytes: all of them for a short stream, else those near
// its ends and its middle.
std::vector<size_t> CutsOf(size_t n) {
    std::vector<size_t> cuts;
    for (size_t k = 1; k < n; ++k) {
        if (n <= 600 || k <= 20 || k + 20 >= n || (k > n / 2 - 10 && k < n / 2 + 10)) {
            cuts.push_back(k);
        }
    }
    return cuts;
}

TEST_F(rtspInput, RepliesCutAtEveryPositionAreReportedOnceWhole) {
    const std::string sdp =
        "v=0\r\nm=video 0 RTP/AVP 26\r\na=control:trackID=1\r\n"
        "m=audio 0 RTP/AVP 0\r\na=control:trackID=2\r\n";
    const std::string describe = Reply(1, "200 OK", "Session: 77;timeout=60\r\n", sdp);
    struct TCase {
        const char* name;
        std::string stream;
        std::vector<uint8_t> events;
    };
    const TCase cases[] = {
        {"one reply with a description", describe, {RTSP_EVENT_DESCRIBE_RSP}},
        {"a stale reply, then the answer in the same read",
         Reply(9) + describe,
         {RTSP_EVENT_DESCRIBE_RSP}},
        {"the answer, then a stale one",
         describe + Reply(3, "404 Not Found"),
         {RTSP_EVENT_DESCRIBE_RSP}},
        {"a challenge",
         Reply(1, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"c\"\r\n"),
         {RTSP_EVENT_DESCRIBE_AUTH}},
    };
    for (const TCase& c : cases) {
        std::vector<size_t> cuts = CutsOf(c.stream.size());
        cuts.push_back(0);  // and the whole stream in one read
        for (const size_t k : cuts) {
            EventLog::Get().Reset();
            TFedSession fed(RTSP_STATE_DESCRIBE, RTSP_METHOD_DESCRIBE, 1);
            fed.Feed(c.stream.substr(0, k));
            fed.Feed(c.stream.substr(k));
            ASSERT_EQ(EventNumbers(), c.events) << c.name << ", cut at " << k;
            const auto events = EventLog::Get().Events();
            if (c.events[0] == RTSP_EVENT_DESCRIBE_RSP) {
                TRsDescribeInfo info{};
                std::memcpy(&info, events[0].payload.data(), sizeof(info));
                ASSERT_EQ(info.mediaCount, 2u) << c.name << ", cut at " << k;
                ASSERT_STREQ(info.media[1].controlUrl, "trackID=2") << c.name << ", cut at " << k;
                ASSERT_STREQ(fed.s->tSessionID, "77;timeout=60");
            }
            ASSERT_EQ(fed.s->recvCount, 0u) << c.name << ", cut at " << k;
        }
    }
}

}  // namespace
