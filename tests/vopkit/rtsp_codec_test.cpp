// The RTSP codec: request texts, reply parsing and reply framing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rtsp/rtsp_codec.h"
#include "rtsp/rtsp_session.h"

namespace {

// Tests the RTSP codec on texts in memory, without a connection. Requests go through rs_fill_req,
// which takes what it needs from the session, and then rs_req_build, which writes the text; flags
// may be added to the request between the two. For replies, rs_msg_length finds out how long a
// message is and rs_rsp_parse splits it into fields. The session carries state from one request to
// the next: the CSeq counter, the session id and the stored challenge.
struct TBuilt {
    int result;
    std::string text;
};

// Fills and assembles one request of a fresh session whose session id is sessionId.
TBuilt Build(uint32_t method, const char* url, uint32_t flags, const char* sessionId = "",
             uint16_t channel = 0) {
    // A fresh session for each call, which is why the expected texts all carry CSeq 1.
    TRsSession s;
    std::strcpy(s.tSessionID, sessionId);
    TRsReq req;
    EXPECT_EQ(rs_fill_req(&s, &req, method, url), RTSP_OK);
    // Added with OR so that flags already set by rs_fill_req are kept.
    req.headFlags |= flags;
    req.channel = channel;
    char area[RTSP_SEND_AREA];
    const int n = rs_req_build(req, area, sizeof(area));
    // The text is taken by its returned length, without relying on a terminator. A negative result
    // has to be caught first, because as a size_t it would become a huge length.
    return {n, n < 0 ? std::string() : std::string(area, static_cast<size_t>(n))};
}

TEST(rtspCodec, RequestTexts) {
    struct TCase {
        const char* name;
        uint32_t method;
        const char* url;
        // Header bits the caller asks for. The session id is not among them: the Session line
        // appears in the expected text wherever the session has an id, although no row asks for
        // it.
        uint32_t flags;
        const char* sessionId;
        // First interleaved channel of a SETUP. The transport line names it and the next one, so 2
        // gives interleaved=2-3.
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
        // The result is the length of the text without a terminator.
        EXPECT_EQ(b.result, static_cast<int>(std::strlen(c.expected))) << c.name;
    }
}

TEST(rtspCodec, CSeqCountsPerSessionAndOversizeRequestFails) {
    // One session serves both requests, since the counter lives in the session and not in the
    // request: the first fill takes 1, the second 2.
    TRsSession s;
    TRsReq req;
    ASSERT_EQ(rs_fill_req(&s, &req, RTSP_METHOD_DESCRIBE, "rtsp://h/a"), RTSP_OK);
    ASSERT_EQ(rs_fill_req(&s, &req, RTSP_METHOD_SETUP, "rtsp://h/a"), RTSP_OK);
    EXPECT_EQ(req.cseq, 2u);
    // Without a session there is no counter to take a number from, so the fill reports a handle
    // error.
    EXPECT_EQ(rs_fill_req(nullptr, &req, RTSP_METHOD_PLAY, "x"), RTSP_ERR_HANDLE);

    // A request that does not fit the send area is not assembled at all.
    char small[20];
    EXPECT_EQ(rs_req_build(req, small, sizeof(small)), -1);
}

TEST(rtspCodec, ParsesStatusHeadersAndSdp) {
    // Six media lines, more than the reply structure records. The last three have no attributes,
    // and the text medium takes the fourth place.
    const std::string sdp =
        "v=0\r\no=- 1 1 IN IP4 10.0.0.5\r\ns=live\r\n"
        "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
        "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=2\r\n"
        "m=application 0 RTP/AVP 107\r\na=rtpmap:107 vnd.onvif.metadata/90000\r\n"
        "a=control:trackID=3\r\nm=text 0 RTP/AVP 98\r\nm=video 0 RTP/AVP 97\r\n"
        "m=video 0 RTP/AVP 99\r\n";
    // Lower-case cseq and session check that header names are matched without regard to case.
    // Content-Length is computed from the description, so editing that text needs no change here.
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
    // The session value is kept with its timeout part, the same form that the SETUP case above
    // sends back.
    EXPECT_STREQ(rsp.session, "12345678;timeout=60");
    EXPECT_STREQ(rsp.transport.mode, "unicast");
    EXPECT_STREQ(rsp.transport.destination, "10.0.0.9");
    EXPECT_STREQ(rsp.transport.source, "10.0.0.5");
    // The port pair comes from interleaved=2-3; server_port goes into a field of its own and must
    // not overwrite it.
    EXPECT_EQ(rsp.transport.port[0], 2);
    EXPECT_EQ(rsp.transport.port[1], 3);
    EXPECT_EQ(rsp.transport.serverPort[0], 5000);
    EXPECT_STREQ(rsp.transport.ssrc, "1A2B3C4D");
    // RTP-Info lists two streams, and the first one is kept: sequence 4242, not the 1 of the
    // second.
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
    // An unknown medium still takes a place in the array, with the type RTSP_MEDIA_NONE, so later
    // entries are not moved up.
    EXPECT_EQ(rsp.media[3].mediaType, static_cast<uint32_t>(RTSP_MEDIA_NONE));
}

TEST(rtspCodec, ParsesChallengesAndRefusesBrokenStatusLines) {
    struct TCase {
        const char* value;
        // 1 for Basic and 2 for Digest, the same values the session's byAuthType takes.
        uint8_t scheme;
        const char* realm;
        const char* nonce;
    };
    // If both schemes are offered, Digest is chosen, and its own realm must be used: the third row
    // expects y and not the x that belongs to Basic.
    const TCase cases[] = {
        {"Digest realm=\"cam\", nonce=\"abc\"", 2, "cam", "abc"},
        {"Basic realm=\"cam\"", 1, "cam", ""},
        {"Basic realm=\"x\", Digest realm=\"y\", nonce=\"n\"", 2, "x", "y"},
        // An 80-digit nonce is kept whole: a cut one could never be answered.
        {"Digest realm=\"cam\", "
         "nonce="
         "\"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\", "
         "stale=FALSE",
         2, "cam",
         "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},
    };
    for (const TCase& c : cases) {
        const std::string text = std::string("RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n") +
                                 "WWW-Authenticate: " + c.value + "\r\n\r\n";
        TRsRsp rsp;
        // A refusal with status 401 is still a well-formed reply, so parsing returns 0 and the
        // caller has to look at statCode.
        ASSERT_EQ(rs_rsp_parse(text.data(), text.size(), &rsp), 0) << c.value;
        EXPECT_EQ(rsp.statCode, 401);
        EXPECT_EQ(rsp.byAuthType, c.scheme) << c.value;
        EXPECT_STREQ(rsp.authRealm, c.realm) << c.value;
        EXPECT_STREQ(rsp.authNonce, c.nonce) << c.value;
    }
    // In turn: a status line without a code, a text that is no reply at all, and a code that is
    // not a number. Each must give -1.
    const char* broken[] = {"RTSP/1.0\r\nCSeq: 1\r\n\r\n", "garbage", "RTSP/1.0 abc OK\r\n\r\n"};
    for (const char* b : broken) {
        TRsRsp rsp;
        EXPECT_EQ(rs_rsp_parse(b, std::strlen(b), &rsp), -1) << b;
    }
}

TEST(rtspCodec, ReplyLength) {
    // The announced 5 bytes are not part of this text, so a case can add a body or leave it out.
    const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 5\r\n\r\n";
    const std::string bare = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n";
    const std::string sdp = "v=0\r\nm=video 0 RTP/AVP 26\r\n";
    struct TCase {
        const char* name;
        std::string data;
        bool sdpExpected;
        // 1 means that the total length is known, 0 that more data is needed to tell. A 1 does not
        // mean the body has arrived: the head alone with Content-Length 5 gives 1 and a total 5
        // bytes beyond the data, so a caller must compare the total with what it holds.
        int result;
        size_t total;
    };
    // Without Content-Length, an expected description is measured by its lines. It is complete
    // once the last line has its line break, or where another reply starts; a cut line or a bare
    // head gives 0. An error status ends at its empty line, and for the 404 that is 24 + 9 + 2 =
    // 35 bytes.
    const TCase cases[] = {
        {"head incomplete", head.substr(0, head.size() - 1), false, 0, 0},
        {"head and Content-Length", head, false, 1, head.size() + 5},
        {"Content-Length wins over an expected description", head + "v=0\r\n", true, 1,
         head.size() + 5},
        {"no body: complete at the empty line", bare + "RTSP/1.0", false, 1, bare.size()},
        {"description without Content-Length", bare + sdp, true, 1, bare.size() + sdp.size()},
        {"description without Content-Length, last line cut", bare + sdp.substr(0, 10), true, 0, 0},
        {"description without Content-Length, not yet there", bare, true, 0, 0},
        {"description without Content-Length, another reply behind", bare + sdp + bare, true, 1,
         bare.size() + sdp.size()},
        {"no description, another reply behind", bare + bare, true, 1, bare.size()},
        {"error status needs no description", "RTSP/1.0 404 Not Found\r\nCSeq: 1\r\n\r\n", true, 1,
         35},
    };
    for (const TCase& c : cases) {
        size_t total = 0;
        EXPECT_EQ(rs_msg_length(c.data.data(), c.data.size(), c.sdpExpected, &total), c.result)
            << c.name;
        // The total is compared only for a result of 1, since a 0 promises no length.
        if (c.result == 1) {
            EXPECT_EQ(total, c.total) << c.name;
        }
    }
}

TEST(rtspCodec, SdpVariants) {
    struct TCase {
        const char* name;
        std::string sdp;
        bool contentLength;
        uint32_t count;
        uint32_t type0;
        int32_t payloadType0;
        const char* encoding0;
        int32_t clock0;
        // A std::string, so that EXPECT_EQ below compares the text of the control field and not
        // two pointers.
        std::string control0;
    };
    const std::string longControl = "rtsp://10.0.0.5:554/Streaming/Channels/101/trackID=video0";
    // Attributes before the first media line belong to the session, so their control:* must not
    // end up in the first medium. Without an rtpmap line the payload type is still taken from the
    // media line, while encoding name and clock rate stay empty and 0.
    const TCase cases[] = {
        {"line feeds only", "v=0\nm=video 0 RTP/AVP 26\na=control:track1\n", true, 1,
         RTSP_MEDIA_VIDEO, 26, "", 0, "track1"},
        {"static audio without rtpmap", "v=0\r\nm=audio 0 RTP/AVP 0\r\na=control:audio\r\n", true,
         1, RTSP_MEDIA_AUDIO, 0, "", 0, "audio"},
        {"absolute control kept whole",
         "v=0\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:" + longControl +
             "\r\n",
         true, 1, RTSP_MEDIA_VIDEO, 96, "H264", 90000, longControl},
        {"session attributes before the first medium",
         "v=0\r\ns=x\r\na=control:*\r\na=range:npt=0-\r\nm=video 0 RTP/AVP 26\r\n"
         "a=rtpmap:26 JPEG/90000\r\n",
         true, 1, RTSP_MEDIA_VIDEO, 26, "JPEG", 90000, ""},
        {"other media word", "v=0\r\nm=text 0 RTP/AVP 98\r\na=control:t\r\n", true, 1,
         RTSP_MEDIA_NONE, 98, "", 0, "t"},
        {"no Content-Length", "v=0\r\nm=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n", false, 1,
         RTSP_MEDIA_AUDIO, 8, "PCMA", 8000, ""},
        {"no description", "", true, 0, RTSP_MEDIA_NONE, 0, "", 0, ""},
    };
    for (const TCase& c : cases) {
        std::string text = "RTSP/1.0 200 OK\r\nCSeq: 2\r\n";
        // Without the header the parser has to take the rest of the text as the description.
        if (c.contentLength) {
            text += "Content-Length: " + std::to_string(c.sdp.size()) + "\r\n";
        }
        text += "\r\n" + c.sdp;
        TRsRsp rsp;
        ASSERT_EQ(rs_rsp_parse(text.data(), text.size(), &rsp), 0) << c.name;
        // The expected count also decides this flag: a reply with no media, here an empty body,
        // must not claim a description.
        EXPECT_EQ(rsp.sdpPresent, c.count > 0 ? 1u : 0u) << c.name;
        EXPECT_EQ(rsp.mediaCount, c.count) << c.name;
        // Checked for the empty description too, so the first entry must read as RTSP_MEDIA_NONE
        // with empty fields even if nothing was parsed into it.
        EXPECT_EQ(rsp.media[0].mediaType, c.type0) << c.name;
        EXPECT_EQ(rsp.media[0].payloadType, c.payloadType0) << c.name;
        EXPECT_STREQ(rsp.media[0].encodingName, c.encoding0) << c.name;
        EXPECT_EQ(rsp.media[0].clockRate, c.clock0) << c.name;
        EXPECT_EQ(rsp.media[0].control, c.control0) << c.name;
    }
}

TEST(rtspCodec, ParsesBaseRangeAndScale) {
    const std::string text =
        "RTSP/1.0 200 OK\r\nCSeq: 3\r\ncontent-base: rtsp://h/live/\r\n"
        "Content-Type: application/sdp\r\nRange: npt=1.250-20.5\r\nScale: -1.5\r\n"
        "Bandwidth: 384000\r\nLocation: rtsp://elsewhere/\r\n\r\n";
    TRsRsp rsp;
    ASSERT_EQ(rs_rsp_parse(text.data(), text.size(), &rsp), 0);
    EXPECT_STREQ(rsp.contentBase, "rtsp://h/live/");
    EXPECT_STREQ(rsp.contentType, "application/sdp");
    EXPECT_EQ(rsp.rangeStart[0], 1);
    // The digits behind the point are stored as a plain number without scaling: .250 gives 250,
    // but the .5 of the end gives 5. The value alone is therefore not a count of milliseconds.
    EXPECT_EQ(rsp.rangeStart[1], 250);
    EXPECT_EQ(rsp.rangeEnd[0], 20);
    EXPECT_EQ(rsp.rangeEnd[1], 5);
    // Scale is split into sign, whole part and fraction. The fraction is scaled to
    // ten-thousandths, unlike that of Range, so -1.5 becomes -1, 1 and 5000.
    EXPECT_EQ(rsp.scale[0], -1);
    EXPECT_EQ(rsp.scale[1], 1);
    EXPECT_EQ(rsp.scale[2], 5000);
    EXPECT_EQ(rsp.bandwidth, 384000u);
}

// The answer to a stored challenge, on the request that follows it.
TEST(rtspCodec, AuthorizationAnswersTheStoredChallenge) {
    struct TCase {
        const char* name;
        uint8_t scheme;
        const char* password;
        uint32_t method;
        const char* url;
        const char* header;  // the Authorization line, "" for none
    };
    // The method and URL of the request go into a Digest answer, so the SETUP row has another
    // response than the DESCRIBE row with the same password. An empty password is still answered.
    // The blank before the line end belongs to the expected Basic line.
    const TCase cases[] = {
        {"Digest, realm cam, nonce abc", 2, "secret", RTSP_METHOD_DESCRIBE, "rtsp://h/live",
         "Authorization: Digest username=\"admin\", realm=\"cam\", nonce=\"abc\", "
         "uri=\"rtsp://h/live\", response=\"adb0b2054dbd66b6f9468ae2ff1a2573\"\r\n"},
        {"Digest, empty password", 2, "", RTSP_METHOD_DESCRIBE, "rtsp://h/live",
         "Authorization: Digest username=\"admin\", realm=\"cam\", nonce=\"abc\", "
         "uri=\"rtsp://h/live\", response=\"176fd3e2c02c91ef08fcd2bc2e0d640c\"\r\n"},
        {"Digest on SETUP: its own method and URL", 2, "secret", RTSP_METHOD_SETUP,
         "rtsp://h/live/track1",
         "Authorization: Digest username=\"admin\", realm=\"cam\", nonce=\"abc\", "
         "uri=\"rtsp://h/live/track1\", response=\"42a11137070b54379f59c5bde65a1157\"\r\n"},
        {"Basic", 1, "secret", RTSP_METHOD_DESCRIBE, "rtsp://h/live",
         "Authorization: Basic YWRtaW46c2VjcmV0 \r\n"},
        {"Basic, empty password", 1, "", RTSP_METHOD_DESCRIBE, "rtsp://h/live",
         "Authorization: Basic YWRtaW46 \r\n"},
        {"no scheme", 0, "secret", RTSP_METHOD_DESCRIBE, "rtsp://h/live", ""},
    };
    for (const TCase& c : cases) {
        TRsSession s;
        std::strcpy(s.user, "admin");
        std::strcpy(s.password, c.password);
        std::strcpy(s.realm, "cam");
        std::strcpy(s.nonce, "abc");
        s.byAuthType = c.scheme;
        // Marks the challenge as stored. It must be set before rs_fill_req, which prepares the
        // answer from the session.
        s.authNeeded = 1;
        TRsReq req;
        ASSERT_EQ(rs_fill_req(&s, &req, c.method, c.url), RTSP_OK);
        char area[RTSP_SEND_AREA];
        const int n = rs_req_build(req, area, sizeof(area));
        ASSERT_GT(n, 0) << c.name;
        const std::string text(area, static_cast<size_t>(n));
        const size_t at = text.find("Authorization: ");
        // Scheme 0 gives no Authorization line even though an answer is marked as needed.
        if (c.header[0] == '\0') {
            EXPECT_EQ(at, std::string::npos) << c.name;
            // Nothing to cut out here, and substr would throw for a position of npos.
            continue;
        }
        ASSERT_NE(at, std::string::npos) << c.name;
        // Cuts out the line with its line break, the + 2, so the end of the header is compared as
        // well.
        EXPECT_EQ(text.substr(at, text.find("\r\n", at) + 2 - at), c.header) << c.name;
    }

    // Before any challenge nothing is answered, whatever the scheme.
    TRsSession fresh;
    std::strcpy(fresh.user, "admin");
    // Digest is selected, but authNeeded keeps its initial value, and that alone must hold the
    // answer back.
    fresh.byAuthType = 2;
    TRsReq req;
    ASSERT_EQ(rs_fill_req(&fresh, &req, RTSP_METHOD_DESCRIBE, "rtsp://h/live"), RTSP_OK);
    // Tests the flag rather than the text, because whether to answer is already settled when the
    // request is filled.
    EXPECT_EQ(req.headFlags & (1u << RTSP_HEAD_WWW_AUTH), 0u);
}

}  // namespace
