// The relay exports through the loaded library against the simulated camera's RTSP side: the
// stream reaches the caller's video and audio ports after the camera's Digest challenge, and the
// stop export, the metadata relay's removal and the library's release each end their session
// with TEARDOWN.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "devsim/rtsp_server.h"
#include "e2e_camera_fixture.h"
#include "vopkit/vykrealplay.h"

using e2etest::kUntouched;
using e2etest::PutText;

namespace {

using StartFn = int (*)(int*, int, const TRealPlayParam*, int, TRealPlayResult*, int32_t*,
                        int32_t*);
using StopFn = int (*)(int*, int, uint32_t, int32_t*);
using MetaFn = int (*)(int*, int, int, const TRealPlayParam*, int, int, int, int32_t*);
using RemoveFn = int (*)(int, uint32_t);

// Handed to the base fixture and to the RTSP server, so both listen on the same loopback address.
constexpr char kAddress[] = "127.0.0.7";
constexpr int kWaitMs = 10000;  // bound of every wait; nothing is asserted about durations

// A caller's local UDP port.
class Port {
public:
    // Binding with port 0 lets the system pick a free port, and getsockname then tells which one
    // it was. Tests running side by side therefore do not collide.
    Port() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
            getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            // A constructor cannot use the ASSERT macros, which return from the function. A socket
            // that could not be opened ends here too, because bind fails on it.
            std::abort();
        }
        m_port = ntohs(a.sin_port);
    }
    uint16_t Number() const { return m_port; }

    // Receives count RTP packets of payload type pt; false when one does not come.
    bool Expect(int count, uint8_t pt) {
        for (int i = 0; i < count; ++i) {
            pollfd p{m_fd.Get(), POLLIN, 0};
            uint8_t buf[2048];
            // The wait applies to each packet, so the whole call can take up to count times
            // kWaitMs.
            if (poll(&p, 1, kWaitMs) != 1) {
                return false;
            }
            const ssize_t n = recv(m_fd.Get(), buf, sizeof(buf), 0);
            // An RTP header has at least 12 bytes. The top bit of the second byte is the marker,
            // so it is masked off: 0x9A and 0x1A both give type 26.
            if (n < 12 || (buf[1] & 0x7F) != pt) {
                return false;
            }
        }
        return true;
    }

private:
    compat::UniqueFd m_fd{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
    uint16_t m_port = 0;
};

// Adds an RTSP server that demands Digest authentication, two bound UDP ports to receive on, and a
// start record that points at all of them. The tests vary only in which export starts the relay
// and what ends it.
class E2eRealPlayRelay : public e2etest::E2eCamera {
protected:
    E2eRealPlayRelay() : E2eCamera(kAddress) {}

    void SetUp() override {
        E2eCamera::SetUp();
        start = Sym<StartFn>("VYK_StartRealPlay");
        stop = Sym<StopFn>("VYK_StopRealPlay");
        meta = Sym<MetaFn>("VYK_SetRtspMetaPort");
        remove = Sym<RemoveFn>("VYK_RemoveRtspMetaPort");
        devsim::RtspSettings settings;
        settings.address = kAddress;
        settings.auth = devsim::RtspAuth::Digest;
        settings.user = "viewer";
        settings.password = "S1ght";
        devsim::RtspScript script;
        // The stream never runs out by itself, so a session ends only because something stopped
        // it.
        script.goodFrames = devsim::kEndlessFrames;
        script.frameIntervalMs = 5;
        rtsp = std::make_unique<devsim::RtspServer>(settings, script);

        // The address is in network byte order, while the ports below are in host order.
        param.localip = htonl(INADDR_LOOPBACK);
        param.rtspport = rtsp->Port();
        param.rtpvideoport = video.Number();
        // The RTCP port is just the next number up. The fixture does not bind it or read from it.
        param.rtcpvideoport = static_cast<uint16_t>(video.Number() + 1);
        param.rtpaudioport = audio.Number();
        param.rtcpaudioport = static_cast<uint16_t>(audio.Number() + 1);
        PutText(param.user, "viewer");
        PutText(param.password, "S1ght");
        PutText(param.url, rtsp->Url());
    }

    // The server is destroyed last, so it is still there to answer while the base fixture shuts
    // down.
    void TearDown() override {
        E2eCamera::TearDown();
        rtsp.reset();
    }

    // The TEARDOWN requests the RTSP side has read so far.
    size_t Teardowns() const {
        const auto journal = rtsp->Journal();
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        return static_cast<size_t>(std::count_if(
            journal.begin(), journal.end(), [](auto& r) { return r.rfind("TEARDOWN ", 0) == 0; }));
    }
    // The server reads the request on its own time, so the count is polled. It is taken once more
    // after the loop, in case the last request came right at the deadline.
    bool WaitTeardowns(size_t count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (Teardowns() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Teardowns() >= count;
    }

    StartFn start = nullptr;
    StopFn stop = nullptr;
    MetaFn meta = nullptr;
    RemoveFn remove = nullptr;
    std::unique_ptr<devsim::RtspServer> rtsp;
    Port video;
    Port audio;
    TRealPlayParam param{};
};

}  // namespace

TEST_F(E2eRealPlayRelay, VideoAndAudioReachTheirPortsUntilTheStop) {
    int32_t error = kUntouched;
    // Mode 1 selects the relay over RTSP. The result record and its length may be null here.
    const int relay = start(&handle, 1, &param, 0, nullptr, nullptr, &error);
    ASSERT_EQ(error, kUntouched);
    // A relay id can be 0, which is also what a failed start returns, so the error is checked
    // first to tell them apart.
    ASSERT_GE(relay, 0);
    // In the standard RTP audio and video profile, type 26 is JPEG and type 0 is PCMU.
    EXPECT_TRUE(video.Expect(4, 26));
    EXPECT_TRUE(audio.Expect(2, 0));
    EXPECT_EQ(stop(&handle, 1, static_cast<uint32_t>(relay), &error), 1);
    EXPECT_TRUE(WaitTeardowns(1));
}

TEST_F(E2eRealPlayRelay, TheMetadataRelayEndsOnRemoval) {
    int32_t error = kUntouched;
    const int relay = meta(&handle, 0, 1, &param, 0, 0, 0, &error);
    ASSERT_EQ(error, kUntouched);
    ASSERT_GE(relay, 0);
    EXPECT_TRUE(video.Expect(4, 26));
    // Removal takes the relay's id without the camera handle.
    EXPECT_EQ(remove(0, static_cast<uint32_t>(relay)), 1);
    EXPECT_TRUE(WaitTeardowns(1));
}

// Relays still running when the library is released are torn down by the release.
TEST_F(E2eRealPlayRelay, TheReleaseEndsEveryRunningRelay) {
    int32_t error = kUntouched;
    ASSERT_GE(start(&handle, 1, &param, 0, nullptr, nullptr, &error), 0);
    ASSERT_GE(meta(&handle, 0, 1, &param, 0, 0, 0, &error), 0);
    ASSERT_EQ(error, kUntouched);
    EXPECT_TRUE(video.Expect(4, 26));
    // No session has ended yet, so the two TEARDOWN requests awaited below come from the release,
    // one for each relay.
    EXPECT_EQ(Teardowns(), 0u);
    Sym<int (*)()>("VYK_ReleaseDll")();
    EXPECT_TRUE(WaitTeardowns(2));
}
