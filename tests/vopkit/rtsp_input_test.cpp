// A session's input read from its connection: replies and interleaved frames cut anywhere by the
// reads, several of them in one read, and hostile streams, with the RTP packets relayed to UDP
// receivers on loopback. The session's connection is one end of a socket pair, and the test
// calls the stack thread's input handler itself after each piece it writes, so every cut lands
// exactly where the case puts it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "devsim/rtsp_text.h"
#include "rtsp/rtsp_media.h"
#include "rtsp/rtsp_session.h"
#include "rtsp_peer.h"

namespace {

using rtsptest::EventLog;
using rtsptest::LoopbackNet;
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

// An RTP packet of len bytes: payload type pt, timestamp ts, the payload filled with 'p' from
// byte 12, whose first byte is first; the P flag with the last byte pad when pad is not 0.
std::string Rtp(uint8_t pt, size_t len, uint32_t ts = 1000, uint8_t first = 'p', uint8_t pad = 0) {
    devsim::RtpFields f;
    f.payloadType = pt;
    f.timestamp = ts;
    return devsim::RtpPacket(f, len, first, pad);
}

std::string Frame(uint8_t channel, const std::string& packet) {
    return devsim::InterleavedFrame(channel, packet);
}

// Media of the relay tests: index, media type, payload type; channels 2 x index.
constexpr uint8_t kVideoPt = 96;
constexpr uint8_t kAudioPt = 0;
constexpr uint8_t kMetaPt = 107;
constexpr uint8_t kJpegPt = 26;
enum { kVideo, kAudio, kMeta, kJpeg, kMedia };

// Four UDP receivers on loopback, one per medium, and a session in the streaming state whose
// media sockets send to them.
class rtspRelay : public rtspInput {
protected:
    std::unique_ptr<TFedSession> NewSession() {
        auto fed = std::make_unique<TFedSession>(RTSP_STATE_STREAM, RTSP_METHOD_PLAY, 4);
        TRsRelayTarget target{};
        for (int i = 0; i < kMedia; ++i) {
            target.address[i] = LoopbackNet();
            target.rtpPort[i] = m_ports[i];
        }
        EXPECT_TRUE(RsOpenMediaSocks(*fed->s, target));
        const uint32_t types[kMedia] = {RTSP_MEDIA_VIDEO, RTSP_MEDIA_AUDIO, RTSP_MEDIA_METADATA,
                                        RTSP_MEDIA_VIDEO};
        const uint32_t pts[kMedia] = {kVideoPt, kAudioPt, kMetaPt, kJpegPt};
        for (int i = 0; i < kMedia; ++i) {
            fed->s->media[i].mediaType = types[i];
            fed->s->media[i].payloadType = pts[i];
            fed->s->media[i].rtpChannel = static_cast<uint16_t>(2 * i);
            fed->s->media[i].rtcpChannel = static_cast<uint16_t>(2 * i + 1);
        }
        fed->s->m_dwMediaTotalNum = kMedia;
        return fed;
    }

    void SetUp() override {
        rtspInput::SetUp();
        for (int i = 0; i < kMedia; ++i) {
            m_rx[i].Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = LoopbackNet();
            socklen_t len = sizeof(a);
            ASSERT_EQ(bind(m_rx[i].Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
            ASSERT_EQ(getsockname(m_rx[i].Get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
            m_ports[i] = ntohs(a.sin_port);
        }
    }

    // A packet on every medium that marks the end of a case.
    static std::string Markers() {
        const uint8_t pts[kMedia] = {kVideoPt, kAudioPt, kMetaPt, kJpegPt};
        std::string m;
        for (int i = 0; i < kMedia; ++i) {
            m += Frame(static_cast<uint8_t>(2 * i), Rtp(pts[i], 17, 5, 'M'));
        }
        return m;
    }

    // The datagrams of medium i before its marker.
    std::vector<std::string> Received(int i) {
        std::vector<std::string> got;
        for (;;) {
            pollfd p{m_rx[i].Get(), POLLIN, 0};
            if (poll(&p, 1, rtsptest::kWaitMs) != 1) {
                ADD_FAILURE() << "no marker on medium " << i;
                return got;
            }
            char buf[70000];
            const ssize_t n = recv(m_rx[i].Get(), buf, sizeof(buf), 0);
            if (n == 17 && buf[12] == 'M') {
                return got;
            }
            got.emplace_back(buf, static_cast<size_t>(n < 0 ? 0 : n));
        }
    }

    compat::UniqueFd m_rx[kMedia];
    uint16_t m_ports[kMedia] = {};
};

TEST_F(rtspRelay, HostileStreamsRelayOnlyWhatTheRulesAllow) {
    struct TCase {
        const char* name;
        std::string stream;
        std::vector<size_t> lengths[kMedia];  // datagram lengths per medium, in order
        size_t rtpErrors;
    };
    const std::string video13 = Frame(0, Rtp(kVideoPt, 13));
    const TCase cases[] = {
        {"video at its limits",
         Frame(0, Rtp(kVideoPt, 12)) + video13 + Frame(0, Rtp(kVideoPt, 1501)) +
             Frame(0, Rtp(kVideoPt, 8192)) + Frame(0, Rtp(kVideoPt, 8193)),
         {{13, 1501, 8192}, {}, {}, {}},
         0},
        {"JPEG, audio and metadata at theirs",
         Frame(6, Rtp(kJpegPt, 1500)) + Frame(6, Rtp(kJpegPt, 1501)) + Frame(2, Rtp(kAudioPt, 12)) +
             Frame(2, Rtp(kAudioPt, 1500)) + Frame(2, Rtp(kAudioPt, 1501)) +
             Frame(4, Rtp(kMetaPt, 12)) + Frame(4, Rtp(kMetaPt, 1500)) +
             Frame(4, Rtp(kMetaPt, 1501)),
         {{}, {1500}, {12, 1500}, {1500}},
         0},
        {"lengths 0 and 65535",
         Frame(0, "") + Frame(0, Rtp(kVideoPt, 65535)) + video13,
         {{13}, {}, {}, {}},
         0},
        {"padding removed, padding beyond the payload dropped",
         Frame(0, Rtp(kVideoPt, 40, 7, 'p', 4)) + Frame(0, Rtp(kVideoPt, 20, 8, 'p', 9)) +
             Frame(0, Rtp(kVideoPt, 20, 9, 'p', 8)) + Frame(0, Rtp(kVideoPt, 20, 10, 'p', 255)),
         {{36, 12}, {}, {}, {}},
         0},
        {"first payload byte 0x71 on video and JPEG",
         Frame(0, Rtp(kVideoPt, 30, 1, 0x71)) + Frame(6, Rtp(kJpegPt, 30, 1, 0x71)) + video13,
         {{13}, {}, {}, {}},
         0},
        {"RTCP, a foreign payload type and a channel of no medium",
         Frame(1, Rtp(200, 28)) + Frame(0, Rtp(kMetaPt, 30)) + Frame(7, Rtp(201, 28)) + video13,
         {{13}, {}, {}, {}},
         0},
        {"garbage before, between and after frames",
         "xyz" + video13 + std::string("R$\x09\x00\x10", 5) + video13 + "RTSP" + video13,
         {{13, 13, 13}, {}, {}, {}},
         3},
    };
    for (const TCase& c : cases) {
        std::vector<size_t> cuts = CutsOf(c.stream.size());
        cuts.push_back(0);
        for (const size_t k : cuts) {
            EventLog::Get().Reset();
            auto fed = NewSession();
            fed->Feed(c.stream.substr(0, k));
            fed->Feed(c.stream.substr(k) + Markers());
            for (int i = 0; i < kMedia; ++i) {
                std::vector<size_t> lengths;
                for (const std::string& d : Received(i)) {
                    lengths.push_back(d.size());
                }
                ASSERT_EQ(lengths, c.lengths[i]) << c.name << ", medium " << i << ", cut at " << k;
            }
            ASSERT_EQ(EventNumbers(), std::vector<uint8_t>(c.rtpErrors, RTSP_EVENT_RTP_ERR))
                << c.name << ", cut at " << k;
            ASSERT_EQ(fed->s->recvCount, 0u) << c.name << ", cut at " << k;
        }
    }
}

TEST_F(rtspRelay, JpegPacketsCarryTheRelayClock) {
    auto fed = NewSession();
    fed->Feed(Frame(6, Rtp(kJpegPt, 100, 9000)) + Frame(6, Rtp(kJpegPt, 100, 9000)) +
              Frame(6, Rtp(kJpegPt, 100, 12600)) + Frame(0, Rtp(kVideoPt, 100, 12600)) + Markers());
    const auto jpeg = Received(kJpeg);
    ASSERT_EQ(jpeg.size(), 3u);
    auto stamp = [](const std::string& d) {
        return (static_cast<uint32_t>(static_cast<uint8_t>(d[4])) << 24) |
               (static_cast<uint32_t>(static_cast<uint8_t>(d[5])) << 16) |
               (static_cast<uint32_t>(static_cast<uint8_t>(d[6])) << 8) |
               static_cast<uint8_t>(d[7]);
    };
    // One camera picture, one relay time; the next picture a later one.
    EXPECT_EQ(stamp(jpeg[0]), stamp(jpeg[1]));
    EXPECT_GT(static_cast<int32_t>(stamp(jpeg[2]) - stamp(jpeg[1])), 0);
    EXPECT_EQ(jpeg[0].substr(8), Rtp(kJpegPt, 100, 9000).substr(8));
    // Other video keeps the camera's timestamp.
    const auto video = Received(kVideo);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0], Rtp(kVideoPt, 100, 12600));
}

TEST_F(rtspRelay, ACameraStoppingMidFrameBreaksTheLink) {
    auto fed = NewSession();
    const std::string frame = Frame(0, Rtp(kVideoPt, 400));
    fed->Feed(Frame(0, Rtp(kVideoPt, 20)) + frame.substr(0, 200));
    fed->Hangup();
    EXPECT_EQ(EventNumbers(), std::vector<uint8_t>{RTSP_EVENT_LINK_BREAK});
    EXPECT_FALSE(fed->s->msgSock);
    for (const TRsMediaSock& m : fed->s->media) {
        EXPECT_FALSE(m.sock);
    }
    // Only the complete frame went out.
    pollfd p{m_rx[kVideo].Get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, rtsptest::kWaitMs), 1);
    char buf[512];
    EXPECT_EQ(recv(m_rx[kVideo].Get(), buf, sizeof(buf), 0), 20);
    EXPECT_EQ(recv(m_rx[kVideo].Get(), buf, sizeof(buf), MSG_DONTWAIT), -1);
}

}  // namespace
