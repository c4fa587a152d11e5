// The RTSP session table: open and close, the state rules of the request calls, the session
// limit, and the start and end of the stack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "rtsp/rtsp_session.h"
#include "rtsp_peer.h"
#include "support/proc_counts.h"

namespace {

using rtsptest::EventLog;
using rtsptest::LoopbackNet;
using rtsptest::Reply;
using rtsptest::RtspStackTest;
using rtsptest::ScriptedCamera;

// Suite names start with "rtsp" so that the stack's tests run together by name.
using rtspSession = RtspStackTest;

TEST_F(rtspSession, OpenTakesTheLowestFreeSessionAndCloseFreesIt) {
    const uint32_t a = Open();
    const uint32_t b = Open();
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(rtsp_session_state(a), RTSP_STATE_DESCRIBE);

    EXPECT_EQ(rtsp_close_session(a), RTSP_OK);
    EXPECT_EQ(rtsp_session_state(a), RTSP_STATE_FREE);
    EXPECT_EQ(rtsp_close_session(a), RTSP_ERR_HANDLE);
    EXPECT_EQ(rtsp_close_session(RTSP_MAX_SESSION), RTSP_ERR_HANDLE);
    EXPECT_EQ(Open(), 0u);
    EXPECT_EQ(rtsp_open_session(nullptr, LoopbackNet(), camera_.Port()), RTSP_ERR_HANDLE);
}

TEST_F(rtspSession, OpenToAClosedPortFails) {
    uint16_t closedPort = 0;
    {
        ScriptedCamera gone;
        closedPort = gone.Port();
    }
    uint32_t h = 0;
    EXPECT_EQ(rtsp_open_session(&h, LoopbackNet(), closedPort), RTSP_ERR_CONNECT);
}

TEST_F(rtspSession, RequestsAreCheckedByHandleArgumentsAndState) {
    int client = -1;
    const uint32_t h = Open(&client);
    const uint32_t freeHandle = 5;
    TRsRelayTarget target{};
    const std::string url127 = "rtsp://127.0.0.1/" + std::string(127 - 17, 'a');
    const std::string url128 = url127 + "a";
    const std::string user127(127, 'u');
    const std::string user128(128, 'u');

    struct TCase {
        const char* name;
        std::function<int()> call;
        int expected;
    };
    // Session h is in state 1 (opened); nothing has been sent on it.
    const std::vector<TCase> cases = {
        {"describe, handle 128", [&] { return rtsp_send_describe(128, "rtsp://h/a", 0); },
         RTSP_ERR_HANDLE},
        {"describe, free session", [&] { return rtsp_send_describe(freeHandle, "rtsp://h/a", 0); },
         RTSP_ERR_HANDLE},
        {"describe, null URL", [&] { return rtsp_send_describe(h, nullptr, 0); }, RTSP_ERR_HANDLE},
        {"describe, URL of 128", [&] { return rtsp_send_describe(h, url128.c_str(), 0); },
         RTSP_ERR_HANDLE},
        {"describe, URL with a line break",
         [&] { return rtsp_send_describe(h, "rtsp://h/a\r\nX: y", 0); }, RTSP_ERR_HANDLE},
        {"setup, null URL", [&] { return rtsp_send_setup(h, nullptr, 0); }, RTSP_ERR_HANDLE},
        {"setup, free session", [&] { return rtsp_send_setup(freeHandle, "t", 0); },
         RTSP_ERR_HANDLE},
        {"play, null target", [&] { return rtsp_send_play(h, nullptr); }, RTSP_ERR_HANDLE},
        {"play in state 1", [&] { return rtsp_send_play(h, &target); }, RTSP_ERR_STATE},
        {"teardown in state 1", [&] { return rtsp_send_teardown(h); }, RTSP_ERR_STATE},
        {"getparm in state 1", [&] { return rtsp_send_getparm(h); }, RTSP_ERR_STATE},
        {"getparm, handle 128", [&] { return rtsp_send_getparm(128); }, RTSP_ERR_HANDLE},
        {"teardown, free session", [&] { return rtsp_send_teardown(freeHandle); }, RTSP_ERR_HANDLE},
        {"auth, null user", [&] { return rtsp_set_auth(h, nullptr, "p"); }, RTSP_ERR_HANDLE},
        {"auth, null password", [&] { return rtsp_set_auth(h, "u", nullptr); }, RTSP_ERR_HANDLE},
        {"auth, user of 128", [&] { return rtsp_set_auth(h, user128.c_str(), "p"); },
         RTSP_ERR_HANDLE},
        {"auth, password of 128", [&] { return rtsp_set_auth(h, "u", user128.c_str()); },
         RTSP_ERR_HANDLE},
        {"auth, user of 127", [&] { return rtsp_set_auth(h, user127.c_str(), "p"); }, RTSP_OK},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
    }
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_DESCRIBE);

    // None of the refused calls sent anything: the first request carries CSeq 1.
    ASSERT_EQ(rtsp_send_describe(h, url127.c_str(), 0), RTSP_OK);
    const std::string describe = camera_.ReadRequest(client);
    EXPECT_EQ(describe.rfind("DESCRIBE " + url127 + " RTSP/1.0\r\nCSeq: 1\r\n", 0), 0u) << describe;

    // State 2: DESCRIBE and GET_PARAMETER are refused; PLAY is allowed.
    ASSERT_EQ(rtsp_send_setup(h, "rtsp://h/a/track1", 0), RTSP_OK);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_SETUP);
    EXPECT_EQ(rtsp_send_describe(h, "rtsp://h/a", 0), RTSP_ERR_STATE);
    EXPECT_EQ(rtsp_send_getparm(h), RTSP_ERR_STATE);
    target.rtpPort[0] = 9;
    target.address[0] = LoopbackNet();
    ASSERT_EQ(rtsp_send_play(h, &target), RTSP_OK);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_PLAY);

    // State 3: PLAY and DESCRIBE are refused; the keep-alive leaves the state alone.
    EXPECT_EQ(rtsp_send_play(h, &target), RTSP_ERR_STATE);
    EXPECT_EQ(rtsp_send_describe(h, "rtsp://h/a", 0), RTSP_ERR_STATE);
    EXPECT_EQ(rtsp_send_getparm(h), RTSP_OK);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_PLAY);

    // SETUP is accepted in any state and leads to state 2.
    EXPECT_EQ(rtsp_send_setup(h, "rtsp://h/a/track2", 2), RTSP_OK);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_SETUP);

    // TEARDOWN leads to state 6, from which DESCRIBE may start again.
    EXPECT_EQ(rtsp_send_teardown(h), RTSP_OK);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_TEARDOWN);
    EXPECT_EQ(rtsp_send_describe(h, "rtsp://h/a", 0), RTSP_OK);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_DESCRIBE);
}

TEST_F(rtspSession, FailedSendLeavesTheStateAndReportsTheLink) {
    int client = -1;
    const uint32_t h = Open(&client);
    camera_.CloseClient(client);
    const auto events = EventLog::Get().WaitCount(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.event, RTSP_EVENT_LINK_BREAK);
    EXPECT_EQ(rtsp_send_describe(h, "rtsp://h/a", 0), RTSP_ERR_SEND);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_DESCRIBE);
}

TEST_F(rtspSession, AReopenedSessionStartsWithoutTheOldSessionId) {
    int client = -1;
    uint32_t h = Open(&client);
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
    camera_.ReadRequest(client);
    camera_.Send(Reply(1, "404 Not Found", "Session: old-session\r\n"), client);
    ASSERT_EQ(EventLog::Get().WaitCount(1).size(), 1u);
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
    EXPECT_EQ(rtsptest::HeaderOf(camera_.ReadRequest(client), "Session"), "old-session");

    ASSERT_EQ(rtsp_close_session(h), RTSP_OK);
    h = Open(&client);
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
    const std::string first = camera_.ReadRequest(client);
    EXPECT_EQ(rtsptest::HeaderOf(first, "CSeq"), "1");
    EXPECT_EQ(first.find("Session"), std::string::npos) << first;
}

TEST_F(rtspSession, AllSessionsInUseRefuseTheNextOpen) {
    const size_t fdsBefore = testsupport::OpenDescriptors();
    for (uint32_t i = 0; i < RTSP_MAX_SESSION; ++i) {
        uint32_t h = 999;
        ASSERT_EQ(rtsp_open_session(&h, LoopbackNet(), camera_.Port()), RTSP_OK) << i;
        ASSERT_EQ(h, i);
    }
    uint32_t refused = 0;
    EXPECT_EQ(rtsp_open_session(&refused, LoopbackNet(), camera_.Port()), RTSP_ERR_NOSLOT);
    EXPECT_EQ(refused, static_cast<uint32_t>(RTSP_MAX_SESSION));
    // The handle reported with the refusal is refused everywhere.
    EXPECT_EQ(rtsp_send_describe(refused, "rtsp://h/a", 0), RTSP_ERR_HANDLE);
    EXPECT_EQ(rtsp_close_session(refused), RTSP_ERR_HANDLE);
    // The refused open keeps no connection; the sessions hold one each.
    EXPECT_EQ(testsupport::OpenDescriptors(), fdsBefore + RTSP_MAX_SESSION);

    // The last session still works with every other one open.
    ASSERT_EQ(rtsp_send_describe(RTSP_MAX_SESSION - 1, "rtsp://127.0.0.1/last", 0), RTSP_OK);
    for (uint32_t i = 0; i < RTSP_MAX_SESSION; ++i) {
        ASSERT_EQ(camera_.Accept(), static_cast<int>(i));
    }
    // Connections are accepted in the order they were opened.
    const std::string request = camera_.ReadRequest(RTSP_MAX_SESSION - 1);
    camera_.Send(Reply(1, "404 Not Found"), RTSP_MAX_SESSION - 1);
    EXPECT_EQ(request.rfind("DESCRIBE rtsp://127.0.0.1/last", 0), 0u) << request;
    const auto events = EventLog::Get().WaitCount(1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.handle, RTSP_MAX_SESSION - 1);
    EXPECT_EQ(events[0].event.event, RTSP_EVENT_STATUS_ERR);

    for (uint32_t i = 0; i < RTSP_MAX_SESSION; ++i) {
        EXPECT_EQ(rtsp_close_session(i), RTSP_OK);
    }
    EXPECT_EQ(testsupport::OpenDescriptors(), fdsBefore + RTSP_MAX_SESSION);  // the camera's ends
}

// Release ends the stack while a camera has sent half a reply and stays silent, and while other
// sessions are still open; it closes their connections.
TEST(rtspLife, ReleaseReturnsWhileACameraIsSilent) {
    ScriptedCamera camera;
    const size_t fdsBefore = testsupport::OpenDescriptors();
    ASSERT_EQ(rtsp_init(), 0);
    rtsp_set_callback(&EventLog::Callback);
    uint32_t h = 0;
    ASSERT_EQ(rtsp_open_session(&h, LoopbackNet(), camera.Port()), RTSP_OK);
    const int c = camera.Accept();
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
    camera.ReadRequest(c);
    camera.Send("RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 500\r\n\r\nv=0\r\n", c);
    uint32_t idle = 0;
    ASSERT_EQ(rtsp_open_session(&idle, LoopbackNet(), camera.Port()), RTSP_OK);
    camera.Accept();

    auto released = std::async(std::launch::async, [] { return rtsp_release(); });
    ASSERT_EQ(released.wait_for(std::chrono::milliseconds(rtsptest::kWaitMs)),
              std::future_status::ready);
    EXPECT_EQ(released.get(), 0);
    rtsp_set_callback(nullptr);
    EXPECT_TRUE(EventLog::Get().Events().empty());
    // What is left open is the camera's side of the two connections.
    EXPECT_EQ(testsupport::OpenDescriptors(), fdsBefore + 2);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_FREE);
    EXPECT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_ERR_HANDLE);
}

TEST(rtspLife, StartAndEndRepeatWithoutGrowth) {
    ScriptedCamera camera;
    const size_t threads = testsupport::SettledThreads(1000);
    // A first cycle settles what stays for the process (first allocations, output buffers).
    ASSERT_EQ(rtsp_init(), 0);
    ASSERT_EQ(rtsp_release(), 0);
    const size_t fds = testsupport::OpenDescriptors();
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(rtsp_init(), 0);
        EXPECT_EQ(rtsp_init(), 0);  // a second start of a running stack changes nothing
        uint32_t h = 0;
        ASSERT_EQ(rtsp_open_session(&h, LoopbackNet(), camera.Port()), RTSP_OK);
        EXPECT_EQ(h, 0u);  // every start begins with an empty table
        EXPECT_EQ(rtsp_release(), 0);
        EXPECT_EQ(rtsp_release(), 0);  // and a second end as well
    }
    EXPECT_EQ(testsupport::SettledThreads(threads), threads);
    // The camera holds the accepted or pending ends of the five connections.
    for (int i = 0; i < 5; ++i) {
        ASSERT_GE(camera.Accept(), 0);
    }
    EXPECT_EQ(testsupport::OpenDescriptors(), fds + 5);
}

}  // namespace
