// RTSP exchanges against a scripted camera: the events the stack raises for each reply, replies
// that arrive in pieces or several at once, stream data after PLAY, and lost connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rtsp/rtsp_session.h"
#include "rtsp_peer.h"

namespace {

using rtsptest::EventLog;
using rtsptest::HeaderOf;
using rtsptest::LoopbackNet;
using rtsptest::Reply;
using rtsptest::TLogged;

// Two media with relative control names: H264 video as payload type 96 and PCMA audio as type 8.
// The checks of media count, clock rate and control names below rest on this text, and so do the
// cut points searched for as "v=" and "m=audio", so a change here has to be followed there.
const std::string kSdp =
    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=live\r\n"
    "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=2\r\n";

// One interleaved frame of the given channel with a 12-byte RTP head and some payload.
std::string Frame(uint8_t channel) {
    // Twelve bytes of RTP head and eight of payload; with the four-byte frame head the result is
    // 24 bytes long.
    std::string rtp(20, '\0');
    // 0x80 sets RTP version 2 with no padding, no extension and no contributing sources, so the
    // head is exactly 12 bytes.
    rtp[0] = static_cast<char>(0x80);
    rtp[1] = 96;
    std::string f = "$";
    f += static_cast<char>(channel);
    // The length goes out high byte first and leaves out the four-byte frame head: 20 becomes 0x00
    // 0x14. Appending single chars keeps the zero byte, which a C string would end at.
    f += static_cast<char>(rtp.size() >> 8);
    f += static_cast<char>(rtp.size() & 0xff);
    return f + rtp;
}

// Reduces the log to its event numbers, so that one comparison of the whole sequence catches a
// missing, an extra and a misplaced event alike.
std::vector<uint8_t> EventNumbers(const std::vector<TLogged>& events) {
    std::vector<uint8_t> n;
    for (const TLogged& e : events) {
        n.push_back(e.event.event);
    }
    return n;
}

// Copies the payload into a T, which must be trivially copyable. A size mismatch is recorded as a
// failure but does not stop the test: the shorter length is copied, so nothing is read past the
// payload and the rest of v stays zero.
template <typename T>
T PayloadAs(const TLogged& e) {
    T v{};
    EXPECT_EQ(e.payload.size(), sizeof(T));
    std::memcpy(&v, e.payload.data(), std::min(sizeof(T), e.payload.size()));
    return v;
}

class RtspFlowTest : public rtsptest::RtspStackTest {
protected:
    // A session taken through DESCRIBE, SETUP and PLAY by the test thread (state 3 afterwards);
    // the events of the three replies are consumed. playTail follows the PLAY reply directly.
    uint32_t ToPlay(int* client, const std::string& playTail = "") {
        // Sessions number their requests from 1, so the three replies below carry CSeq 1 to 3 and
        // the next request of this session is number 4.
        const uint32_t h = Open(client);
        // Waiting relative to the events already logged lets the helper run after other sessions
        // have raised theirs.
        const size_t before = EventLog::Get().Events().size();
        // The checks here are EXPECT because ASSERT returns without a value, which does not
        // compile in a function returning uint32_t.
        EXPECT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/live", 0), RTSP_OK);
        camera_.ReadRequest(*client);
        camera_.Send(Reply(1, "200 OK", "", kSdp), *client);
        // SETUP is sent after the DESCRIBE reply has been reported, so the exchanges cannot
        // overlap; the wait for the SETUP reply does the same for PLAY.
        EventLog::Get().WaitCount(before + 1);
        EXPECT_EQ(rtsp_send_setup(h, "rtsp://127.0.0.1/live/trackID=1", 0), RTSP_OK);
        camera_.ReadRequest(*client);
        camera_.Send(Reply(2, "200 OK", "Session: s1\r\n"), *client);
        EventLog::Get().WaitCount(before + 2);
        TRsRelayTarget target{};
        EXPECT_EQ(rtsp_send_play(h, &target), RTSP_OK);
        camera_.ReadRequest(*client);
        // Both parts go out in one Send, so the tail follows the last byte of the reply with no
        // pause between them.
        camera_.Send(Reply(3) + playTail, *client);
        EventLog::Get().WaitCount(before + 3);
        return h;
    }
};

// Suite names start with "rtsp" so that the stack's tests run together by name.
using rtspFlow = RtspFlowTest;

TEST_F(rtspFlow, HandshakeDrivenFromTheCallbackRaisesEachEvent) {
    Open();  // session 0 stays idle; the flow runs on session 1
    int c = -1;
    const uint32_t h = Open(&c);
    // A handle other than 0 makes the handle checks below meaningful: an event left with a zeroed
    // handle would not match.
    ASSERT_EQ(h, 1u);
    TRsRelayTarget target{};
    for (int i = 0; i < RTSP_MEDIA_MAX; ++i) {
        // Medium i gets port 40000 + 2 * i, so medium 2 gets 40004, the value read back from the
        // session at the end. The step of two leaves the odd port after each one free, as is usual
        // for RTCP.
        target.rtpPort[i] = static_cast<uint16_t>(40000 + 2 * i);
        target.address[i] = LoopbackNet();
    }
    // As a relay does: SETUP on the DESCRIBE reply, PLAY on the SETUP reply, from the callback.
    EventLog::Get().SetReaction([&](const TRsEvent& ev) {
        if (ev.event == RTSP_EVENT_DESCRIBE_RSP) {
            EXPECT_EQ(rtsp_send_setup(ev.handle, "rtsp://127.0.0.1/live/trackID=1", 0), RTSP_OK);
        } else if (ev.event == RTSP_EVENT_SETUP_RSP) {
            EXPECT_EQ(rtsp_send_play(ev.handle, &target), RTSP_OK);
        }
    });

    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/live", 0), RTSP_OK);
    // The whole text is compared, so the first request must carry neither a Session nor an
    // Authorization header.
    EXPECT_EQ(camera_.ReadRequest(c),
              "DESCRIBE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\n"
              "Accept: application/sdp\r\n\r\n");
    camera_.Send(Reply(1, "200 OK", "Content-Type: application/sdp\r\n", kSdp), c);

    const std::string setup = camera_.ReadRequest(c);
    // rfind with position 0 matches at the start of the string only, which makes this a prefix
    // test; the Transport header is checked separately.
    EXPECT_EQ(setup.rfind("SETUP rtsp://127.0.0.1/live/trackID=1 RTSP/1.0\r\nCSeq: 2\r\n", 0), 0u)
        << setup;
    EXPECT_EQ(HeaderOf(setup, "Transport"), "RTP/AVP/TCP;unicast;interleaved=0-1;");
    // The header name is in lower case here, and the PLAY request below must still return the
    // value. It comes back whole, with ";timeout=60" included.
    camera_.Send(Reply(2, "200 OK",
                       "session: abc;timeout=60\r\n"
                       "Transport: RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=1A2B3C4D\r\n"),
                 c);

    const std::string play = camera_.ReadRequest(c);
    // PLAY names the address given to DESCRIBE, not the track address given to SETUP.
    EXPECT_EQ(play,
              "PLAY rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 3\r\nRange: npt=0.000-\r\n"
              "Session: abc;timeout=60\r\n\r\n");
    // The stream begins right behind the PLAY reply.
    camera_.Send(Reply(3, "200 OK",
                       "Session: abc;timeout=60\r\n"
                       "RTP-Info: url=rtsp://127.0.0.1/live/trackID=1;seq=17;"
                       "rtptime=4000\r\n") +
                     Frame(0),
                 c);
    auto events = EventLog::Get().WaitCount(3);
    // The reaction refers to target, a local of this test, and the remaining requests are sent
    // from the test thread.
    EventLog::Get().SetReaction(nullptr);

    ASSERT_EQ(rtsp_send_getparm(h), RTSP_OK);
    const std::string keepAlive = camera_.ReadRequest(c);
    EXPECT_EQ(HeaderOf(keepAlive, "CSeq"), "4");
    EXPECT_EQ(HeaderOf(keepAlive, "Session"), "abc;timeout=60");
    camera_.Send(Reply(4), c);  // answered without an event
    ASSERT_EQ(rtsp_send_teardown(h), RTSP_OK);
    EXPECT_EQ(HeaderOf(camera_.ReadRequest(c), "CSeq"), "5");
    camera_.Send(Reply(5), c);

    // Five requests give four events, since the successful keep-alive raises none; TEARDOWN is
    // therefore event 4 but CSeq 5.
    events = EventLog::Get().WaitCount(4);
    // A fatal check, because the code below indexes events 0 to 3.
    ASSERT_EQ(EventNumbers(events),
              (std::vector<uint8_t>{RTSP_EVENT_DESCRIBE_RSP, RTSP_EVENT_SETUP_RSP,
                                    RTSP_EVENT_PLAY_RSP, RTSP_EVENT_TEARDOWN_RSP}));
    for (const TLogged& e : events) {
        EXPECT_EQ(e.event.handle, h);
        EXPECT_EQ(e.event.extra, 0);
    }

    const auto describe = PayloadAs<TRsDescribeInfo>(events[0]);
    EXPECT_EQ(describe.mediaCount, 2u);
    EXPECT_EQ(describe.media[0].mediaType, static_cast<uint32_t>(RTSP_MEDIA_VIDEO));
    EXPECT_EQ(describe.media[0].payloadType, 96u);
    EXPECT_EQ(describe.media[0].clockRate, 90000u);
    EXPECT_STREQ(describe.media[0].encodingName, "H264");
    EXPECT_STREQ(describe.media[0].controlUrl, "trackID=1");
    EXPECT_EQ(describe.media[1].mediaType, static_cast<uint32_t>(RTSP_MEDIA_AUDIO));
    EXPECT_STREQ(describe.media[1].controlUrl, "trackID=2");

    const auto transport = PayloadAs<TRsTransportInfo>(events[1]);
    // For an interleaved transport the two client port fields hold the channel numbers, here 0 and
    // 1 from "interleaved=0-1".
    EXPECT_EQ(transport.clientRtpPort, 0);
    EXPECT_EQ(transport.clientRtcpPort, 1);
    EXPECT_EQ(transport.multicast, 0u);
    EXPECT_EQ(transport.ssrc, 0x1A2B3C4Du);

    const auto rtp = PayloadAs<TRsRtpInfo>(events[2]);
    EXPECT_STREQ(rtp.url, "rtsp://127.0.0.1/live/trackID=1");
    EXPECT_EQ(rtp.seq, 17u);
    EXPECT_EQ(rtp.rtptime, 4000u);
    // The RTP-Info header named one stream, so the second address stays empty.
    EXPECT_EQ(rtp.url2[0], '\0');
    EXPECT_EQ(events[3].length, 4u);

    TRsSession& s = RsStack().sessions[h];
    // The session's fields are read under its own lock, which is held until the test ends.
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    EXPECT_EQ(s.m_dwMediaTotalNum, 2u);
    EXPECT_EQ(s.media[0].mediaType, static_cast<uint32_t>(RTSP_MEDIA_VIDEO));
    EXPECT_EQ(s.media[1].payloadType, 8u);
    // Channels follow the medium's index, 2 * 1 and 2 * 1 + 1, although no SETUP was sent for this
    // medium.
    EXPECT_EQ(s.media[1].rtpChannel, 2);
    EXPECT_EQ(s.media[1].rtcpChannel, 3);
    EXPECT_EQ(s.media[2].targetPort, 40004);
    // Medium 3 is not in the SDP, yet it has a socket after PLAY, whose target named a port for
    // every slot.
    EXPECT_TRUE(s.media[3].sock.Valid());
    EXPECT_EQ(s.tSessionID[0], '\0');  // cleared by the TEARDOWN reply
    EXPECT_EQ(s.state, static_cast<uint32_t>(RTSP_STATE_TEARDOWN));
}

// Waits (a bound against a hang) until the session has read `count` replies.
bool WaitReplies(uint32_t h, int count) {
    // Polls about once a millisecond. Replies are counted instead of events because a keep-alive
    // answered with 200 raises no event to wait for.
    for (int i = 0; i < rtsptest::kWaitMs && rtsp_session_replies(h) < count; ++i) {
        usleep(1000);
    }
    // The count is read again, so a reply that came in during the last sleep still counts.
    return rtsp_session_replies(h) >= count;
}

TEST_F(rtspFlow, TeardownAfterAKeepAliveCarriesTheSession) {
    // Each reply has CSeq 4 because ToPlay uses up 1 to 3. The session id given by SETUP must
    // survive a reply without one, a reply naming another, and an error status.
    const struct {
        const char* name;
        std::string keepAliveReply;
        std::vector<uint8_t> keepAliveEvents;
    } cases[] = {
        {"keep-alive answered without a session", Reply(4), {}},
        {"keep-alive answered with another session", Reply(4, "200 OK", "Session: other\r\n"), {}},
        {"keep-alive refused without a session",
         Reply(4, "405 Method Not Allowed"),
         {RTSP_EVENT_STATUS_ERR}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log lets each case wait for its own number of events, counted from zero.
        EventLog::Get().Reset();
        int client = -1;
        const uint32_t h = ToPlay(&client);  // SETUP answered with session s1
        ASSERT_EQ(rtsp_send_getparm(h), RTSP_OK);
        EXPECT_EQ(HeaderOf(camera_.ReadRequest(client), "Session"), "s1");
        camera_.Send(c.keepAliveReply, client);
        // The keep-alive's reply is read before TEARDOWN goes out, as 30 s apart in a relay.
        ASSERT_TRUE(WaitReplies(h, 4));
        ASSERT_EQ(rtsp_send_teardown(h), RTSP_OK);
        const std::string teardown = camera_.ReadRequest(client);
        EXPECT_EQ(HeaderOf(teardown, "CSeq"), "5");
        EXPECT_EQ(HeaderOf(teardown, "Session"), "s1");
        camera_.Send(Reply(5), client);
        // The refused keep-alive adds its error between PLAY and TEARDOWN, so that case expects
        // five events and the other two expect four.
        std::vector<uint8_t> expected = {RTSP_EVENT_DESCRIBE_RSP, RTSP_EVENT_SETUP_RSP,
                                         RTSP_EVENT_PLAY_RSP};
        expected.insert(expected.end(), c.keepAliveEvents.begin(), c.keepAliveEvents.end());
        expected.push_back(RTSP_EVENT_TEARDOWN_RSP);
        EXPECT_EQ(EventNumbers(EventLog::Get().WaitCount(expected.size())), expected);
        rtsp_close_session(h);
    }
}

TEST_F(rtspFlow, ErrorStatusesAndTheChallenge) {
    int c = -1;
    const uint32_t h = Open(&c);
    struct TStep {
        const char* name;
        // The request is sent when the loop calls this, not when the table is built, so the
        // requests leave one by one in table order.
        std::function<int()> send;
        std::string reply;
        uint8_t event;
        uint8_t extra;
        int32_t status;
    };
    TRsRelayTarget target{};
    // The order of the steps matters. They share one session, so step i must be answered with CSeq
    // i + 1, and the second step can answer a challenge only because the first one stored it.
    const TStep steps[] = {
        {"401 to DESCRIBE", [&] { return rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0); },
         Reply(1, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc\"\r\n"),
         RTSP_EVENT_DESCRIBE_AUTH, 2, 401},
        // A refused answer is final: no second challenge, so a relay cannot loop on it.
        {"401 to the answering DESCRIBE",
         [&] { return rtsp_send_describe(h, "rtsp://127.0.0.1/a", 2); },
         Reply(2, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abd\"\r\n"),
         RTSP_EVENT_STATUS_ERR, 0, 401},
        {"404 to DESCRIBE", [&] { return rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0); },
         Reply(3, "404 Not Found"), RTSP_EVENT_STATUS_ERR, 0, 404},
        {"401 to SETUP", [&] { return rtsp_send_setup(h, "rtsp://127.0.0.1/a/t1", 0); },
         Reply(4, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n"),
         RTSP_EVENT_STATUS_ERR, 0, 401},
        {"454 to SETUP", [&] { return rtsp_send_setup(h, "rtsp://127.0.0.1/a/t1", 0); },
         Reply(5, "454 Session Not Found"), RTSP_EVENT_STATUS_ERR, 0, 454},
        {"500 to PLAY", [&] { return rtsp_send_play(h, &target); },
         Reply(6, "500 Internal Server Error"), RTSP_EVENT_STATUS_ERR, 0, 500},
        {"403 to GET_PARAMETER", [&] { return rtsp_send_getparm(h); }, Reply(7, "403 Forbidden"),
         RTSP_EVENT_STATUS_ERR, 0, 403},
    };
    size_t n = 0;
    for (const TStep& step : steps) {
        // A refused request leaves the session usable: the next send must succeed on the same
        // connection.
        ASSERT_EQ(step.send(), RTSP_OK) << step.name;
        const std::string request = camera_.ReadRequest(c);
        // Only the DESCRIBE sent with the challenge's scheme answers it.
        EXPECT_EQ(HeaderOf(request, "Authorization").empty(), n != 1) << step.name;
        camera_.Send(step.reply, c);
        // n is raised here. The Authorization check above still sees the number of finished steps,
        // so 1 there means the second step, while the check of stored values below sees 1 after
        // the first step.
        const auto events = EventLog::Get().WaitCount(++n);
        ASSERT_EQ(events.size(), n) << step.name;
        const TLogged& e = events.back();
        EXPECT_EQ(e.event.handle, h) << step.name;
        EXPECT_EQ(e.event.event, step.event) << step.name;
        EXPECT_EQ(e.event.extra, step.extra) << step.name;
        // The status travels as the payload of the challenge event as well as of the error events.
        EXPECT_EQ(PayloadAs<int32_t>(e), step.status) << step.name;
        // The challenge's values are checked before the second step, whose reply carries the nonce
        // "abd".
        if (n == 1) {
            TRsSession& s = RsStack().sessions[h];
            std::lock_guard<std::recursive_mutex> guard(s.lock);
            EXPECT_STREQ(s.realm, "cam");
            EXPECT_STREQ(s.nonce, "abc");
            EXPECT_EQ(s.byAuthType, 2);
            EXPECT_EQ(s.authNeeded, 1u);
        }
    }
}

TEST_F(rtspFlow, AReplyInPiecesIsReportedOnceWhole) {
    int c = -1;
    const uint32_t h = Open(&c);
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/live", 0), RTSP_OK);
    camera_.ReadRequest(c);
    const std::string reply = Reply(1, "200 OK", "", kSdp);
    // The cuts fall inside the protocol name, right after the status code, between the two line
    // ends that close the head, between head and body, and twice inside the body. They must
    // ascend, since cut - from is unsigned and would wrap around.
    const size_t cuts[] = {3,
                           12,
                           reply.find("\r\n\r\n") + 2,
                           reply.find("\r\n\r\n") + 4,
                           reply.find("v=") + 1,
                           reply.find("m=audio") + 4};
    size_t from = 0;
    for (size_t cut : cuts) {
        camera_.Send(reply.substr(from, cut - from), c);
        from = cut;
        usleep(20000);  // separate segments, read one by one
    }
    camera_.Send(reply.substr(from), c);
    ASSERT_EQ(EventLog::Get().WaitCount(1).size(), 1u);

    // A stale reply, then the next exchange: its event follows the first one directly.
    ASSERT_EQ(rtsp_send_setup(h, "rtsp://127.0.0.1/live/trackID=1", 0), RTSP_OK);
    camera_.ReadRequest(c);
    // CSeq 1 was answered already, so its second reply must raise nothing. Had it been taken for
    // the SETUP reply or reported again, the sequence below would differ or the state of the
    // exchange would be wrong.
    camera_.Send(Reply(1, "200 OK") + Reply(2, "200 OK"), c);
    const auto events = EventLog::Get().WaitCount(2);
    ASSERT_EQ(EventNumbers(events),
              (std::vector<uint8_t>{RTSP_EVENT_DESCRIBE_RSP, RTSP_EVENT_SETUP_RSP}));
    const auto describe = PayloadAs<TRsDescribeInfo>(events[0]);
    EXPECT_EQ(describe.mediaCount, 2u);
    // This control name lies behind the last cut, so finding it shows that the body was parsed
    // after its final piece had arrived.
    EXPECT_STREQ(describe.media[1].controlUrl, "trackID=2");
}

TEST_F(rtspFlow, SeveralRepliesInOneSegment) {
    int c = -1;
    const uint32_t h = Open(&c);
    // The callback sends SETUP on the DESCRIBE reply; that SETUP's reply is already waiting in
    // the same segment, behind a reply with a CSeq nobody asked for.
    EventLog::Get().SetReaction([&](const TRsEvent& ev) {
        if (ev.event == RTSP_EVENT_DESCRIBE_RSP) {
            EXPECT_EQ(rtsp_send_setup(ev.handle, "rtsp://127.0.0.1/live/trackID=1", 0), RTSP_OK);
        }
    });
    ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/live", 0), RTSP_OK);
    camera_.ReadRequest(c);
    // CSeq 9 is dropped, and CSeq 1 runs the callback, which sends SETUP as CSeq 2. The third
    // reply matches only if the callback has run before that reply is looked at; otherwise no
    // SETUP event would follow.
    camera_.Send(
        Reply(9, "200 OK") + Reply(1, "200 OK", "", kSdp) + Reply(2, "200 OK", "Session: s2\r\n"),
        c);
    const auto events = EventLog::Get().WaitCount(2);
    EXPECT_EQ(EventNumbers(events),
              (std::vector<uint8_t>{RTSP_EVENT_DESCRIBE_RSP, RTSP_EVENT_SETUP_RSP}));
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_SETUP);
}

TEST_F(rtspFlow, StreamDataAfterPlay) {
    int c = -1;
    const uint32_t h = ToPlay(&c);
    // The PLAY reply alone leads to this state; the streaming state checked at the end needs
    // frames to arrive.
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_PLAY);
    // Stray bytes before the first frame are reported once; the frames behind them are read,
    // and a reply between frames (cut in the middle of a frame head) is still reported.
    ASSERT_EQ(rtsp_send_getparm(h), RTSP_OK);
    camera_.ReadRequest(c);
    const std::string frame = Frame(0);
    // None of the six stray bytes is "$", so the first frame mark is that of the channel 1 frame.
    // The segment ends after "$" and the channel number of the next frame, before its length.
    camera_.Send("\x01\x02\x03xyz" + Frame(1) + frame.substr(0, 2), c);
    usleep(20000);
    // The first bytes here are the missing length, 0x00 0x14, then the 20-byte packet, and the
    // reply starts right behind it. Its status is an error because a 200 to a keep-alive would
    // raise no event.
    camera_.Send(frame.substr(2) + Reply(4, "404 Not Found") + Frame(2), c);
    // Three events come from ToPlay, so the stray bytes are event 3 and the refused keep-alive is
    // event 4.
    const auto events = EventLog::Get().WaitCount(5);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[3].event.event, RTSP_EVENT_RTP_ERR);
    EXPECT_EQ(events[3].length, 0u);
    EXPECT_EQ(events[4].event.event, RTSP_EVENT_STATUS_ERR);
    EXPECT_EQ(PayloadAs<int32_t>(events[4]), 404);
    EXPECT_EQ(rtsp_session_state(h), RTSP_STATE_STREAM);
}

TEST_F(rtspFlow, ACameraClosingIsReportedOnceAndNotAfterTeardown) {
    int c1 = -1;
    const uint32_t h1 = Open(&c1);
    int c2 = -1;
    const uint32_t h2 = ToPlay(&c2);
    camera_.CloseClient(c1);
    // The three events of h2 come first, so the lost connection of h1 is the fourth.
    auto events = EventLog::Get().WaitCount(4);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].event.event, RTSP_EVENT_LINK_BREAK);
    EXPECT_EQ(events[3].event.handle, h1);
    EXPECT_EQ(events[3].length, 0u);
    // The session stays in use until its user closes it.
    EXPECT_EQ(rtsp_session_state(h1), RTSP_STATE_DESCRIBE);

    // After TEARDOWN the camera's close is not reported.
    ASSERT_EQ(rtsp_send_teardown(h2), RTSP_OK);
    // The request is read but left unanswered, so h2 raises no TEARDOWN event either.
    camera_.ReadRequest(c2);
    camera_.CloseClient(c2);
    // A later exchange on a new session shows what was reported before it.
    int c3 = -1;
    const uint32_t h3 = Open(&c3);
    ASSERT_EQ(rtsp_send_describe(h3, "rtsp://127.0.0.1/x", 0), RTSP_OK);
    camera_.ReadRequest(c3);
    camera_.Send(Reply(1, "404 Not Found"), c3);
    events = EventLog::Get().WaitCount(5);
    // The absence of an event cannot be waited for. Instead, h3's error must be the fifth event; a
    // report of h2's close logged ahead of it would take that place.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[4].event.handle, h3);
    EXPECT_EQ(events[4].event.event, RTSP_EVENT_STATUS_ERR);
    // Closing succeeds for a session whose connection is already lost.
    EXPECT_EQ(rtsp_close_session(h1), RTSP_OK);
    EXPECT_EQ(rtsp_close_session(h2), RTSP_OK);
    {
        TRsSession& s = RsStack().sessions[h2];
        std::lock_guard<std::recursive_mutex> guard(s.lock);
        for (const TRsMediaSock& m : s.media) {
            EXPECT_FALSE(m.sock.Valid());
        }
    }
}

TEST_F(rtspFlow, AReplyLargerThanTheReceiveAreaGivesUpTheConnection) {
    struct TCase {
        const char* name;
        std::string bytes;
    };
    // The first case sends three body bytes but announces 300000, so the announced length alone
    // must end the connection. In the second, the fill is as long as the whole area and the head
    // never ends.
    const TCase cases[] = {
        {"body over the area", "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 300000\r\n\r\nv=0"},
        {"head over the area",
         "RTSP/1.0 200 OK\r\nCSeq: 1\r\nX-Fill: " + std::string(RTSP_RECV_AREA, 'x')},
    };
    size_t n = 0;
    for (const TCase& tc : cases) {
        // Each case needs its own session, since the one before has lost its connection. The log
        // is not cleared, so n counts across the cases and the last event belongs to the current
        // one.
        int c = -1;
        const uint32_t h = Open(&c);
        ASSERT_EQ(rtsp_send_describe(h, "rtsp://127.0.0.1/a", 0), RTSP_OK);
        camera_.ReadRequest(c);
        camera_.Send(tc.bytes, c);
        const auto events = EventLog::Get().WaitCount(++n);
        ASSERT_EQ(events.size(), n) << tc.name;
        EXPECT_EQ(events.back().event.event, RTSP_EVENT_LINK_BREAK) << tc.name;
        EXPECT_EQ(events.back().event.handle, h) << tc.name;
    }
}

}  // namespace
