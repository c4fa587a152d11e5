#pragma once
// A camera's voice call and its snapshots over HTTP/XML: the call's state, its start with the
// transport the caller chooses and its stop; the address of a fresh snapshot picture and a
// snapshot saved into a local file. Every export takes the handle by pointer and the caller's
// error variable last, returns 1 on success and 0 on failure with *error = 6 (not logged in),
// 7 (no free buffer), 8 (request not built, a null record included), 9 (exchange failed, or a
// reply that cannot be read) or the camera's status; 0 with *error untouched when the library is
// not started or the handle is unknown; 4 when the interface object cannot be made. Records are
// packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_CALL_TEXT_BYTES 17
#define VYK_SNAP_URL_BYTES 260

// The transports of a voice call (the transport argument of VYK_StartVoiceCall).
#define VYK_CALL_RTP_UDP 0
#define VYK_CALL_RTP_TCP 1
#define VYK_CALL_RTSP_TCP 2
#define VYK_CALL_RTSP_UDP 3

#pragma pack(push, 1)
// Whether a voice call is on (1 byte).
typedef struct {
    uint8_t enable;
} TCallStateInfo;

// The ports the camera prepared for a voice call (25 bytes).
typedef struct {
    uint32_t id;  // the call's id
    uint16_t rtp;
    uint16_t rtcp;
    char streamtype[VYK_CALL_TEXT_BYTES];
} TCallPortInfo;

// The address of a snapshot picture (260 bytes).
typedef struct {
    char picurl[VYK_SNAP_URL_BYTES];
} TSnapInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_CALL_ASSERT static_assert
#else
#define VYK_CALL_ASSERT _Static_assert
#endif
VYK_CALL_ASSERT(sizeof(TCallStateInfo) == 1, "TCallStateInfo is 1 byte");
VYK_CALL_ASSERT(sizeof(TCallPortInfo) == 25, "TCallPortInfo is 25 bytes");
VYK_CALL_ASSERT(offsetof(TCallPortInfo, rtp) == 4, "TCallPortInfo.rtp at 4");
VYK_CALL_ASSERT(offsetof(TCallPortInfo, rtcp) == 6, "TCallPortInfo.rtcp at 6");
VYK_CALL_ASSERT(offsetof(TCallPortInfo, streamtype) == 8, "TCallPortInfo.streamtype at 8");
VYK_CALL_ASSERT(sizeof(TSnapInfo) == 260, "TSnapInfo is 260 bytes");
#undef VYK_CALL_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads whether a voice call is on into *state (cleared first; a reply without the state leaves
// it cleared and succeeds). reserved is not read.
VYK_API int VYK_VoiceCallState(int* handle, TCallStateInfo* state, int reserved, int32_t* error);

// Asks the camera to prepare a call, reads the ports it prepared into *port (*portLen receives
// 25) and starts the call with its id and the transport's name. A prepare reply without ports or
// with call id 0 fails with 8 after that one exchange; a transport outside 0 to 3, or a null
// port, fails with 8 before anything is sent. Null portLen is skipped.
VYK_API int VYK_StartVoiceCall(int* handle, int transport, TCallPortInfo* port, int32_t* portLen,
                               int32_t* error);

// Stops call callId. A callId of 0 fails with 8 before anything is sent.
VYK_API int VYK_StopVoiceCall(int* handle, uint32_t callId, int32_t* error);

// Asks for a fresh snapshot of channel (its low 8 bits) and copies the picture's address into
// *url (cleared first; empty when the reply holds none). A null url still makes the request.
VYK_API int VYK_GetPuSnapShotUrl(int* handle, int channel, TSnapInfo* url, int32_t* error);

// Takes a snapshot of channel (its low 8 bits) and saves the picture into the file filePath
// (at most 260 bytes; an existing file is replaced). The picture is fetched from the camera only
// when its address names no host or the camera's own address, and only a whole picture (its
// Content-Length bytes) is saved: otherwise the call fails and the file is left as it was
// (8: no usable address, 9: the picture could not be fetched or the file not written).
VYK_API int VYK_PuSnapShot(int* handle, int channel, const char* filePath, int32_t* error);

#ifdef __cplusplus
}
#endif
