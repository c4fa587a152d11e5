#pragma once
// Records of the RTSP stack: session states, methods, the events its callback receives with their
// payload records, the media-socket record and the relay target given to PLAY.
#include <cstddef>
#include <cstdint>

#include "compat/unique_fd.h"

// Session states.
#define RTSP_STATE_FREE 0
#define RTSP_STATE_DESCRIBE 1  // opened, or DESCRIBE sent
#define RTSP_STATE_SETUP 2
#define RTSP_STATE_PLAY 3
#define RTSP_STATE_STREAM 4
#define RTSP_STATE_TEARDOWN 6

// Methods (the value of a request record's dwMethType).
#define RTSP_METHOD_DESCRIBE 0
#define RTSP_METHOD_SETUP 1
#define RTSP_METHOD_PLAY 2
#define RTSP_METHOD_PAUSE 3
#define RTSP_METHOD_TEARDOWN 4
#define RTSP_METHOD_SET_PARAMETER 5
#define RTSP_METHOD_GET_PARAMETER 6
#define RTSP_METHOD_OPTIONS 7

// Events delivered to the callback.
#define RTSP_EVENT_DESCRIBE_RSP 1
#define RTSP_EVENT_SETUP_RSP 2
#define RTSP_EVENT_PLAY_RSP 3
#define RTSP_EVENT_TEARDOWN_RSP 5
#define RTSP_EVENT_STATUS_ERR 8
#define RTSP_EVENT_RTP_ERR 9
#define RTSP_EVENT_LINK_BREAK 11
#define RTSP_EVENT_DESCRIBE_AUTH 13

#define RTSP_MEDIA_MAX 4
#define RTSP_TEXT_LEN 128  // session id, URL, credentials, challenge fields

// Media types of a DESCRIBE result and of a media socket.
#define RTSP_MEDIA_NONE 0
#define RTSP_MEDIA_VIDEO 1
#define RTSP_MEDIA_AUDIO 2
#define RTSP_MEDIA_METADATA 3

// The event record the callback receives by value.
struct TRsEvent {
    uint32_t handle;  // the session's index
    uint8_t event;    // RTSP_EVENT_*
    uint8_t reserved;
    uint8_t extra;  // the challenge's scheme with RTSP_EVENT_DESCRIBE_AUTH
};

// The event function: event record, payload, payload length, and a last argument that is 0.
// It runs on the stack thread, which holds the session's lock meanwhile; it may send requests
// on any session and close sessions.
typedef void (*RsEventCallback)(TRsEvent event, void* payload, uint32_t length, uint32_t reserved);

#pragma pack(push, 1)
// One medium of a DESCRIBE result.
struct TRsDescribeMedia {
    uint32_t mediaType;  // RTSP_MEDIA_*
    uint32_t payloadType;
    uint32_t clockRate;
    char encodingName[12];
    uint8_t reserved[36];
    char controlUrl[128];
};

// Payload of RTSP_EVENT_DESCRIBE_RSP.
struct TRsDescribeInfo {
    char text[32];  // empty
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t mediaCount;  // at most RTSP_MEDIA_MAX
    TRsDescribeMedia media[RTSP_MEDIA_MAX];
};

// Payload of RTSP_EVENT_SETUP_RSP, from the reply's Transport header.
struct TRsTransportInfo {
    uint16_t clientRtpPort;  // for an interleaved transport: the channel pair
    uint16_t clientRtcpPort;
    uint16_t serverRtpPort;
    uint16_t serverRtcpPort;
    uint32_t multicast;    // 0 for "unicast", else 1
    uint32_t destination;  // network byte order
    uint32_t source;       // network byte order
    uint32_t ssrc;
};

// Payload of RTSP_EVENT_PLAY_RSP: the first entry of the reply's RTP-Info; the second stays empty.
struct TRsRtpInfo {
    char url[256];
    uint32_t seq;
    uint32_t rtptime;
    char url2[256];
    uint32_t seq2;
    uint32_t rtptime2;
};
#pragma pack(pop)

static_assert(sizeof(TRsDescribeMedia) == 188, "TRsDescribeMedia is 188 bytes");
static_assert(offsetof(TRsDescribeMedia, encodingName) == 12 &&
                  offsetof(TRsDescribeMedia, controlUrl) == 60,
              "TRsDescribeMedia fields");
static_assert(sizeof(TRsDescribeInfo) == 796, "TRsDescribeInfo is 796 bytes");
static_assert(offsetof(TRsDescribeInfo, mediaCount) == 40 && offsetof(TRsDescribeInfo, media) == 44,
              "TRsDescribeInfo fields");
static_assert(sizeof(TRsTransportInfo) == 24, "TRsTransportInfo is 24 bytes");
static_assert(offsetof(TRsTransportInfo, multicast) == 8 && offsetof(TRsTransportInfo, ssrc) == 20,
              "TRsTransportInfo fields");
static_assert(sizeof(TRsRtpInfo) == 528, "TRsRtpInfo is 528 bytes");
static_assert(offsetof(TRsRtpInfo, seq) == 256 && offsetof(TRsRtpInfo, url2) == 264,
              "TRsRtpInfo fields");

// Where PLAY relays each medium: entry i serves media socket i.
struct TRsRelayTarget {
    uint16_t rtpPort[RTSP_MEDIA_MAX];   // host byte order
    uint16_t rtcpPort[RTSP_MEDIA_MAX];  // not used by the relay
    uint32_t address[RTSP_MEDIA_MAX];   // network byte order
};

// One medium's UDP relay socket of a session.
struct TRsMediaSock {
    uint16_t targetPort = 0;     // host byte order
    compat::UniqueFd sock;       // none when closed
    uint32_t targetAddress = 0;  // network byte order
    uint32_t dwOldTimeStamp = 0;
    uint32_t relayClock = 0;
    uint32_t mediaType = RTSP_MEDIA_NONE;
    uint32_t payloadType = 0;
    uint8_t target[16] = {};  // the IPv4 socket address built from address and port
    uint16_t rtpChannel = 0;
    uint16_t rtcpChannel = 0;
};
