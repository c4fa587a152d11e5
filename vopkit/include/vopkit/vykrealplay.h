#pragma once
// Live video of a camera and where its RTSP streams are.
//
// VYK_StartRealPlay brings a stream to the caller's local UDP ports, either as an RTSP relay run
// by the library (mode 1: DESCRIBE, SETUP, PLAY, keep-alives, each RTP packet sent on to the
// port of its medium) or by asking the camera over HTTP to send RTP itself (mode 0);
// VYK_StopRealPlay ends either. VYK_SetRtspMetaPort and VYK_RemoveRtspMetaPort run a relay of a
// metadata stream. VYK_GetRtspUrl and VYK_GetVideoInfo ask the camera for the RTSP address of a
// stream.
//
// Every export takes the handle by pointer and returns 4 when the interface object cannot be
// made, and 0 with *error untouched when the library is not started or the handle is unknown.
// The HTTP requests fail with *error = 6 (not logged in), 7 (no free buffer), 8 (request not
// built), 9 (exchange failed, or a reply that cannot be read) or the camera's status. Relays
// run until their stop export or the library's release. Records are packed, texts
// zero-terminated within their width. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_REALPLAY_TEXT_BYTES 17
#define VYK_REALPLAY_NAME_BYTES 32
#define VYK_RTSP_URL_BYTES 260

#pragma pack(push, 1)
// What a live play starts with (382 bytes). Ports are host byte order; localip is the receiving
// computer's IPv4 address in network byte order.
typedef struct {
    uint8_t videosouce;  // video source number
    char streamtype[VYK_REALPLAY_TEXT_BYTES];
    char trastype[VYK_REALPLAY_TEXT_BYTES];  // transport type
    uint8_t videostreamchn;                  // stream channel
    char user[VYK_REALPLAY_NAME_BYTES];      // RTSP user (relays)
    char password[VYK_REALPLAY_NAME_BYTES];  // RTSP password (relays)
    uint32_t localip;
    uint16_t rtspport;  // the camera's RTSP port; 0 means 554
    uint16_t rtpvideoport;
    uint16_t rtcpvideoport;
    uint16_t rtpaudioport;
    uint16_t rtcpaudioport;
    uint16_t rtpthirdport;  // a third medium of a relay; 0 for none
    uint16_t rtcpthirdport;
    char url[VYK_RTSP_URL_BYTES];  // the stream's RTSP URL (relays; at most 127 characters)
    uint32_t reserved;
} TRealPlayParam;

// What the camera answers to a live play of mode 0 (4 bytes); 0 where it said nothing.
typedef struct {
    uint16_t rtcpvideoport;
    uint16_t rtcpaudioport;
} TRealPlayResult;

// One encoder stream of a video source (3 bytes).
typedef struct {
    uint8_t videosource;
    uint16_t streamid;
} TRtspStreamSel;

// The RTSP address of a stream (263 bytes).
typedef struct {
    char url[VYK_RTSP_URL_BYTES];  // as the camera wrote it, markup included
    uint16_t port;
    uint8_t audio;  // VYK_GetVideoInfo: 1 when the camera has a second audio channel
} TRtspInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_REALPLAY_ASSERT static_assert
#else
#define VYK_REALPLAY_ASSERT _Static_assert
#endif
VYK_REALPLAY_ASSERT(sizeof(TRealPlayParam) == 382, "TRealPlayParam is 382 bytes");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, streamtype) == 1, "TRealPlayParam.streamtype at 1");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, trastype) == 18, "TRealPlayParam.trastype at 18");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, videostreamchn) == 35,
                    "TRealPlayParam.videostreamchn at 35");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, user) == 36, "TRealPlayParam.user at 36");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, password) == 68, "TRealPlayParam.password at 68");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, localip) == 100, "TRealPlayParam.localip at 100");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, rtspport) == 104, "TRealPlayParam.rtspport at 104");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, rtpvideoport) == 106,
                    "TRealPlayParam.rtpvideoport at 106");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, rtcpvideoport) == 108,
                    "TRealPlayParam.rtcpvideoport at 108");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, rtpaudioport) == 110,
                    "TRealPlayParam.rtpaudioport at 110");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, rtcpaudioport) == 112,
                    "TRealPlayParam.rtcpaudioport at 112");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, rtpthirdport) == 114,
                    "TRealPlayParam.rtpthirdport at 114");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, rtcpthirdport) == 116,
                    "TRealPlayParam.rtcpthirdport at 116");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, url) == 118, "TRealPlayParam.url at 118");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayParam, reserved) == 378, "TRealPlayParam.reserved at 378");
VYK_REALPLAY_ASSERT(sizeof(TRealPlayResult) == 4, "TRealPlayResult is 4 bytes");
VYK_REALPLAY_ASSERT(offsetof(TRealPlayResult, rtcpaudioport) == 2,
                    "TRealPlayResult.rtcpaudioport at 2");
VYK_REALPLAY_ASSERT(sizeof(TRtspStreamSel) == 3, "TRtspStreamSel is 3 bytes");
VYK_REALPLAY_ASSERT(offsetof(TRtspStreamSel, streamid) == 1, "TRtspStreamSel.streamid at 1");
VYK_REALPLAY_ASSERT(sizeof(TRtspInfo) == 263, "TRtspInfo is 263 bytes");
VYK_REALPLAY_ASSERT(offsetof(TRtspInfo, port) == 260, "TRtspInfo.port at 260");
VYK_REALPLAY_ASSERT(offsetof(TRtspInfo, audio) == 262, "TRtspInfo.audio at 262");
#undef VYK_REALPLAY_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Mode 1: starts a relay of param->url from the handle's camera (port param->rtspport, user and
// password of param) to param->localip: video to the video ports, audio to the audio ports, a
// third medium to the third ports when they are set. Returns the relay's handle 0..127 once
// DESCRIBE went out; the handshake goes on in the background. A relay that cannot be started
// (no free session, no connection, a URL over 127 characters, with blanks or line breaks) writes
// 0 to *error and returns 0: as a relay's handle may be 0 too, a caller presets *error to
// another value and tells a failure by the 0 written.
// Mode 0: reads the camera's audio inputs and asks it to send the stream to the param's ports
// itself; returns the camera's play id (0 when its reply names none) and fills *result (when
// the reply was read, *resultLen = 4). Other modes return 0. The fourth argument is not read.
VYK_API int VYK_StartRealPlay(int* handle, int mode, const TRealPlayParam* param, int reserved,
                              TRealPlayResult* result, int32_t* resultLen, int32_t* error);

// Mode 1 tears down the relay of handle id (an unknown id is ignored); mode 0 asks the camera to
// stop the play of id (0 fails with 8 before anything is sent). Other modes do nothing. 1 on
// success.
VYK_API int VYK_StopRealPlay(int* handle, int mode, uint32_t id, int32_t* error);

// Starts a relay of the metadata stream param->url, as VYK_StartRealPlay mode 1 does; the low
// 8 bits of flag non-zero relay the video (and, for a URL naming audio, the audio) medium too.
// Returns the relay's handle, or -1 with *error = 0 when it cannot be started. The second and
// the fifth to seventh arguments are not read.
VYK_API int VYK_SetRtspMetaPort(int* handle, int reserved1, int flag, const TRealPlayParam* param,
                                int reserved2, int reserved3, int reserved4, int32_t* error);

// Tears down the metadata relay of handle id (an unknown id is ignored). Returns 1. The first
// argument is not read.
VYK_API int VYK_RemoveRtspMetaPort(int reserved, uint32_t id);

// Asks the camera for the RTSP address of stream sel->streamid of video source
// sel->videosource (form 0; with the camera's audio channels when its CGI version is 7.1.3.1 or
// newer) or for its metadata address (form non-zero). On a status of 1 returns 1 with *info
// cleared and filled from the reply: the port, and the text between "<url>" and "</url>" as it
// stands (at most 259 characters); *infoLen = 263 when the reply held a non-empty address. A
// null sel fails with 8 after the audio inputs were read. The second and fourth arguments are
// not read.
VYK_API int VYK_GetRtspUrl(int* handle, int reserved1, const TRtspStreamSel* sel, int reserved2,
                           TRtspInfo* info, int32_t* infoLen, int32_t* error, int form);

// As VYK_GetRtspUrl form 0, in mode 1 only; info->audio becomes 1 when the camera (of CGI version
// 7.1.3.1 or newer) has a second audio channel. Another mode fails with 8 before anything is
// sent. The fourth argument is not read.
VYK_API int VYK_GetVideoInfo(int* handle, int mode, const TRtspStreamSel* sel, int reserved,
                             TRtspInfo* info, int32_t* infoLen, int32_t* error);

#ifdef __cplusplus
}
#endif
