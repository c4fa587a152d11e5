// Replies to events: the session id is taken over, the reply is matched with the last request by
// its CSeq, and its status and that request's method choose the event and its payload.
#include "rtsp/rtsp_dispatch.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "rtsp/rtsp_codec.h"
#include "rtsp/rtsp_session.h"
#include "rtsp/rtsp_trace.h"

namespace {

constexpr int32_t kStatusOk = 200;
constexpr int32_t kStatusUnauthorized = 401;

void CopyText(char* dst, size_t size, const char* src) {
    const size_t len = strnlen(src, size - 1);
    std::memcpy(dst, src, len);
    dst[len] = '\0';
}

uint32_t AddressOf(const char* dotted) {
    in_addr a{};
    return inet_pton(AF_INET, dotted, &a) == 1 ? a.s_addr : 0;
}

void DescribeReply(TRsSession& s, const TRsRsp& rsp) {
    TRsDescribeInfo info{};
    const uint32_t count = rsp.mediaCount < RTSP_MEDIA_MAX ? rsp.mediaCount : RTSP_MEDIA_MAX;
    info.mediaCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        const TRsSdpMedia& m = rsp.media[i];
        TRsDescribeMedia& out = info.media[i];
        out.mediaType = m.mediaType;
        out.payloadType = static_cast<uint32_t>(m.payloadType);
        out.clockRate = static_cast<uint32_t>(m.clockRate);
        CopyText(out.encodingName, sizeof(out.encodingName), m.encodingName);
        if (m.mediaType != RTSP_MEDIA_NONE) {
            CopyText(out.controlUrl, sizeof(out.controlUrl), m.control);
            s.media[i].mediaType = m.mediaType;
            s.media[i].payloadType = static_cast<uint32_t>(m.payloadType);
        }
    }
    s.m_dwMediaTotalNum = count;
    RsRaise(s, RTSP_EVENT_DESCRIBE_RSP, 0, &info, sizeof(info));
}

void SetupReply(TRsSession& s, const TRsRsp& rsp) {
    for (uint32_t i = 0; i < s.m_dwMediaTotalNum && i < RTSP_MEDIA_MAX; ++i) {
        s.media[i].rtpChannel = static_cast<uint16_t>(2 * i);
        s.media[i].rtcpChannel = static_cast<uint16_t>(2 * i + 1);
    }
    const TRsTransportHead& t = rsp.transport;
    TRsTransportInfo info{};
    info.clientRtpPort = t.port[0];
    info.clientRtcpPort = t.port[1];
    info.serverRtpPort = t.serverPort[0];
    info.serverRtcpPort = t.serverPort[1];
    info.multicast = strcasecmp(t.mode, "unicast") == 0 ? 0 : 1;
    info.destination = AddressOf(t.destination);
    info.source = AddressOf(t.source);
    info.ssrc = static_cast<uint32_t>(std::strtoul(t.ssrc, nullptr, 16));
    RsRaise(s, RTSP_EVENT_SETUP_RSP, 0, &info, sizeof(info));
}

void PlayReply(TRsSession& s, const TRsRsp& rsp) {
    TRsRtpInfo info{};
    CopyText(info.url, sizeof(info.url), rsp.rtpUrl);
    info.seq = rsp.rtpSeq;
    info.rtptime = rsp.rtpTime;
    RsRaise(s, RTSP_EVENT_PLAY_RSP, 0, &info, sizeof(info));
}

}  // namespace

void RsRaise(TRsSession& s, uint8_t event, uint8_t extra, void* payload, uint32_t length) {
    const RsEventCallback cb = RsStack().callback.load();
    if (cb == nullptr) {
        RsTrace(RTSP_TRACE_STACK, 3, "CB fun err\n");
        return;
    }
    TRsEvent ev{};
    ev.handle = s.handle;
    ev.event = event;
    ev.extra = extra;
    cb(ev, payload, length, 0);
}

void RsDispatchReply(TRsSession& s, const char* text, size_t len) {
    ++s.repliesRead;
    TRsRsp rsp;
    if (rs_rsp_parse(text, len, &rsp) != 0) {
        RsTrace(RTSP_TRACE_MSG, 3, "response msg  err %d\n %.*s\n", -1, static_cast<int>(len),
                text);
    }
    const uint32_t method = s.req->dwMethType;
    const bool answersLast = rsp.cseq == s.lastCSeq;
    if (s.state == RTSP_STATE_TEARDOWN && !(method == RTSP_METHOD_TEARDOWN && answersLast)) {
        // After TEARDOWN only its own reply is still reported.
        return;
    }
    // The session id. The keep-alive's reply never changes it. Another reply that carries a
    // Session header brings the current id; one without keeps the id of the running session,
    // since cameras (GStreamer's server among them) leave the header out of some replies and
    // every later request, TEARDOWN included, must carry the id. Only the replies to DESCRIBE,
    // which starts a presentation, and to TEARDOWN, which ends it, set it to what they carry.
    // A reply to an earlier request (its CSeq is not the last one) changes nothing.
    const bool carriesSession = (rsp.headFlags & (1u << RTSP_HEAD_SESSION)) != 0;
    if (answersLast && method != RTSP_METHOD_GET_PARAMETER &&
        (carriesSession || method == RTSP_METHOD_DESCRIBE || method == RTSP_METHOD_TEARDOWN)) {
        CopyText(s.tSessionID, sizeof(s.tSessionID), rsp.session);
    }
    if (s.state == RTSP_STATE_FREE) {
        RsTrace(RTSP_TRACE_STACK, 3, "session is NULL\n");
        return;
    }
    if (!answersLast) {
        RsTrace(RTSP_TRACE_STACK, 3, "seq err old %u recv %u\n", s.lastCSeq, rsp.cseq);
        return;
    }
    if (RsStack().callback.load() == nullptr) {
        RsTrace(RTSP_TRACE_STACK, 3, "CB fun err\n");
        return;
    }
    int32_t status = rsp.statCode;
    if (status == kStatusOk) {
        switch (method) {
            case RTSP_METHOD_DESCRIBE:
                DescribeReply(s, rsp);
                return;
            case RTSP_METHOD_SETUP:
                SetupReply(s, rsp);
                return;
            case RTSP_METHOD_PLAY:
                PlayReply(s, rsp);
                return;
            case RTSP_METHOD_TEARDOWN: {
                std::memset(s.tSessionID, 0, sizeof(s.tSessionID));
                int32_t unused = 0;
                RsRaise(s, RTSP_EVENT_TEARDOWN_RSP, 0, &unused, sizeof(unused));
                return;
            }
            default:
                return;  // the keep-alive's reply
        }
    }
    // A refusal of a DESCRIBE that already answered a challenge is final (wrong credentials):
    // it is reported as an error rather than as a new challenge, so a relay does not loop.
    const bool answered = (s.req->headFlags & (1u << RTSP_HEAD_WWW_AUTH)) != 0;
    if (status == kStatusUnauthorized && method == RTSP_METHOD_DESCRIBE && !answered) {
        CopyText(s.realm, sizeof(s.realm), rsp.authRealm);
        CopyText(s.nonce, sizeof(s.nonce), rsp.authNonce);
        s.byAuthType = rsp.byAuthType;
        s.authNeeded = 1;
        RsRaise(s, RTSP_EVENT_DESCRIBE_AUTH, rsp.byAuthType, &status, sizeof(status));
        return;
    }
    RsRaise(s, RTSP_EVENT_STATUS_ERR, 0, &status, sizeof(status));
}

void RsLinkBreak(TRsSession& s) {
    if (s.state >= RTSP_STATE_PLAY) {
        RsCloseMediaSocks(s);
    }
    RsCloseMsgSock(s);
    if (s.state == RTSP_STATE_TEARDOWN) {
        return;
    }
    RsTrace(RTSP_TRACE_STACK, 4, "link break %u handle\n", s.handle);
    RsRaise(s, RTSP_EVENT_LINK_BREAK, 0, nullptr, 0);
}
