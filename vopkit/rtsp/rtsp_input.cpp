// Input of a session's connection: the stack thread reads what has arrived into the session's
// receive area without waiting, cuts complete units from its front (a reply: head and
// Content-Length bytes; an interleaved frame: "$", channel, 16-bit length) and keeps an
// incomplete one for the next read, so a silent or slow camera never holds up the thread.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "rtsp/rtsp_dispatch.h"
#include "rtsp/rtsp_session.h"
#include "rtsp/rtsp_trace.h"

namespace {

// Reads per session and pass: a busy camera cannot starve the other sessions.
constexpr int kReadsPerPass = 8;
constexpr char kReplyStart[] = "RTSP/";
constexpr size_t kReplyStartLen = sizeof(kReplyStart) - 1;
constexpr size_t kFrameHead = 4;

// Whether data (avail bytes) starts a reply, or may when more arrives.
bool MayStartReply(const char* data, size_t avail) {
    const size_t n = avail < kReplyStartLen ? avail : kReplyStartLen;
    return std::memcmp(data, kReplyStart, n) == 0;
}

enum class ECut { Done, Wait, Gone, Overflow };

// Handles the complete units at the front of the receive area and keeps the rest.
ECut CutUnits(TRsSession& s) {
    const uint32_t generation = s.generation;
    char* area = s.recvArea.get();
    size_t pos = 0;
    ECut result = ECut::Done;
    while (pos < s.recvCount) {
        const char* p = area + pos;
        const size_t avail = s.recvCount - pos;
        // A frame starts with "$" and a channel of one of the media.
        if (p[0] == '$' && (avail < 2 || static_cast<uint8_t>(p[1]) <= RTSP_CHANNEL_MAX)) {
            if (avail < kFrameHead) {
                break;
            }
            auto* u = reinterpret_cast<uint8_t*>(area + pos);
            const size_t len = kFrameHead + ((static_cast<size_t>(u[2]) << 8) | u[3]);
            if (avail < len) {
                break;
            }
            if (s.state == RTSP_STATE_PLAY) {
                s.state = RTSP_STATE_STREAM;
            }
            s.rtpErrReported = false;
            RsMediaFrame(s, u, len);
            pos += len;
            continue;
        }
        if (MayStartReply(p, avail)) {
            size_t total = 0;
            // The callback may have sent the next request: the expectation is the current one.
            const bool sdpExpected =
                s.state == RTSP_STATE_DESCRIBE && s.req->dwMethType == RTSP_METHOD_DESCRIBE;
            if (avail < kReplyStartLen || rs_msg_length(p, avail, sdpExpected, &total) == 0) {
                break;
            }
            if (total > RTSP_RECV_AREA) {
                result = ECut::Overflow;
                break;
            }
            if (avail < total) {
                break;
            }
            s.rtpErrReported = false;
            RsDispatchReply(s, p, total);
            if (s.generation != generation) {
                return ECut::Gone;  // the callback closed the session
            }
            pos += total;
            continue;
        }
        // Bytes that start neither a reply nor a frame are skipped up to the next candidate;
        // in a stream they are reported once per run.
        if (s.state >= RTSP_STATE_PLAY && s.state != RTSP_STATE_TEARDOWN && !s.rtpErrReported) {
            s.rtpErrReported = true;
            RsTrace(RTSP_TRACE_STACK, 3, "[rtsp_deal_rtp] this is not a INVAILD RTP  frame1\n");
            RsRaise(s, RTSP_EVENT_RTP_ERR, 0, nullptr, 0);
            if (s.generation != generation) {
                return ECut::Gone;
            }
        }
        size_t skip = 1;
        while (skip < avail && p[skip] != '$' && p[skip] != kReplyStart[0]) {
            ++skip;
        }
        pos += skip;
    }
    if (pos > 0) {
        std::memmove(area, area + pos, s.recvCount - pos);
        s.recvCount -= static_cast<uint32_t>(pos);
    }
    if (result == ECut::Done && s.recvCount == RTSP_RECV_AREA) {
        result = ECut::Overflow;  // a full area without a complete unit
    }
    return result == ECut::Done && s.recvCount > 0 ? ECut::Wait : result;
}

}  // namespace

void RsHandleInput(TRsSession& s) {
    const uint32_t generation = s.generation;
    for (int reads = 0; reads < kReadsPerPass; ++reads) {
        if (!s.msgSock || s.generation != generation) {
            return;
        }
        const size_t space = RTSP_RECV_AREA - s.recvCount;
        const ssize_t n = recv(s.msgSock.Get(), s.recvArea.get() + s.recvCount, space, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (n <= 0) {
            RsTrace(RTSP_TRACE_STACK, 3, "session %u: connection closed (%d)\n", s.handle,
                    n == 0 ? 0 : errno);
            RsLinkBreak(s);
            return;
        }
        s.recvCount += static_cast<uint32_t>(n);
        s.bytesRead += static_cast<uint64_t>(n);
        const ECut cut = CutUnits(s);
        if (cut == ECut::Gone) {
            return;
        }
        if (cut == ECut::Overflow) {
            // A reply larger than the receive area cannot be read whole: the connection is
            // given up rather than the reply cut short.
            RsTrace(RTSP_TRACE_STACK, 4, "session %u: reply larger than %d bytes\n", s.handle,
                    RTSP_RECV_AREA);
            RsLinkBreak(s);
            return;
        }
    }
}
