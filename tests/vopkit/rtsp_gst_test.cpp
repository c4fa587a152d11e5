// The RTSP stack against GStreamer's own RTSP server on loopback: DESCRIBE, SETUP, PLAY, the
// stream arriving, a keep-alive, and TEARDOWN answered 200 because the session id was kept; the
// challenge of Basic and Digest answered and the video relayed to a local UDP port.
// Skipped, with the reason, where GStreamer's RTSP server cannot be loaded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rtsp/rtsp_session.h"
#include "rtsp_peer.h"
#include "rtsp_relay_env.h"
#include "support/child_process.h"

namespace {

using rtsptest::EventLog;
using rtsptest::LoopbackNet;

constexpr char kPython[] = "/usr/bin/python3";

// A UDP receiver on loopback: the caller's local port of one medium.
class TReceiver {
public:
    TReceiver() {
        m_fd.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = LoopbackNet();
        socklen_t len = sizeof(a);
        if (bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            std::abort();
        }
        m_port = ntohs(a.sin_port);
    }
    uint16_t Port() const { return m_port; }

    // Receives count datagrams; each must be an RTP packet of payload type pt within limit.
    void Expect(int count, uint8_t pt, size_t limit, const char* what) {
        for (int i = 0; i < count; ++i) {
            pollfd p{m_fd.Get(), POLLIN, 0};
            ASSERT_EQ(poll(&p, 1, rtsptest::kWaitMs), 1) << what << " after " << i << " packets";
            uint8_t buf[9000];
            const ssize_t n = recv(m_fd.Get(), buf, sizeof(buf), 0);
            ASSERT_GE(n, 13) << what;
            ASSERT_LE(static_cast<size_t>(n), limit) << what;
            ASSERT_EQ(buf[0] >> 6, 2) << what;
            ASSERT_EQ(buf[1] & 0x7F, pt) << what;
        }
    }

private:
    compat::UniqueFd m_fd;
    uint16_t m_port = 0;
};

class RtspGstreamer : public rtsptest::RtspStackTest {
protected:
    void SetUp() override { Start({kPython, RTSP_GST_SERVER}); }

    void Start(const std::vector<std::string>& command) {
        RtspStackTest::SetUp();
        if (access(kPython, X_OK) != 0) {
            GTEST_SKIP() << kPython << " is missing: GStreamer's RTSP server cannot run";
        }
        ASSERT_TRUE(m_server.Start(command));
        const bool listening = m_server.WaitForLine("port ");
        if (m_server.CountLines("unavailable") > 0) {
            GTEST_SKIP() << m_server.Output();
        }
        ASSERT_TRUE(listening) << "GStreamer's RTSP server did not start: " << m_server.Output();
        const std::string& out = m_server.Output();
        m_port = static_cast<uint16_t>(std::stoi(out.substr(out.find("port ") + 5)));
        m_url = "rtsp://127.0.0.1:" + std::to_string(m_port) + "/live";
    }

    // Sends TEARDOWN as the session's request number n and expects it answered with 200.
    static void TeardownAnswered(uint32_t h, size_t n) {
        ASSERT_EQ(rtsp_send_teardown(h), RTSP_OK);
        const auto events = EventLog::Get().WaitCount(n);
        ASSERT_EQ(events.size(), n);
        int32_t status = 0;
        if (events.back().event.event == RTSP_EVENT_STATUS_ERR) {
            std::memcpy(&status, events.back().payload.data(), sizeof(status));
        }
        EXPECT_EQ(events.back().event.event, RTSP_EVENT_TEARDOWN_RSP) << "status " << status;
    }

    testsupport::ChildProcess m_server;
    uint16_t m_port = 0;
    std::string m_url;
};

TEST_F(RtspGstreamer, KeepAliveThenTeardownIsAnsweredWithTheSessionKept) {
    uint32_t h = 999;
    ASSERT_EQ(rtsp_open_session(&h, LoopbackNet(), m_port), RTSP_OK);
    ASSERT_EQ(rtsp_send_describe(h, m_url.c_str(), 0), RTSP_OK);
    auto events = EventLog::Get().WaitCount(1);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].event.event, RTSP_EVENT_DESCRIBE_RSP);
    TRsDescribeInfo info{};
    std::memcpy(&info, events[0].payload.data(), sizeof(info));
    ASSERT_EQ(info.mediaCount, 1u);
    const std::string track = m_url + "/" + info.media[0].controlUrl;

    ASSERT_EQ(rtsp_send_setup(h, track.c_str(), 0), RTSP_OK);
    events = EventLog::Get().WaitCount(2);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[1].event.event, RTSP_EVENT_SETUP_RSP);

    TRsRelayTarget target{};
    target.address[0] = LoopbackNet();
    ASSERT_EQ(rtsp_send_play(h, &target), RTSP_OK);
    events = EventLog::Get().WaitCount(3);
    ASSERT_EQ(events.size(), 3u);
    ASSERT_EQ(events[2].event.event, RTSP_EVENT_PLAY_RSP);
    // The stream arrives interleaved behind the PLAY reply.
    for (int i = 0; i < rtsptest::kWaitMs && rtsp_session_state(h) != RTSP_STATE_STREAM; ++i) {
        usleep(1000);
    }
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_STREAM);

    // The keep-alive's reply, which carries no Session header, is read before TEARDOWN goes
    // out, as 30 s apart in a relay.
    ASSERT_EQ(rtsp_send_getparm(h), RTSP_OK);
    for (int i = 0; i < rtsptest::kWaitMs && rtsp_session_replies(h) < 4; ++i) {
        usleep(1000);
    }
    ASSERT_EQ(rtsp_session_replies(h), 4);
    TeardownAnswered(h, 4);
    rtsp_close_session(h);
}

// The server only for user "admin" with password "secret" in one scheme.
class RtspGstreamerAuth : public RtspGstreamer, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override { Start({kPython, RTSP_GST_SERVER, GetParam(), "admin", "secret"}); }
};

// The challenge is answered, every later request carries the answer, and the video's RTP
// packets arrive one per datagram at the caller's port.
TEST_P(RtspGstreamerAuth, ChallengeAnsweredAndVideoRelayed) {
    const uint8_t scheme = std::string(GetParam()) == "basic" ? 1 : 2;
    TReceiver video;
    uint32_t h = 999;
    ASSERT_EQ(rtsp_open_session(&h, LoopbackNet(), m_port), RTSP_OK);
    ASSERT_EQ(rtsp_set_auth(h, "admin", "secret"), RTSP_OK);
    ASSERT_EQ(rtsp_send_describe(h, m_url.c_str(), 0), RTSP_OK);
    auto events = EventLog::Get().WaitCount(1);
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].event.event, RTSP_EVENT_DESCRIBE_AUTH);
    ASSERT_EQ(events[0].event.extra, scheme);

    ASSERT_EQ(rtsp_send_describe(h, m_url.c_str(), events[0].event.extra), RTSP_OK);
    events = EventLog::Get().WaitCount(2);
    ASSERT_EQ(events.size(), 2u);
    ASSERT_EQ(events[1].event.event, RTSP_EVENT_DESCRIBE_RSP);
    TRsDescribeInfo info{};
    std::memcpy(&info, events[1].payload.data(), sizeof(info));
    ASSERT_EQ(info.mediaCount, 1u);
    ASSERT_EQ(info.media[0].payloadType, 26u);
    const std::string track = m_url + "/" + info.media[0].controlUrl;
    ASSERT_EQ(rtsp_send_setup(h, track.c_str(), 0), RTSP_OK);
    events = EventLog::Get().WaitCount(3);
    ASSERT_EQ(events.size(), 3u);
    ASSERT_EQ(events[2].event.event, RTSP_EVENT_SETUP_RSP);

    TRsRelayTarget target{};
    target.address[0] = LoopbackNet();
    target.rtpPort[0] = video.Port();
    ASSERT_EQ(rtsp_send_play(h, &target), RTSP_OK);
    events = EventLog::Get().WaitCount(4);
    ASSERT_EQ(events.size(), 4u);
    ASSERT_EQ(events[3].event.event, RTSP_EVENT_PLAY_RSP);

    // JPEG packets: RTP version 2, payload type 26, at most 1500 bytes each.
    video.Expect(20, 26, 1500, "video");
    TeardownAnswered(h, 5);
    rtsp_close_session(h);
}

struct TMount {
    const char* path;
    std::vector<uint8_t> payloadTypes;  // per medium, in SDP order
};

class RtspGstreamerMedia : public RtspGstreamer, public ::testing::WithParamInterface<TMount> {};

// Every medium is set up on its channel pair and its packets reach its own port only.
TEST_P(RtspGstreamerMedia, EachMediumReachesItsOwnPort) {
    const TMount& mount = GetParam();
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(m_port) + mount.path;
    uint32_t h = 999;
    ASSERT_EQ(rtsp_open_session(&h, LoopbackNet(), m_port), RTSP_OK);
    ASSERT_EQ(rtsp_send_describe(h, url.c_str(), 0), RTSP_OK);
    auto events = EventLog::Get().WaitCount(1);
    ASSERT_EQ(events.size(), 1u);
    if (events[0].event.event == RTSP_EVENT_STATUS_ERR) {
        GTEST_SKIP() << mount.path << " is not served: GStreamer lacks its encoder";
    }
    ASSERT_EQ(events[0].event.event, RTSP_EVENT_DESCRIBE_RSP);
    TRsDescribeInfo info{};
    std::memcpy(&info, events[0].payload.data(), sizeof(info));
    const size_t count = mount.payloadTypes.size();
    ASSERT_EQ(info.mediaCount, count);
    TReceiver receivers[RTSP_MEDIA_MAX];
    TRsRelayTarget target{};
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(info.media[i].payloadType, mount.payloadTypes[i]) << "medium " << i;
        const std::string track = url + "/" + info.media[i].controlUrl;
        ASSERT_EQ(rtsp_send_setup(h, track.c_str(), static_cast<uint16_t>(2 * i)), RTSP_OK);
        events = EventLog::Get().WaitCount(2 + i);
        ASSERT_EQ(events.size(), 2 + i);
        ASSERT_EQ(events.back().event.event, RTSP_EVENT_SETUP_RSP);
        target.address[i] = LoopbackNet();
        target.rtpPort[i] = receivers[i].Port();
    }
    ASSERT_EQ(rtsp_send_play(h, &target), RTSP_OK);
    events = EventLog::Get().WaitCount(2 + count);
    ASSERT_EQ(events.back().event.event, RTSP_EVENT_PLAY_RSP);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t pt = mount.payloadTypes[i];
        receivers[i].Expect(20, pt, pt == 96 ? 8192 : 1500, mount.path);
    }
    TeardownAnswered(h, 3 + count);
    rtsp_close_session(h);
}

INSTANTIATE_TEST_SUITE_P(Mounts, RtspGstreamerMedia,
                         ::testing::Values(TMount{"/av", {26, 0}}, TMount{"/h264", {96}}),
                         [](const auto& info) { return std::string(info.param.path + 1); });

INSTANTIATE_TEST_SUITE_P(Schemes, RtspGstreamerAuth, ::testing::Values("basic", "digest"));

}  // namespace

// Video relays driving GStreamer's server themselves: several at once, each relaying video and
// audio to its own ports, keep-alives arriving, and every session ended by the stop.
class RtspGstreamerRelay : public RtspGstreamer {
protected:
    void SetUp() override {
        RtspGstreamer::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        rtsptest::RelayEnvStart(50);
    }
    void TearDown() override {
        rtsptest::RelayEnvEnd(m_relays, {});
        RtspGstreamer::TearDown();
        RelayLocks_DeleteAll();
    }

    std::vector<uint32_t> m_relays;
};

TEST_F(RtspGstreamerRelay, ManyRelaysStreamKeepAliveAndEndOnStop) {
    constexpr int kRelays = 4;
    const std::string url = "rtsp://127.0.0.1:" + std::to_string(m_port) + "/av";
    std::vector<std::unique_ptr<TReceiver>> video, audio;
    for (int i = 0; i < kRelays; ++i) {
        video.push_back(std::make_unique<TReceiver>());
        audio.push_back(std::make_unique<TReceiver>());
        TRelayPorts ports;
        ports.localAddress = LoopbackNet();
        ports.videoRtp = video.back()->Port();
        ports.audioRtp = audio.back()->Port();
        uint32_t h = 999;
        ASSERT_TRUE(CRtspWrapper::Start(INADDR_LOOPBACK, m_port, ports, "", "", url.c_str(), &h));
        m_relays.push_back(h);
    }
    for (int i = 0; i < kRelays; ++i) {
        video[i]->Expect(10, 26, 1500, "video");
        audio[i]->Expect(10, 0, 1500, "audio");
    }
    // Keep-alives of every relay: at least two rounds.
    ASSERT_TRUE(m_server.WaitForLine("get_parameter", 2 * kRelays - 1)) << m_server.Output();

    for (const uint32_t h : m_relays) {
        CRtspWrapper::Stop(h);
    }
    m_relays.clear();
    ASSERT_TRUE(m_server.WaitForLine("closed", kRelays - 1)) << m_server.Output();
    EXPECT_GE(m_server.CountLines("teardown"), kRelays);
}
