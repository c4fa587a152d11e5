// Live video relays against the simulated camera's RTSP side, the whole road: the camera's TCP
// stream, the relay session's handshake, the datagrams on the caller's UDP ports. Hostile
// streams are handed over in two steps cut at chosen positions (the camera holds, the test
// releases it once the stack has read everything so far), and every datagram received is held
// to the relay's rules.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "core/relaylocks.h"
#include "devsim/rtsp_server.h"
#include "devsim/rtsp_text.h"
#include "rtsp/rtsp_api.h"
#include "rtsp/rtsp_relay.h"
#include "rtsp/rtsp_stack.h"
#include "rtsp_relay_env.h"

namespace {

using devsim::InterleavedFrame;
using devsim::RtpFields;
using devsim::RtpPacket;
using devsim::RtspAuth;
using devsim::RtspScript;
using devsim::RtspServer;
using devsim::RtspSettings;

constexpr int kWaitMs = 10000;

// Waits until the condition holds (checked every millisecond); false when it never does.
template <typename Pred>
bool WaitFor(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

constexpr uint8_t kJpegPt = 26;
constexpr uint8_t kAudioPt = 0;
constexpr uint8_t kVideoPt = 96;

// The camera's channels: video 0, audio 2.
std::string Video(size_t length, uint8_t pt = kJpegPt, uint8_t first = 'p', uint8_t pad = 0) {
    RtpFields f;
    f.payloadType = pt;
    return InterleavedFrame(0, RtpPacket(f, length, first, pad));
}
std::string Audio(size_t length) {
    RtpFields f;
    f.payloadType = kAudioPt;
    return InterleavedFrame(2, RtpPacket(f, length));
}

// A packet on each port that ends a step: 17 bytes with 'M' as the first payload byte.
std::string Markers(uint8_t videoPt) {
    return Video(17, videoPt, 'M') + Audio(17).replace(4 + 12, 1, "M");
}
bool IsMarker(const std::string& d) {
    return d.size() == 17 && d[12] == 'M';
}

// A description of an H.264-style video medium (payload type 96) and PCMU audio.
const std::string kSdp96 =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=devsim\r\nt=0 0\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n";

struct TPort {
    compat::UniqueFd fd;
    uint16_t port = 0;
};

TPort BindUdp() {
    TPort p;
    p.fd.Reset(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (bind(p.fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        getsockname(p.fd.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ADD_FAILURE() << "no UDP port on loopback";
    }
    p.port = ntohs(a.sin_port);
    const int big = 8 << 20;
    setsockopt(p.fd.Get(), SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
    return p;
}

// What a datagram on the port may be: an RTP packet of version 2 of the medium's payload type,
// within the medium's lengths, never a video packet whose first payload byte is 0x71.
void CheckRules(const std::string& d, bool video, uint8_t pt) {
    const size_t longest = video && pt != kJpegPt ? 8192 : 1500;
    // Padding taken off a video packet may leave its head alone.
    const size_t shortest = video && pt != kJpegPt ? 12 : 13;
    ASSERT_GE(d.size(), shortest);
    ASSERT_LE(d.size(), longest);
    EXPECT_EQ(static_cast<uint8_t>(d[0]) >> 6, 2);
    EXPECT_EQ(static_cast<uint8_t>(d[1]) & 0x7F, pt);
    if (video && d.size() > 12) {
        EXPECT_NE(static_cast<uint8_t>(d[12]), 0x71);
    }
}

// Relays started in the test, the stack and the relay environment around it, the caller's two
// UDP ports.
class rtspHostileCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(rtsp_init(), 0);
        rtsptest::RelayEnvStart(30000);
        video_ = BindUdp();
        audio_ = BindUdp();
    }
    void TearDown() override {
        rtsptest::RelayEnvEnd(relays_, {});
        rtsp_release();
        rtsp_set_callback(nullptr);
        rtsp_reset_settings();
        RelayLocks_DeleteAll();
    }

    uint32_t Start(const RtspServer& camera, const char* password = "pw") {
        TRelayPorts ports;
        ports.localAddress = htonl(INADDR_LOOPBACK);
        ports.videoRtp = video_.port;
        ports.videoRtcp = static_cast<uint16_t>(video_.port + 1);
        ports.audioRtp = audio_.port;
        ports.audioRtcp = static_cast<uint16_t>(audio_.port + 1);
        uint32_t h = 999;
        EXPECT_TRUE(CRtspWrapper::Start(INADDR_LOOPBACK, camera.Port(), ports, "cam", password,
                                        camera.Url().c_str(), &h));
        relays_.push_back(h);
        return h;
    }

    void Stop(uint32_t h) {
        CRtspWrapper::Stop(h);
        std::erase(relays_, h);
    }

    // The datagrams of a port up to its marker; every one held to the rules.
    static std::vector<std::string> UpToMarker(TPort& p, bool video, uint8_t pt) {
        std::vector<std::string> got;
        for (;;) {
            pollfd w{p.fd.Get(), POLLIN, 0};
            if (poll(&w, 1, kWaitMs) != 1) {
                ADD_FAILURE() << "no marker on the " << (video ? "video" : "audio") << " port";
                return got;
            }
            std::string d = Receive(p, 0);
            if (IsMarker(d)) {
                return got;
            }
            CheckRules(d, video, pt);
            got.push_back(std::move(d));
        }
    }

    // The datagrams already waiting on a port (loopback delivers a datagram as it is sent).
    static std::vector<std::string> Waiting(TPort& p, bool video, uint8_t pt) {
        std::vector<std::string> got;
        for (std::string d = Receive(p, MSG_DONTWAIT); !d.empty(); d = Receive(p, MSG_DONTWAIT)) {
            CheckRules(d, video, pt);
            got.push_back(std::move(d));
        }
        return got;
    }

    static std::string Receive(TPort& p, int flags) {
        std::string buf(70000, '\0');
        const ssize_t n = recv(p.fd.Get(), buf.data(), buf.size(), flags);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return buf;
    }

    static std::vector<size_t> Lengths(const std::vector<std::string>& datagrams) {
        std::vector<size_t> n;
        for (const std::string& d : datagrams) {
            n.push_back(d.size());
        }
        return n;
    }

    TPort video_;
    TPort audio_;
    std::vector<uint32_t> relays_;
};

// The positions at which a stream is cut: every one for a short stream; otherwise those near
// each frame's start and end and in its middle.
std::vector<size_t> CutsOf(const std::string& stream) {
    std::vector<size_t> cuts;
    std::vector<size_t> starts;
    for (size_t at = 0; at + 4 <= stream.size();) {
        if (stream[at] != '$') {
            ++at;
            continue;
        }
        starts.push_back(at);
        at += 4 +
              ((static_cast<uint8_t>(stream[at + 2]) << 8) | static_cast<uint8_t>(stream[at + 3]));
    }
    starts.push_back(stream.size());
    for (size_t k = 1; k < stream.size(); ++k) {
        bool near = stream.size() <= 700;
        for (size_t i = 0; i + 1 < starts.size() && !near; ++i) {
            const size_t mid = (starts[i] + starts[i + 1]) / 2;
            near = (k + 8 > starts[i] && k < starts[i] + 8) || (k + 2 > mid && k < mid + 2);
        }
        near = near || k + 8 > stream.size();
        if (near) {
            cuts.push_back(k);
        }
    }
    return cuts;
}

// Each stream, after the PLAY reply, cut in two at every chosen position: one session per
// stream, the stream repeated once per cut, each repetition ending with markers; only what the
// rules allow reaches the ports, and the session goes on.
TEST_F(rtspHostileCamera, StreamsCutAnywhereRelayOnlyWhatTheRulesAllow) {
    const std::vector<size_t> lengths = {0, 12, 13, 1500, 1501, 8192, 8193, 65535};
    std::string jpegLengths;
    std::string video96Lengths;
    std::string audioLengths;
    for (const size_t n : lengths) {
        jpegLengths += n == 0 ? InterleavedFrame(0, "") : Video(n);
        video96Lengths += n == 0 ? InterleavedFrame(0, "") : Video(n, kVideoPt);
        audioLengths += n == 0 ? InterleavedFrame(2, "") : Audio(n);
    }
    const std::string v13 = Video(13);
    struct TCase {
        const char* name;
        std::string description;  // "" the camera's own (JPEG video)
        std::string stream;
        std::vector<size_t> video;  // datagram lengths on each port, in order
        std::vector<size_t> audio;
    };
    const TCase cases[] = {
        {"JPEG video and audio at every length",
         "",
         jpegLengths + audioLengths,
         {13, 1500},
         {13, 1500}},
        {"other video at every length", kSdp96, video96Lengths, {13, 1500, 1501, 8192}, {}},
        {"padding within and beyond the payload",
         kSdp96,
         Video(40, kVideoPt, 'p', 4) + Video(20, kVideoPt, 'p', 9) + Video(20, kVideoPt, 'p', 8) +
             Video(20, kVideoPt, 'p', 255),
         {36, 12},
         {}},
        {"garbage before, between and after frames",
         "",
         "xyz" + v13 + std::string("R$\x09\x00\x10", 5) + v13 + "RTSP" + v13 + "zz",
         {13, 13, 13},
         {}},
        {"RTCP, a channel of no medium, a foreign payload type and 0x71",
         "",
         InterleavedFrame(1, RtpPacket({200}, 28)) + InterleavedFrame(4, RtpPacket({26}, 28)) +
             Video(30, kVideoPt) + Video(30, kJpegPt, 0x71) + v13,
         {13},
         {}},
        {"good frames", "", devsim::RtspGoodFrame(0, 0, 2, 0) + devsim::RtspGoodFrame(1, 0, 2, 0),
         std::vector<size_t>(2 * devsim::kGoodVideoPackets, devsim::kGoodVideoPacketBytes),
         std::vector<size_t>(2, devsim::kGoodAudioPacketBytes)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t videoPt = c.description.empty() ? kJpegPt : kVideoPt;
        const std::vector<size_t> cuts = CutsOf(c.stream);
        RtspScript script;
        script.description = c.description;
        for (const size_t k : cuts) {
            script.holds.push_back(script.stream.size() + k);
            script.stream += c.stream + Markers(videoPt);
        }
        RtspServer camera(RtspSettings{}, script);
        const uint32_t h = Start(camera);
        for (size_t i = 0; i < cuts.size(); ++i) {
            // The first part is in; the camera waits until the stack has read all of it.
            ASSERT_TRUE(WaitFor([&] {
                return camera.Holds() == i + 1 &&
                       rtsp_session_bytes_read(h) == static_cast<int64_t>(camera.BytesSent());
            })) << "cut at "
                << cuts[i];
            camera.Release();
            ASSERT_EQ(Lengths(UpToMarker(video_, true, videoPt)), c.video) << "cut at " << cuts[i];
            ASSERT_EQ(Lengths(UpToMarker(audio_, false, kAudioPt)), c.audio)
                << "cut at " << cuts[i];
        }
        // The session went on all along and ends at the stop.
        EXPECT_EQ(camera.Hangups(), 0u);
        Stop(h);
        ASSERT_TRUE(WaitFor([&] { return camera.Hangups() == 1; }));
        EXPECT_EQ(devsim::RtspMethod(camera.Journal().back()), "TEARDOWN");
    }
}

// How the camera answers and ends: authentication, a camera that keeps refusing, replies split
// and merged, a description without Content-Length, silence, a stream written in small pieces,
// a camera that stops mid-frame. The requests it receives, the datagrams relayed, and whether
// the session goes on until the stop (which tears it down) or ends before.
TEST_F(rtspHostileCamera, CameraBehavioursEndOrKeepTheSession) {
    const std::vector<std::string> play = {"DESCRIBE", "SETUP", "SETUP", "PLAY"};
    const std::vector<std::string> authPlay = {"DESCRIBE", "DESCRIBE", "SETUP", "SETUP", "PLAY"};
    const std::vector<std::string> refused = {"DESCRIBE", "DESCRIBE"};
    auto good = [](size_t frames) {
        RtspScript s;
        s.goodFrames = frames;
        return s;
    };
    RtspScript loop = good(2);
    loop.authLoop = true;
    RtspScript split = good(2);
    split.replyPiece = 1;
    RtspScript merged = good(2);
    merged.staleReplies = true;
    RtspScript noLength = good(2);
    noLength.sdpWithoutLength = true;
    RtspScript mute = good(2);
    mute.answerNothing = true;
    RtspScript pieces = good(3);
    pieces.mediaPiece = 5;
    RtspScript midFrame = good(2);
    const std::string third = devsim::RtspGoodFrame(2, 0, 2, 0);
    midFrame.tail = third.substr(0, devsim::kGoodVideoPacketBytes / 2);  // in its first packet
    midFrame.closeAfterMedia = true;
    struct TCase {
        const char* name;
        RtspAuth auth;
        const char* password;  // the relay's; the camera's is "pw"
        RtspScript script;
        std::vector<std::string> requests;  // before the stop
        int replies;                        // the stack reads
        size_t pictures;                    // relayed
        bool cameraCloses;
        std::vector<std::string> onStop;  // the requests the stop sends
    };
    const TCase cases[] = {
        {"good stream", RtspAuth::None, "pw", good(3), play, 4, 3, false, {"TEARDOWN"}},
        {"Basic", RtspAuth::Basic, "pw", good(2), authPlay, 5, 2, false, {"TEARDOWN"}},
        {"Digest", RtspAuth::Digest, "pw", good(2), authPlay, 5, 2, false, {"TEARDOWN"}},
        {"wrong password", RtspAuth::Digest, "bad", good(2), refused, 2, 0, false, {}},
        {"a camera refusing every answer", RtspAuth::Basic, "pw", loop, refused, 2, 0, false, {}},
        {"replies written a byte at a time",
         RtspAuth::Digest,
         "pw",
         split,
         authPlay,
         5,
         2,
         false,
         {"TEARDOWN"}},
        {"each reply behind a stale one",
         RtspAuth::None,
         "pw",
         merged,
         play,
         8,
         2,
         false,
         {"TEARDOWN"}},
        // Written in one piece, the reply and its description are read as one message.
        {"description without Content-Length",
         RtspAuth::None,
         "pw",
         noLength,
         play,
         4,
         2,
         false,
         {"TEARDOWN"}},
        {"a camera that answers nothing",
         RtspAuth::None,
         "pw",
         mute,
         {"DESCRIBE"},
         0,
         0,
         false,
         {}},
        {"silence after PLAY", RtspAuth::None, "pw", good(0), play, 4, 0, false, {"TEARDOWN"}},
        {"frames written five bytes at a time",
         RtspAuth::None,
         "pw",
         pieces,
         play,
         4,
         3,
         false,
         {"TEARDOWN"}},
        {"a camera stopping mid-frame", RtspAuth::None, "pw", midFrame, play, 4, 2, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        RtspSettings settings;
        settings.auth = c.auth;
        settings.user = "cam";
        settings.password = "pw";
        RtspScript script = c.script;
        // A stream that goes on ends its pictures with markers.
        const bool markers = c.pictures > 0 && !c.cameraCloses;
        if (markers) {
            script.tail = Markers(kJpegPt);
        }
        RtspServer camera(settings, script);
        const uint32_t h = Start(camera, c.password);
        auto methods = [&] {
            std::vector<std::string> m;
            for (const std::string& r : camera.Journal()) {
                m.push_back(devsim::RtspMethod(r));
            }
            return m;
        };
        ASSERT_TRUE(WaitFor([&] {
            return methods() == c.requests && rtsp_session_replies(h) == c.replies &&
                   camera.Hangups() == (c.cameraCloses ? 1u : 0u) &&
                   RtspRelay_VideoState(h) == (c.replies == 0 ? 0 : 6);
        })) << "requests "
            << methods().size() << ", replies " << rtsp_session_replies(h) << ", relay state "
            << RtspRelay_VideoState(h);
        const auto video =
            markers ? UpToMarker(video_, true, kJpegPt) : Waiting(video_, true, kJpegPt);
        const auto audio =
            markers ? UpToMarker(audio_, false, kAudioPt) : Waiting(audio_, false, kAudioPt);
        EXPECT_EQ(Lengths(video), std::vector<size_t>(c.pictures * devsim::kGoodVideoPackets,
                                                      devsim::kGoodVideoPacketBytes));
        EXPECT_EQ(Lengths(audio), std::vector<size_t>(c.pictures, devsim::kGoodAudioPacketBytes));

        Stop(h);
        ASSERT_TRUE(WaitFor([&] { return camera.Hangups() == 1; }));
        std::vector<std::string> all = c.requests;
        all.insert(all.end(), c.onStop.begin(), c.onStop.end());
        EXPECT_EQ(methods(), all);
    }
}

}  // namespace
