#pragma once
// Playback of a camera's recordings over HTTP/XML: the camera streams a time span of a recording
// to the caller's RTP ports, and the caller pauses, resumes, moves, speeds up or stops that
// playback by its play id and reads its state. The library only sends these requests; receiving
// the stream is the caller's task. Every export takes the handle by pointer and the caller's
// error variable last and returns 0 on failure with *error = 6 (not logged in), 7 (no free
// buffer), 8 (request not built, a null record included), 9 (exchange failed, or a reply that
// cannot be read) or the camera's status; 0 with *error untouched when the library is not
// started or the handle is unknown; 4 when the interface object cannot be made. Records are
// packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_RECPLAY_TIME_BYTES 32
#define VYK_RECPLAY_STATE_BYTES 10

// The speeds of VYK_SetRecordPlayRate.
#define VYK_RECPLAY_RATE1 0
#define VYK_RECPLAY_RATE2 1
#define VYK_RECPLAY_RATE4 2
#define VYK_RECPLAY_RATE8 3
#define VYK_RECPLAY_RATE16 4
#define VYK_RECPLAY_RATE1_2 5
#define VYK_RECPLAY_RATE1_4 6
#define VYK_RECPLAY_RATE1_8 7

#pragma pack(push, 1)
// What VYK_StartRecordPlay asks for (116 bytes).
typedef struct {
    uint32_t id;     // the recording's id, as the record search gives it
    uint32_t desip;  // the receiver's IPv4 address in network byte order
    uint16_t rtpvideoport;
    uint16_t rtcpvideoport;
    uint16_t rtpaudioport;
    uint16_t rtcpaudioport;
    uint8_t reserved[4];  // not read
    char starttime[VYK_RECPLAY_TIME_BYTES];
    char endtime[VYK_RECPLAY_TIME_BYTES];
    char playtime[VYK_RECPLAY_TIME_BYTES];  // where the playback begins
} TRecPlayParam;

// What the camera answers a playback's start with (10 bytes).
typedef struct {
    uint32_t playid;
    uint16_t rtcpvideoport;
    uint16_t rtcpaudioport;
    uint8_t reserved[2];  // cleared
} TRecPlayInfo;

// A playback's state (46 bytes).
typedef struct {
    char state[VYK_RECPLAY_STATE_BYTES];
    char time[VYK_RECPLAY_TIME_BYTES];
    uint32_t timestamp;
} TRecPlayStateInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_PLAYBACK_ASSERT static_assert
#else
#define VYK_PLAYBACK_ASSERT _Static_assert
#endif
VYK_PLAYBACK_ASSERT(sizeof(TRecPlayParam) == 116, "TRecPlayParam is 116 bytes");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayParam, desip) == 4, "TRecPlayParam.desip at 4");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayParam, rtpvideoport) == 8, "TRecPlayParam.rtpvideoport at 8");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayParam, rtcpaudioport) == 14,
                    "TRecPlayParam.rtcpaudioport at 14");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayParam, starttime) == 20, "TRecPlayParam.starttime at 20");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayParam, endtime) == 52, "TRecPlayParam.endtime at 52");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayParam, playtime) == 84, "TRecPlayParam.playtime at 84");
VYK_PLAYBACK_ASSERT(sizeof(TRecPlayInfo) == 10, "TRecPlayInfo is 10 bytes");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayInfo, rtcpvideoport) == 4, "TRecPlayInfo.rtcpvideoport at 4");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayInfo, rtcpaudioport) == 6, "TRecPlayInfo.rtcpaudioport at 6");
VYK_PLAYBACK_ASSERT(sizeof(TRecPlayStateInfo) == 46, "TRecPlayStateInfo is 46 bytes");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayStateInfo, time) == 10, "TRecPlayStateInfo.time at 10");
VYK_PLAYBACK_ASSERT(offsetof(TRecPlayStateInfo, timestamp) == 42,
                    "TRecPlayStateInfo.timestamp at 42");
#undef VYK_PLAYBACK_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Asks the camera to play the span of recording param->id to the given address and ports, reads
// its answer into *info (cleared first), then starts the stream of that play id (also when
// isStartStream, whose low 8 bits say whether the camera starts it at once, is 0). Returns the
// play id: 0 with *error untouched when the camera named none, 0 with *error on failure (the
// playback a failed second request leaves prepared is not stopped). reserved1 and reserved2 are
// not read.
VYK_API int VYK_StartRecordPlay(int* handle, const TRecPlayParam* param, int reserved1,
                                TRecPlayInfo* info, int reserved2, int isStartStream,
                                int32_t* error);

// Stop, pause and resume playback playId; 1 on success.
VYK_API int VYK_StopRecordPlay(int* handle, uint32_t playId, int32_t* error);
VYK_API int VYK_PauseRecordPlay(int* handle, uint32_t playId, int32_t* error);
VYK_API int VYK_ResumeRecordPlay(int* handle, uint32_t playId, int32_t* error);

// Moves playback playId to time (a zero-terminated text sent as it is; null fails with 8 before
// anything is sent). reserved is not read.
VYK_API int VYK_MoveRecordPlay(int* handle, uint32_t playId, const char* time, int reserved,
                               int32_t* error);

// Sets the speed of playback playId (rate: VYK_RECPLAY_RATE*; another value sends no rate).
VYK_API int VYK_SetRecordPlayRate(int* handle, uint32_t playId, int rate, int32_t* error);

// Reads the state of playback playId into *info (cleared first; a reply without the state leaves
// it cleared and succeeds); *infoLen receives 46. Null infoLen is skipped.
VYK_API int VYK_Getrecplaystate(int* handle, uint32_t playId, TRecPlayStateInfo* info,
                                int32_t* infoLen, int32_t* error);

// Posts the login document to the camera's download-speed address; nothing of the caller is sent.
VYK_API int VYK_Setrecdownloadspeed(int* handle, int32_t* error);

#ifdef __cplusplus
}
#endif
