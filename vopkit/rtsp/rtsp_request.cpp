// The request entry points of the RTSP stack: credentials, DESCRIBE, SETUP, PLAY, TEARDOWN and
// the keep-alive GET_PARAMETER, each checked against the session's state.
#include <sys/socket.h>

#include <cstring>
#include <mutex>

#include "compat/send_all.h"
#include "rtsp/rtsp_api.h"
#include "rtsp/rtsp_codec.h"
#include "rtsp/rtsp_session.h"
#include "rtsp/rtsp_trace.h"

namespace {

using TSessionGuard = std::lock_guard<std::recursive_mutex>;

// The session of a handle when it is in use, else null.
TRsSession* UsedSession(uint32_t handle) {
    if (handle >= RTSP_MAX_SESSION) {
        return nullptr;
    }
    return &RsStack().sessions[handle];
}

bool InUse(const TRsSession& s) {
    return s.state != RTSP_STATE_FREE && s.req != nullptr;
}

// A caller's text that goes into a request line or header: no line breaks, no blanks.
bool SafeWireText(const char* text) {
    return std::strpbrk(text, "\r\n \t") == nullptr;
}

int StateError(const TRsSession& s, const char* request) {
    RsStdout("%s: not allowed in state %u of session %u\n", request, s.state, s.handle);
    return RTSP_ERR_STATE;
}

// Assembles the session's request record into its send area and sends it.
int SendRequest(TRsSession& s) {
    const int len = rs_req_build(*s.req, s.sendArea, sizeof(s.sendArea));
    if (len < 0) {
        RsTrace(RTSP_TRACE_STACK, 3, "request of session %u does not fit\n", s.handle);
        return RTSP_ERR_SEND;
    }
    if (!s.msgSock) {
        return RTSP_ERR_SEND;
    }
    // A full send buffer is waited for, at most the send limit in all.
    const compat::SendResult sent =
        compat::SendAll(s.msgSock.Get(), s.sendArea, static_cast<size_t>(len),
                        {.totalMs = RsStack().settings.sendWaitMs});
    if (!sent.Complete()) {
        RsTrace(RTSP_TRACE_STACK, 3, "send of session %u failed after %zu of %d bytes\n", s.handle,
                sent.sent, len);
        if (sent.sent > 0) {
            // Half a request went out: the connection cannot carry another one. The stack thread
            // then finds it closed and reports the broken link.
            shutdown(s.msgSock.Get(), SHUT_RDWR);
        }
        return RTSP_ERR_SEND;
    }
    s.lastSentLen = static_cast<uint16_t>(len);
    // The method and CSeq only: a request text may carry credentials.
    RsTrace(RTSP_TRACE_MSG, 2, "session %u sent %s CSeq %u (%d bytes)\n", s.handle, s.req->method,
            s.req->cseq, len);
    return RTSP_OK;
}

}  // namespace

int rtsp_set_auth(uint32_t handle, const char* user, const char* password) {
    TRsSession* s = UsedSession(handle);
    if (s == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    TSessionGuard guard(s->lock);
    if (!InUse(*s) || user == nullptr || password == nullptr ||
        std::strlen(user) >= sizeof(s->user) || std::strlen(password) >= sizeof(s->password) ||
        std::strpbrk(user, "\r\n") != nullptr) {
        return RTSP_ERR_HANDLE;
    }
    std::strcpy(s->user, user);
    std::strcpy(s->password, password);
    return RTSP_OK;
}

int rtsp_send_describe(uint32_t handle, const char* url, uint8_t scheme) {
    TRsSession* s = UsedSession(handle);
    if (s == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    TSessionGuard guard(s->lock);
    if (!InUse(*s) || url == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    if (s->state != RTSP_STATE_DESCRIBE && s->state != RTSP_STATE_TEARDOWN) {
        return StateError(*s, "rtsp_send_describe");
    }
    if (std::strlen(url) >= sizeof(s->url) || !SafeWireText(url)) {
        return RTSP_ERR_HANDLE;
    }
    std::strcpy(s->url, url);
    s->byAuthType = scheme;
    int rc = rs_fill_req(s, s->req.get(), RTSP_METHOD_DESCRIBE, url);
    if (rc != RTSP_OK) {
        return RTSP_ERR_SEND;
    }
    // The Authorization header comes from rs_fill_req, once a challenge has been stored: before
    // that there is no realm or nonce to answer.
    s->req->headFlags |= 1u << RTSP_HEAD_ACCEPT;
    rc = SendRequest(*s);
    if (rc == RTSP_OK) {
        s->state = RTSP_STATE_DESCRIBE;
    }
    return rc;
}

int rtsp_send_setup(uint32_t handle, const char* trackUrl, uint16_t channel) {
    TRsSession* s = UsedSession(handle);
    if (s == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    TSessionGuard guard(s->lock);
    if (!InUse(*s) || trackUrl == nullptr || !SafeWireText(trackUrl)) {
        return RTSP_ERR_HANDLE;
    }
    if (rs_fill_req(s, s->req.get(), RTSP_METHOD_SETUP, trackUrl) != RTSP_OK) {
        return RTSP_ERR_SEND;
    }
    s->req->headFlags |= 1u << RTSP_HEAD_TRANSPORT;
    s->req->channel = channel;
    const int rc = SendRequest(*s);
    if (rc == RTSP_OK) {
        s->state = RTSP_STATE_SETUP;
    }
    return rc;
}

int rtsp_send_play(uint32_t handle, const TRsRelayTarget* target) {
    TRsSession* s = UsedSession(handle);
    if (s == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    TSessionGuard guard(s->lock);
    if (!InUse(*s) || target == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    if (s->state != RTSP_STATE_SETUP) {
        return StateError(*s, "rtsp_send_play");
    }
    if (!RsOpenMediaSocks(*s, *target)) {
        return RTSP_ERR_SOCKET;
    }
    int rc = rs_fill_req(s, s->req.get(), RTSP_METHOD_PLAY, s->url);
    if (rc == RTSP_OK) {
        s->req->headFlags |= 1u << RTSP_HEAD_RANGE;
        rc = SendRequest(*s);
    } else {
        rc = RTSP_ERR_SEND;
    }
    if (rc != RTSP_OK) {
        RsCloseMediaSocks(*s);
        return rc;
    }
    s->state = RTSP_STATE_PLAY;
    return RTSP_OK;
}

int rtsp_send_teardown(uint32_t handle) {
    TRsSession* s = UsedSession(handle);
    if (s == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    TSessionGuard guard(s->lock);
    if (!InUse(*s)) {
        return RTSP_ERR_HANDLE;
    }
    if (s->state < RTSP_STATE_SETUP) {
        return StateError(*s, "rtsp_send_teardown");
    }
    if (rs_fill_req(s, s->req.get(), RTSP_METHOD_TEARDOWN, s->url) != RTSP_OK) {
        return RTSP_ERR_SEND;
    }
    const int rc = SendRequest(*s);
    if (rc == RTSP_OK) {
        s->state = RTSP_STATE_TEARDOWN;
    }
    return rc;
}

int rtsp_send_getparm(uint32_t handle) {
    TRsSession* s = UsedSession(handle);
    if (s == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    TSessionGuard guard(s->lock);
    if (!InUse(*s)) {
        return RTSP_ERR_HANDLE;
    }
    if (s->state < RTSP_STATE_PLAY) {
        return StateError(*s, "rtsp_send_getparm");
    }
    if (rs_fill_req(s, s->req.get(), RTSP_METHOD_GET_PARAMETER, s->url) != RTSP_OK) {
        return RTSP_ERR_SEND;
    }
    s->req->headFlags |= (1u << RTSP_HEAD_CONTENT_LENGTH) | (1u << RTSP_HEAD_CONTENT_TYPE);
    return SendRequest(*s);
}
