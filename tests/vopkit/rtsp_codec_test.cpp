// The RTSP codec: request texts, reply parsing and reply framing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rtsp/rtsp_codec.h"
#include "rtsp/rtsp_session.h"

namespace {

struct TBuilt {
    int result;
    std::string text;
};

// Fills and assembles one request of a fresh session whose session id is sessionId.
TBuilt Build(uint32_t method, const char* url, uint32_t flags, const char* sessionId = "",
             uint16_t channel = 0) {
    TRsSession s;
    std::strcpy(s.tSessionID, sessionId);
    TRsReq req;
    EXPECT_EQ(rs_fill_req(&s, &req, method, url), RTSP_OK);
    req.headFlags |= flags;
    req.channel = channel;
    char area[RTSP_SEND_AREA];
    const int n = rs_req_build(req, area, sizeof(area));
    return {n, n < 0 ? std::string() : std::string(area, static_cast<size_t>(n))};
}

TEST(rtspCodec, RequestTexts) {
    struct TCase {
        const char* name;
        uint32_t method;
        const char* url;
        uint32_t flags;
        const char* sessionId;
        uint16_t channel;
        const char* expected;
    };
    const TCase cases[] = {
        {"first DESCRIBE", RTSP_METHOD_DESCRIBE, "rtsp://10.0.0.5/live", 1u << RTSP_HEAD_ACCEPT, "",
         0, "DESCRIBE rtsp://10.0.0.5/live RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n"},
        {"URL without scheme", RTSP_METHOD_DESCRIBE, "10.0.0.5/live", 1u << RTSP_HEAD_ACCEPT, "", 0,
         "DESCRIBE rtsp://10.0.0.5/live RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n\r\n"},
        {"SETUP with a known session", RTSP_METHOD_SETUP, "rtsp://h/live/track2",
         1u << RTSP_HEAD_TRANSPORT, "77;timeout=60", 2,
         "SETUP rtsp://h/live/track2 RTSP/1.0\r\nCSeq: 1\r\nSession: 77;timeout=60\r\n"
         "Transport: RTP/AVP/TCP;unicast;interleaved=2-3;\r\n\r\n"},
        {"PLAY", RTSP_METHOD_PLAY, "rtsp://h/live", 1u << RTSP_HEAD_RANGE, "77", 0,
         "PLAY rtsp://h/live RTSP/1.0\r\nCSeq: 1\r\nRange: npt=0.000-\r\nSession: 77\r\n\r\n"},
        {"TEARDOWN", RTSP_METHOD_TEARDOWN, "rtsp://h/live", 0, "77", 0,
         "TEARDOWN rtsp://h/live RTSP/1.0\r\nCSeq: 1\r\nSession: 77\r\n\r\n"},
        {"keep-alive", RTSP_METHOD_GET_PARAMETER, "rtsp://h/live",
         (1u << RTSP_HEAD_CONTENT_LENGTH) | (1u << RTSP_HEAD_CONTENT_TYPE), "77", 0,
         "GET_PARAMETER rtsp://h/live RTSP/1.0\r\nCSeq: 1\r\nContent-Length: 0\r\n"
         "Content-Type: text/parameters\r\nSession: 77\r\nTitleDisplay: OFF\r\n"
         "TitleAttrib: White, 0,0\r\nTitleChar: \r\n\r\n"},
    };
    for (const TCase& c : cases) {
        const TBuilt b = Build(c.method, c.url, c.flags, c.sessionId, c.channel);
        EXPECT_EQ(b.text, c.expected) << c.name;
        EXPECT_EQ(b.result, static_cast<int>(std::strlen(c.expected))) << c.name;
    }
}

TEST(rtspCodec, CSeqCountsPerSessionAndOversizeRequestFails) {
    TRsSession s;
    TRsReq req;
    ASSERT_EQ(rs_fill_req(&s, &req, RTSP_METHOD_DESCRIBE, "rtsp://h/a"), RTSP_OK);
    ASSERT_EQ(rs_fill_req(&s, &req, RTSP_METHOD_SETUP, "rtsp://h/a"), RTSP_OK);
    EXPECT_EQ(req.cseq, 2u);
    EXPECT_EQ(rs_fill_req(nullptr, &req, RTSP_METHOD_PLAY, "x"), RTSP_ERR_HANDLE);

    // A request that does not fit the send area is not assembled at all.
    char small[20];
    EXPECT_EQ(rs_req_build(req, small, sizeof(small)), -1);
}

TEST(rtspCodec, ParsesStatusHeadersAndSdp) {
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=live\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
        "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=2\r\n"
        "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
        "a=control:trackID=3\r\nm=text 0 RTP/AVP 98\r\nm=video 0 RTP/AVP 97\r\n"
        "m=video 0 RTP/AVP 99\r\n";
    const std::string text =
        "RTSP/1.0 200 OK\r\ncseq: 7\r\nPublic: DESCRIBE, SETUP\r\n"
        "session: 12345678;timeout=60\r\n"
        "Transport: RTP/AVP/TCP;unicast;destination=10.0.0.9;"
        "source=10.0.0.5;interleaved=2-3;server_port=5000-5001;"
        "ssrc=1A2B3C4D\r\n"
        "RTP-Info: url=rtsp://h/live/trackID=1;seq=4242;rtptime=99,"
        "url=rtsp://h/live/trackID=2;seq=1\r\n"
        "Content-Length: " +
        std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    TRsRsp rsp;
    ASSERT_EQ(rs_rsp_parse(text.data(), text.size(), &rsp), 0);
    EXPECT_EQ(rsp.statCode, 200);
    EXPECT_STREQ(rsp.reason, "OK");
    EXPECT_EQ(rsp.cseq, 7u);
    EXPECT_STREQ(rsp.session, "12345678;timeout=60");
    EXPECT_STREQ(rsp.transport.mode, "unicast");
    EXPECT_STREQ(rsp.transport.destination, "10.0.0.9");
    EXPECT_STREQ(rsp.transport.source, "10.0.0.5");
    EXPECT_EQ(rsp.transport.port[0], 2);
    EXPECT_EQ(rsp.transport.port[1], 3);
    EXPECT_EQ(rsp.transport.serverPort[0], 5000);
    EXPECT_STREQ(rsp.transport.ssrc, "1A2B3C4D");
    EXPECT_STREQ(rsp.rtpUrl, "rtsp://h/live/trackID=1");
    EXPECT_EQ(rsp.rtpSeq, 4242u);
    EXPECT_EQ(rsp.rtpTime, 99u);
    ASSERT_EQ(rsp.sdpPresent, 1u);
    EXPECT_EQ(rsp.mediaCount, 6u);  // every m= line counts; four are recorded
    EXPECT_EQ(rsp.media[0].mediaType, static_cast<uint32_t>(RTSP_MEDIA_VIDEO));
    EXPECT_EQ(rsp.media[0].payloadType, 96);
    EXPECT_STREQ(rsp.media[0].encodingName, "H264");
    EXPECT_EQ(rsp.media[0].clockRate, 90000);
    EXPECT_STREQ(rsp.media[0].control, "trackID=1");
    EXPECT_EQ(rsp.media[1].mediaType, static_cast<uint32_t>(RTSP_MEDIA_AUDIO));
    EXPECT_EQ(rsp.media[2].mediaType, static_cast<uint32_t>(RTSP_MEDIA_METADATA));
    EXPECT_EQ(rsp.media[3].mediaType, static_cast<uint32_t>(RTSP_MEDIA_NONE));
}

TEST(rtspCodec, ParsesChallengesAndRefusesBrokenStatusLines) {
    struct TCase {
        const char* value;
        uint8_t scheme;
        const char* realm;
        const char* nonce;
    };
    const TCase cases[] = {
        {"Digest realm=\"cam\", nonce=\"abc\"", 2, "cam", "abc"},
        {"Basic realm=\"cam\"", 1, "cam", ""},
        {"Basic realm=\"x\", Digest realm=\"y\", nonce=\"n\"", 2, "x", "y"},
    };
    for (const TCase& c : cases) {
        const std::string text = std::string("RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n") +
                                 "WWW-Authenticate: " + c.value + "\r\n\r\n";
        TRsRsp rsp;
        ASSERT_EQ(rs_rsp_parse(text.data(), text.size(), &rsp), 0) << c.value;
        EXPECT_EQ(rsp.statCode, 401);
        EXPECT_EQ(rsp.byAuthType, c.scheme) << c.value;
        EXPECT_STREQ(rsp.authRealm, c.realm) << c.value;
        EXPECT_STREQ(rsp.authNonce, c.nonce) << c.value;
    }
    const char* broken[] = {"RTSP/1.0\r\nCSeq: 1\r\n\r\n", "garbage", "RTSP/1.0 abc OK\r\n\r\n"};
    for (const char* b : broken) {
        TRsRsp rsp;
        EXPECT_EQ(rs_rsp_parse(b, std::strlen(b), &rsp), -1) << b;
    }
}

TEST(rtspCodec, ReplyLengthIsHeadPlusContentLength) {
    size_t total = 0;
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 5\r\n\r\n";
    EXPECT_EQ(rs_msg_length(head.data(), head.size() - 1, &total), 0);
    ASSERT_EQ(rs_msg_length(head.data(), head.size(), &total), 1);
    EXPECT_EQ(total, head.size() + 5);
    const std::string noBody = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\nRTSP/1.0";
    ASSERT_EQ(rs_msg_length(noBody.data(), noBody.size(), &total), 1);
    EXPECT_EQ(total, noBody.size() - 8);
}

}  // namespace
