// The RTSP stack's shell commands and its trace filter, seen by a telnet client.
#include <gtest/gtest.h>

#include <string>

#include "rtsp/rtsp_session.h"
#include "rtsp_peer.h"
#include "shell_fixture.h"

namespace {

using rtsptest::LoopbackNet;
using rtsptest::ScriptedCamera;

// Runs the stack beside the telnet shell without setting an event callback, so the tests look only
// at what the shell client receives and at the stack's own settings.
class RtspShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_EQ(rtsp_init(), 0);
    }
    void TearDown() override {
        // Ends the stack before the shell, the reverse of SetUp; this also closes sessions that a
        // test left open.
        rtsp_release();
        ShellTest::TearDown();
    }
    // Leaves the session in state 1: the camera reads the DESCRIBE but never answers it, and no
    // SETUP follows. Reading the request proves that it was sent before the test goes on.
    uint32_t OpenAndDescribe(const char* url) {
        uint32_t h = 0;
        EXPECT_EQ(rtsp_open_session(&h, LoopbackNet(), camera_.Port()), RTSP_OK);
        const int c = camera_.Accept();
        EXPECT_EQ(rtsp_send_describe(h, url, 0), RTSP_OK);
        camera_.ReadRequest(c);
        return h;
    }

    ScriptedCamera camera_;
};

// Suite names start with "rtsp" so that the stack's tests run together by name.
using rtspShell = RtspShellTest;

// The two sessions take handles 0 and 1. Closing 0 leaves a gap, so the listing must show session1
// with its own URL and nothing of session0.
TEST_F(rtspShell, StatusCommandsPrintTheStack) {
    OpenAndDescribe("rtsp://127.0.0.1/first");
    OpenAndDescribe("rtsp://127.0.0.1/second");
    ASSERT_EQ(rtsp_close_session(0), RTSP_OK);

    struct TCase {
        const char* command;
        std::vector<std::string> expected;
        std::vector<std::string> absent;
    };
    // Expected texts are matched as fragments, which leaves out the parts that vary, such as what
    // follows "rtsp CB fun " or the compile time.
    const TCase cases[] = {
        {"rtspver", {"RTSP 0.0.1 20091202", " compile time: "}, {}},
        {"rtsphelp", {"RTSP 0.0.1 20091202"}, {}},
        {"rtstack",
         {"++++++++stack status+++++++++", "rtsp CB fun ", "rtsp discorver local port 4022",
          "rtsp discorver remote port 4022"},
         {}},
        {"rtdev", {"++++++++ rtsp dev status +++++++++++", "rtsp dev num 0"}, {}},
        {"rtsession",
         {"++++++++ rtsp session status +++++++++++", "rtsp MAX session num 128", "rtsp session1",
          "[session1] URL :rtsp://127.0.0.1/second", "[session1] Session State 1",
          "[session1] Rtsp port 0", "[session1] DataType:0 Trans data RTP port 0 IP 0 sock -1"},
         {"session0", "/first"}},
    };
    for (const TCase& c : cases) {
        const std::string out = Run(c.command);
        for (const std::string& e : c.expected) {
            EXPECT_NE(out.find(e), std::string::npos) << c.command << ": " << e << "\n" << out;
        }
        for (const std::string& a : c.absent) {
            EXPECT_EQ(out.find(a), std::string::npos) << c.command << ": " << a << "\n" << out;
        }
    }
}

TEST_F(rtspShell, TraceThresholdAndTypeComeFromTheShell) {
    const char kSent[] = "sent DESCRIBE CSeq 1";
    // At the initial settings (level 4, type 2) a request's trace (level 2) is not printed.
    uint32_t h = 0;
    ASSERT_EQ(rtsp_open_session(&h, LoopbackNet(), camera_.Port()), RTSP_OK);
    const int c = camera_.Accept();
    ASSERT_EQ(rtsp_set_auth(h, "admin", "pw-never-shown"), RTSP_OK);
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
    camera_.ReadRequest(c);
    EXPECT_EQ(Run("rtsphelp").find(kSent), std::string::npos);

    // The threshold is inclusive: a level 2 trace is dropped at 4 (2 < 4) but printed at 2.
    Run("rtspdbg 2");
    EXPECT_EQ(RsStack().traceLevel.load(), 2u);
    // DESCRIBE may be repeated in state 1, and each one raises the session's CSeq, so the three
    // requests of this test can be told apart in the output.
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
    camera_.ReadRequest(c);
    ASSERT_TRUE(client_->ReadUntil("sent DESCRIBE CSeq 2")) << client_->Seen();
    EXPECT_EQ(client_->Seen().find("pw-never-shown"), std::string::npos);

    // Another type filter drops them again.
    Run("rtsptype 1");
    EXPECT_EQ(RsStack().traceType.load(), 1u);
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
    camera_.ReadRequest(c);
    EXPECT_EQ(Run("rtsphelp").find("sent DESCRIBE CSeq 3"), std::string::npos);
    // Puts back the initial type 2 and level 4, since this fixture, unlike RtspStackTest, does not
    // call rtsp_reset_settings.
    Run("rtsptype 2");
    Run("rtspdbg 4");
}

}  // namespace
