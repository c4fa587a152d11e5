// Live play through the library's exports against GStreamer's own RTSP server on loopback, with
// a GStreamer receiving pipeline on the caller's ports: VYK_StartRealPlay relays the stream
// (without authentication, with Basic and with Digest), the pipeline decodes the pictures that
// arrive on the video port and sees the audio on its own port, and VYK_StopRealPlay (or the
// library's release) ends the server's session. Skipped, with the reason, where GStreamer cannot
// be loaded.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "record_text.h"
#include "rtsp/rtsp_relay.h"
#include "support/child_process.h"
#include "vopkit/vykhandle.h"
#include "vopkit/vykinit.h"
#include "vopkit/vykrealplay.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "secret";
constexpr int kUntouched = -77;
constexpr int kFrames = 10;  // decoded pictures each play must deliver

// One of GStreamer's processes, started and announcing its ports.
struct GstProcess {
    testsupport::ChildProcess process;
    std::string firstLine;  // the rest of the line announcing its ports
    std::string skip;       // why it cannot run here (empty: it can)

    // Starts the script and waits for the line holding word; false when it does not come, with
    // skip set when GStreamer cannot run here.
    bool Start(const std::vector<std::string>& argv, const std::string& word) {
        if (access(kPython, X_OK) != 0) {
            skip = std::string(kPython) + " is missing: GStreamer cannot run";
            return false;
        }
        if (!process.Start(argv)) {
            return false;
        }
        const bool up = process.WaitForLine(word);
        if (process.CountLines("unavailable") > 0) {
            skip = process.Output();
            return false;
        }
        if (!up) {
            return false;
        }
        const std::string& out = process.Output();
        firstLine = out.substr(out.find(word) + word.size());
        return true;
    }
};

struct TPlay {
    const char* name;
    const char* mount;
    const char* scheme;  // the server's authentication
    const char* codec;   // what the receiver decodes
    bool audio;          // the mount carries audio
};

class RealPlayGst : public ::testing::TestWithParam<TPlay> {
protected:
    void SetUp() override { Begin(GetParam(), 30000); }

    void Begin(const TPlay& play, uint32_t keepAliveMs) {
        std::vector<std::string> serverArgs = {kPython, RTSP_GST_SERVER, play.scheme};
        if (std::string(play.scheme) != "none") {
            serverArgs.push_back(kUser);
            serverArgs.push_back(kPassword);
        }
        for (auto [p, argv, word] :
             {std::tuple{&server, serverArgs, "port "},
              std::tuple{&receiver,
                         std::vector<std::string>{kPython, RTSP_GST_RECEIVER, play.codec},
                         "ports "}}) {
            if (!p->Start(argv, word)) {
                if (!p->skip.empty()) {
                    GTEST_SKIP() << p->skip;
                }
                FAIL() << argv[1] << " did not start: " << p->process.Output();
            }
        }
        const std::string& out = server.process.Output();
        const std::string mounts = out.substr(0, out.find('\n', out.find("mounts ")));
        if ((mounts + " ").find(std::string(" ") + play.mount + " ") == std::string::npos) {
            GTEST_SKIP() << play.mount << " is not served: GStreamer lacks its encoder";
        }
        const auto serverPort = static_cast<uint16_t>(std::stoi(server.firstLine));
        const size_t blank = receiver.firstLine.find(' ');
        const auto videoPort = static_cast<uint16_t>(std::stoi(receiver.firstLine));
        const auto audioPort =
            static_cast<uint16_t>(std::stoi(receiver.firstLine.substr(blank + 1)));

        int error = kUntouched;
        ASSERT_EQ(VYK_InitDll(0, 0, &error), 1);
        started = true;
        RtspRelay_SetKeepAliveMs(keepAliveMs);
        handle = VYK_CreateHandle(INADDR_LOOPBACK, 80, kUser, kPassword);
        ASSERT_NE(handle, 0);

        param = {};
        param.localip = htonl(INADDR_LOOPBACK);
        param.rtspport = serverPort;
        param.rtpvideoport = videoPort;
        param.rtcpvideoport = static_cast<uint16_t>(videoPort + 1);
        param.rtpaudioport = audioPort;
        param.rtcpaudioport = static_cast<uint16_t>(audioPort + 1);
        recordtext::PutText(param.user, kUser);
        recordtext::PutText(param.password, kPassword);
        recordtext::PutText(param.url,
                            "rtsp://127.0.0.1:" + std::to_string(serverPort) + play.mount);
    }

    void TearDown() override {
        if (started) {
            VYK_ReleaseDll();
            RtspRelay_SetKeepAliveMs(30000);
        }
    }

    // Waits for count more lines containing word from the process.
    static bool More(GstProcess& p, const char* word, int count) {
        return p.process.WaitForLine(word, p.process.CountLines(word) + count - 1);
    }

    GstProcess server;
    GstProcess receiver;
    bool started = false;
    int handle = 0;
    TRealPlayParam param{};
};

}  // namespace

// The relay's pictures are decoded on the caller's video port, the audio arrives on its own
// port, and the stop ends the server's session with TEARDOWN.
TEST_P(RealPlayGst, RelayIsDecodedOnTheCallersPortsAndStopTearsDown) {
    int error = kUntouched;
    const int relay = VYK_StartRealPlay(&handle, 1, &param, 0, nullptr, nullptr, &error);
    ASSERT_EQ(error, kUntouched) << "the relay did not start";
    // The first relay after the start has session handle 0: a success that returns 0.
    ASSERT_EQ(relay, 0);

    ASSERT_TRUE(receiver.process.WaitForLine("frame", kFrames - 1)) << receiver.process.Output();
    if (GetParam().audio) {
        ASSERT_TRUE(receiver.process.WaitForLine("audio", kFrames - 1));
    } else {
        EXPECT_EQ(receiver.process.CountLines("audio"), 0);
    }
    EXPECT_EQ(receiver.process.CountLines("error"), 0) << receiver.process.Output();

    EXPECT_EQ(VYK_StopRealPlay(&handle, 1, static_cast<uint32_t>(relay), &error), 1);
    EXPECT_EQ(error, kUntouched);
    ASSERT_TRUE(server.process.WaitForLine("teardown")) << server.process.Output();
    ASSERT_TRUE(server.process.WaitForLine("closed")) << server.process.Output();
}

INSTANTIATE_TEST_SUITE_P(Plays, RealPlayGst,
                         ::testing::Values(TPlay{"MjpegAndPcmu", "/av", "none", "jpeg", true},
                                           TPlay{"MjpegAndPcmuBasic", "/av", "basic", "jpeg", true},
                                           TPlay{"MjpegAndPcmuDigest", "/av", "digest", "jpeg",
                                                 true},
                                           TPlay{"H264", "/h264", "none", "h264", false}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A relay whose keep-alive period the test shortens.
class RealPlayGstLong : public RealPlayGst {
protected:
    void SetUp() override { Begin({"long", "/av", "digest", "jpeg", true}, 100); }
};

}  // namespace

// GET_PARAMETER goes out period after period while the pictures keep coming; the library's
// release, with the relay still running, tears the session down.
TEST_F(RealPlayGstLong, KeepAlivesHoldTheSessionAndReleaseEndsIt) {
    int error = kUntouched;
    const int relay = VYK_StartRealPlay(&handle, 1, &param, 0, nullptr, nullptr, &error);
    ASSERT_EQ(error, kUntouched) << "the relay did not start";
    ASSERT_GE(relay, 0);
    ASSERT_TRUE(receiver.process.WaitForLine("frame", kFrames - 1));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(More(server, "get_parameter", 2)) << server.process.Output();
        ASSERT_TRUE(More(receiver, "frame", 2));
    }
    EXPECT_EQ(server.process.CountLines("closed"), 0) << server.process.Output();
    EXPECT_EQ(server.process.CountLines("teardown"), 0);

    VYK_ReleaseDll();
    started = false;
    RtspRelay_SetKeepAliveMs(30000);
    ASSERT_TRUE(server.process.WaitForLine("teardown")) << server.process.Output();
    ASSERT_TRUE(server.process.WaitForLine("closed")) << server.process.Output();
}

// The metadata relay's exports: with the flag set the video medium goes to the video port, and
// the removal tears the session down.
TEST_F(RealPlayGstLong, MetadataRelayWithVideoEndsOnRemoval) {
    int error = kUntouched;
    const int relay = VYK_SetRtspMetaPort(&handle, 0, 0x101, &param, 0, 0, 0, &error);
    ASSERT_EQ(error, kUntouched) << "the relay did not start";
    ASSERT_GE(relay, 0);
    ASSERT_TRUE(receiver.process.WaitForLine("frame", kFrames - 1));
    EXPECT_EQ(VYK_RemoveRtspMetaPort(0, static_cast<uint32_t>(relay)), 1);
    ASSERT_TRUE(server.process.WaitForLine("teardown")) << server.process.Output();
}
