// The live relays against a scripted camera: the handshake each kind drives from the stack's
// events, authentication, the error paths of the two kinds, where the metadata medium goes, the
// keep-alive and the stop.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "rtsp_peer.h"
#include "rtsp_relay_env.h"

namespace {

using rtsptest::HeaderOf;
using rtsptest::Reply;

const std::string kUrl = "rtsp://127.0.0.1/live";

const std::string kSdp3 =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=live\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=2\r\n"
    "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
    "a=control:trackID=3\r\n";

const std::string kSdpMeta =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=live\r\n"
    "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
    "a=control:trackID=3\r\n";

// Waits until the condition holds (checked every millisecond); false when it never does.
template <typename Pred>
bool WaitFor(Pred pred) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(rtsptest::kWaitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Method(const std::string& request) {
    return request.substr(0, request.find(' '));
}
std::string Target(const std::string& request) {
    const size_t a = request.find(' ') + 1;
    return request.substr(a, request.find(' ', a) - a);
}

class rtspLiveRelay : public rtsptest::RtspStackTest {
protected:
    void SetUp() override {
        RtspStackTest::SetUp();
        rtsptest::RelayEnvStart(30000);
    }
    void TearDown() override {
        rtsptest::RelayEnvEnd(video_, meta_);
        RtspStackTest::TearDown();
        RelayLocks_DeleteAll();
    }

    // Starts a relay of the kind to the scripted camera and accepts its connection.
    uint32_t StartRelay(bool meta, int* client, uint16_t audioRtp = 5000, uint8_t alsoMedia = 0,
                        const std::string& url = kUrl) {
        TRelayPorts ports;
        ports.localAddress = htonl(INADDR_LOOPBACK);
        ports.videoRtp = 6000;
        ports.videoRtcp = 6001;
        ports.audioRtp = audioRtp;
        ports.audioRtcp = static_cast<uint16_t>(audioRtp + 1);
        uint32_t h = 999;
        const bool ok = meta ? CRtspWrapperMeta::Start(INADDR_LOOPBACK, camera_.Port(), ports, "u",
                                                       "p", url.c_str(), alsoMedia, &h)
                             : CRtspWrapper::Start(INADDR_LOOPBACK, camera_.Port(), ports, "u", "p",
                                                   url.c_str(), &h);
        EXPECT_TRUE(ok);
        (meta ? meta_ : video_).push_back(h);
        *client = camera_.Accept();
        EXPECT_GE(*client, 0);
        return h;
    }

    void Stop(bool meta, uint32_t h) {
        if (meta) {
            CRtspWrapperMeta::Stop(h);
        } else {
            CRtspWrapper::Stop(h);
        }
    }

    // Answers DESCRIBE with the SDP and every SETUP of the handshake; the requests seen.
    std::vector<std::string> Handshake(int c, const std::string& sdp, size_t setups) {
        std::vector<std::string> seen;
        seen.push_back(camera_.ReadRequest(c));
        camera_.Send(Reply(1, "200 OK", "", sdp), c);
        for (size_t i = 0; i < setups; ++i) {
            seen.push_back(camera_.ReadRequest(c));
            camera_.Send(Reply(static_cast<int>(i) + 2, "200 OK", "Session: s1\r\n"), c);
        }
        return seen;
    }

    std::vector<uint32_t> video_;
    std::vector<uint32_t> meta_;
};

TEST_F(rtspLiveRelay, HandshakeSetsUpEachMediumThenPlaysAndStopTearsDown) {
    for (const bool meta : {false, true}) {
        SCOPED_TRACE(meta ? "metadata relay" : "video relay");
        int c = -1;
        const uint32_t h = StartRelay(meta, &c);
        const std::vector<std::string> seen = Handshake(c, kSdp3, 3);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(Method(seen[0]), "DESCRIBE");
        EXPECT_EQ(Target(seen[0]), kUrl);
        const char* transports[] = {"interleaved=0-1", "interleaved=2-3", "interleaved=4-5"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Method(seen[i + 1]), "SETUP");
            EXPECT_EQ(Target(seen[i + 1]), kUrl + "/trackID=" + std::to_string(i + 1));
            EXPECT_NE(HeaderOf(seen[i + 1], "Transport").find(transports[i]), std::string::npos)
                << seen[i + 1];
        }
        const std::string play = camera_.ReadRequest(c);
        EXPECT_EQ(Method(play), "PLAY");
        camera_.Send(Reply(5, "200 OK", "Session: s1\r\n"), c);

        Stop(meta, h);
        EXPECT_EQ(Method(camera_.ReadRequest(c)), "TEARDOWN");
        // The session is closed: the camera reads the end of the connection.
        EXPECT_EQ(camera_.ReadRequest(c), "");
        EXPECT_EQ(meta ? RtspRelay_MetaState(h) : RtspRelay_VideoState(h), -1);
    }
}

TEST_F(rtspLiveRelay, ChallengedDescribeIsRepeatedWithCredentials) {
    int c = -1;
    StartRelay(false, &c);
    EXPECT_EQ(HeaderOf(camera_.ReadRequest(c), "Authorization"), "");
    camera_.Send(Reply(1, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n"), c);
    const std::string again = camera_.ReadRequest(c);
    EXPECT_EQ(Method(again), "DESCRIBE");
    EXPECT_EQ(HeaderOf(again, "Authorization").rfind("Basic dTpw", 0), 0u);  // "u:p"
}

// An error reply to the third SETUP: the video relay tears the session down at once, the
// metadata relay sends nothing until it is stopped.
TEST_F(rtspLiveRelay, ErrorReplyToLaterSetupDiffersByKind) {
    for (const bool meta : {false, true}) {
        SCOPED_TRACE(meta ? "metadata relay" : "video relay");
        int c = -1;
        const uint32_t h = StartRelay(meta, &c);
        Handshake(c, kSdp3, 2);
        EXPECT_EQ(Method(camera_.ReadRequest(c)), "SETUP");
        camera_.Send(Reply(4, "454 Session Not Found", "Session: s1\r\n"), c);
        if (!meta) {
            const std::string teardown = camera_.ReadRequest(c);
            EXPECT_EQ(Method(teardown), "TEARDOWN");
            EXPECT_EQ(HeaderOf(teardown, "CSeq"), "5");
        } else {
            // Wait until the error reply has been read, then stop: the stop's TEARDOWN is the
            // next request the camera sees.
            ASSERT_TRUE(WaitFor([&] { return rtsp_session_replies(h) >= 4; }));
            Stop(meta, h);
            const std::string teardown = camera_.ReadRequest(c);
            EXPECT_EQ(Method(teardown), "TEARDOWN");
            EXPECT_EQ(HeaderOf(teardown, "CSeq"), "5");
        }
    }
}

// Keep-alive GET_PARAMETER requests arrive while the relay runs and none after its stop.
TEST_F(rtspLiveRelay, KeepAliveRunsUntilStop) {
    RtspRelay_SetKeepAliveMs(20);
    int c = -1;
    const uint32_t h = StartRelay(false, &c);
    Handshake(c, kSdp3, 3);
    EXPECT_EQ(Method(camera_.ReadRequest(c)), "PLAY");
    camera_.Send(Reply(5, "200 OK", "Session: s1\r\n"), c);
    for (int i = 0; i < 2; ++i) {
        const std::string get = camera_.ReadRequest(c);
        EXPECT_EQ(Method(get), "GET_PARAMETER");
        EXPECT_EQ(HeaderOf(get, "Session"), "s1");
        camera_.Send(Reply(std::stoi(HeaderOf(get, "CSeq")), "200 OK", "Session: s1\r\n"), c);
    }
    CRtspWrapper::Stop(h);
    std::string request = camera_.ReadRequest(c);
    while (Method(request) == "GET_PARAMETER") {
        request = camera_.ReadRequest(c);
    }
    EXPECT_EQ(Method(request), "TEARDOWN");
    EXPECT_EQ(camera_.ReadRequest(c), "");
}

// Where a metadata relay sends the metadata medium (a stream of one metadata medium): after
// the other media it relays, at the audio RTP port plus 4.
TEST_F(rtspLiveRelay, MetadataGoesToAudioPortPlusFour) {
    compat::UniqueFd udp(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(udp.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    ASSERT_EQ(getsockname(udp.Get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    const uint16_t port = ntohs(a.sin_port);
    ASSERT_GT(port, 4);

    int c = -1;
    StartRelay(true, &c, static_cast<uint16_t>(port - 4));
    Handshake(c, kSdpMeta, 1);
    EXPECT_EQ(Method(camera_.ReadRequest(c)), "PLAY");
    std::string rtp(20, '\x11');
    rtp[0] = static_cast<char>(0x80);
    rtp[1] = 107;
    std::string frame = "$";
    frame += '\0';
    frame += '\0';
    frame += static_cast<char>(rtp.size());
    camera_.Send(Reply(3, "200 OK", "Session: s1\r\n") + frame + rtp, c);

    pollfd p{udp.Get(), POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, rtsptest::kWaitMs), 1);
    char buf[64];
    EXPECT_EQ(recv(udp.Get(), buf, sizeof(buf), 0), static_cast<ssize_t>(rtp.size()));
}

TEST_F(rtspLiveRelay, StopOfUnknownHandleDoesNothing) {
    CRtspWrapper::Stop(5);
    CRtspWrapperMeta::Stop(5);
    int c = -1;
    const uint32_t h = StartRelay(false, &c);
    CRtspWrapperMeta::Stop(h);  // a video relay is not stopped by the other kind
    EXPECT_EQ(RtspRelay_VideoState(h), 0);
}

}  // namespace
