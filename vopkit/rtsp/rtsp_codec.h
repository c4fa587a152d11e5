#pragma once
// The RTSP message codec: request records assembled into request texts, reply texts parsed into
// response records, and the length of a complete reply in a stream of input.
#include <cstddef>
#include <cstdint>

#include "rtsp/rtsp_types.h"

// Header indices: the bit numbers of a request's header flags.
#define RTSP_HEAD_ACCEPT 0
#define RTSP_HEAD_AUTHORIZATION 1
#define RTSP_HEAD_BANDWIDTH 2
#define RTSP_HEAD_CONTENT_LENGTH 3
#define RTSP_HEAD_CONTENT_TYPE 4
#define RTSP_HEAD_CONTENT_BASE 5
#define RTSP_HEAD_CSEQ 6
#define RTSP_HEAD_RANGE 9
#define RTSP_HEAD_RTP_INFO 10
#define RTSP_HEAD_SCALE 11
#define RTSP_HEAD_SESSION 12
#define RTSP_HEAD_TRANSPORT 13
#define RTSP_HEAD_WWW_AUTH 14

struct TRsSession;

// A request being built: filled by rs_fill_req, completed by the request function's own headers.
struct TRsReq {
    uint32_t dwMethType = 0;
    char method[16] = {};
    char url[256] = {};
    char version[8] = {};
    uint32_t cseq = 0;
    uint32_t headFlags = 0;  // bit = header index
    char session[RTSP_TEXT_LEN] = {};
    uint16_t channel = 0;  // SETUP: the interleaved channel pair (channel, channel+1)
    // The answer to a stored challenge (RTSP_HEAD_WWW_AUTH set): scheme 1 Basic, else Digest.
    uint8_t byAuthType = 0;
    char achuser[RTSP_TEXT_LEN] = {};
    char achpass[RTSP_TEXT_LEN] = {};
    char realm[RTSP_TEXT_LEN] = {};
    char nonce[RTSP_TEXT_LEN] = {};
};

// The parsed Transport header of a reply.
struct TRsTransportHead {
    char mode[10] = {};
    char destination[16] = {};
    char source[16] = {};
    uint16_t port[2] = {};  // client ports, or the interleaved channel pair
    uint16_t serverPort[2] = {};
    char ssrc[10] = {};
};

// One medium of a reply's SDP.
struct TRsSdpMedia {
    uint32_t mediaType = RTSP_MEDIA_NONE;
    int32_t port = 0;
    char protocol[12] = {};
    int32_t payloadType = 0;
    int32_t rtpmapPayloadType = 0;
    char encodingName[12] = {};
    int32_t clockRate = 0;
    char control[RTSP_TEXT_LEN] = {};
};

// A parsed reply.
struct TRsRsp {
    char version[5] = {};
    int32_t statCode = 0;
    char reason[36] = {};
    uint32_t headFlags = 0;  // bit = header index of each header found
    uint32_t cseq = 0;
    uint32_t contentLength = 0;
    uint32_t bandwidth = 0;
    char contentType[16] = {};
    char contentBase[256] = {};
    int32_t rangeStart[2] = {};  // npt seconds and fraction digits
    int32_t rangeEnd[2] = {};
    int32_t scale[3] = {};  // sign (-1 or 1), integer part, fraction in 1/10000
    char session[RTSP_TEXT_LEN] = {};
    TRsTransportHead transport;
    char rtpUrl[256] = {};
    uint32_t rtpSeq = 0;
    uint32_t rtpTime = 0;
    char authRealm[RTSP_TEXT_LEN] = {};  // as long as the session keeps them: a cut nonce fails
    char authNonce[RTSP_TEXT_LEN] = {};
    uint8_t byAuthType = 0;  // 1 Basic, 2 Digest
    uint32_t sdpPresent = 0;
    uint32_t mediaCount = 0;  // every m= line counts; at most RTSP_MEDIA_MAX are recorded
    TRsSdpMedia media[RTSP_MEDIA_MAX];
};

// Fills a fresh request for method m and URL u from the session: method name, URL ("rtsp://"
// put in front when u has no scheme), version, the next CSeq, the Session header and, once the
// session has stored a challenge and has a scheme, the credentials that answer it.
// RTSP_ERR_HANDLE for a null session or record.
int rs_fill_req(TRsSession* session, TRsReq* req, uint32_t method, const char* url);

// Assembles the request text into area (capacity cap, NUL-terminated); its length, or -1 when it
// does not fit.
int rs_req_build(const TRsReq& req, char* area, size_t cap);

// Parses one complete reply of len bytes. 0, or -1 when the status line or a header line cannot
// be parsed (the record then holds what was parsed before).
int rs_rsp_parse(const char* text, size_t len, TRsRsp* rsp);

// The length of the reply at the start of data: its head up to the empty line plus its
// Content-Length. 1 with *total set once that length is known, 0 while it is not.
// When sdpExpected is set and a 200 reply has no Content-Length, its body is all of data behind
// the head, complete once it holds a "v=" line and ends with a line end.
int rs_msg_length(const char* data, size_t len, bool sdpExpected, size_t* total);
