#pragma once
// A camera's video encoders over HTTP/XML: the current values of one encoder and the encoder
// capabilities the camera announces. Every export takes the handle by pointer and the caller's
// error variable last, returns 1 on success and 0 on failure with *error = 6 (not logged in),
// 7 (no free buffer), 8 (request not built, a null record included), 9 (exchange failed, or a
// reply that cannot be read) or the camera's status; 0 with *error untouched when the library is
// not started or the handle is unknown; 4 when the interface object cannot be made. Records are
// packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_VIDEOENC_TEXT_BYTES 17
#define VYK_VIDEOENC_CAPS 15
#define VYK_VIDEOENC_FRAMERATES 32
// The bytes of the allowed-value text buffer an encoder get appends to (capText): the text
// already in it and what the call appends stay within them, the terminator included.
#define VYK_CAPTEXT_BYTES 4096

#pragma pack(push, 1)
// The current values of one video encoder (90 bytes).
typedef struct {
    char resolution[VYK_VIDEOENC_TEXT_BYTES];
    char dataratetype[VYK_VIDEOENC_TEXT_BYTES];
    uint16_t maxdatarate;
    char quality[VYK_VIDEOENC_TEXT_BYTES];
    uint8_t framerate;
    char videocodetype[VYK_VIDEOENC_TEXT_BYTES];
    char Encodercomplexity[VYK_VIDEOENC_TEXT_BYTES];
    uint16_t iframespeed;  // key-frame interval
} TVideoEncValue;

// One named frame-rate range (67 bytes).
typedef struct {
    char name[64];
    uint8_t min;
    uint8_t max;
    uint8_t def;
} TVideoEncFrameRateCap;

// One capability entry of the camera's list (2338 bytes).
typedef struct {
    uint8_t steamtype;  // stream type
    uint8_t streamid;
    char resolutioncap[128];        // the start tag of resolutioncap with its attributes
    char encodercomplexitycap[64];  // the start tag of encodercomplexitycap with its attributes
    TVideoEncFrameRateCap frameratecap[VYK_VIDEOENC_FRAMERATES];
} TVideoEncCap;

// What VYK_GetVideoEnc fills (35160 bytes).
typedef struct {
    TVideoEncCap cap[VYK_VIDEOENC_CAPS];
    TVideoEncValue value;
} TVideoEncInfo;

// What VYK_SetVideoEnc sends (93 bytes).
typedef struct {
    uint8_t videosource;
    uint8_t streamid;
    uint8_t streamtype;  // sent only when not 0
    TVideoEncValue value;
} TVideoEncParam;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_VIDEO_ASSERT static_assert
#else
#define VYK_VIDEO_ASSERT _Static_assert
#endif
VYK_VIDEO_ASSERT(sizeof(TVideoEncValue) == 90, "TVideoEncValue is 90 bytes");
VYK_VIDEO_ASSERT(offsetof(TVideoEncValue, maxdatarate) == 34, "TVideoEncValue.maxdatarate at 34");
VYK_VIDEO_ASSERT(offsetof(TVideoEncValue, quality) == 36, "TVideoEncValue.quality at 36");
VYK_VIDEO_ASSERT(offsetof(TVideoEncValue, framerate) == 53, "TVideoEncValue.framerate at 53");
VYK_VIDEO_ASSERT(offsetof(TVideoEncValue, videocodetype) == 54,
                 "TVideoEncValue.videocodetype at 54");
VYK_VIDEO_ASSERT(offsetof(TVideoEncValue, Encodercomplexity) == 71,
                 "TVideoEncValue.Encodercomplexity at 71");
VYK_VIDEO_ASSERT(offsetof(TVideoEncValue, iframespeed) == 88, "TVideoEncValue.iframespeed at 88");
VYK_VIDEO_ASSERT(sizeof(TVideoEncFrameRateCap) == 67, "TVideoEncFrameRateCap is 67 bytes");
VYK_VIDEO_ASSERT(offsetof(TVideoEncFrameRateCap, def) == 66, "TVideoEncFrameRateCap.def at 66");
VYK_VIDEO_ASSERT(sizeof(TVideoEncCap) == 2338, "TVideoEncCap is 2338 bytes");
VYK_VIDEO_ASSERT(offsetof(TVideoEncCap, resolutioncap) == 2, "TVideoEncCap.resolutioncap at 2");
VYK_VIDEO_ASSERT(offsetof(TVideoEncCap, encodercomplexitycap) == 130,
                 "TVideoEncCap.encodercomplexitycap at 130");
VYK_VIDEO_ASSERT(offsetof(TVideoEncCap, frameratecap) == 194, "TVideoEncCap.frameratecap at 194");
VYK_VIDEO_ASSERT(sizeof(TVideoEncInfo) == 35160, "TVideoEncInfo is 35160 bytes");
VYK_VIDEO_ASSERT(offsetof(TVideoEncInfo, value) == 35070, "TVideoEncInfo.value at 35070");
VYK_VIDEO_ASSERT(sizeof(TVideoEncParam) == 93, "TVideoEncParam is 93 bytes");
VYK_VIDEO_ASSERT(offsetof(TVideoEncParam, value) == 3, "TVideoEncParam.value at 3");
#undef VYK_VIDEO_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads encoder streamId of video source videoSource (the low 8 bits of each) into *info: the
// whole record is cleared first, then the current values and the capability list are read, in
// document order, at most 15 entries of at most 32 frame-rate ranges (further ones are dropped);
// every capability element has an entry of its own. A text is cut to its field less one byte.
// The start tags of quality, videocodetype, maxdatarate and iframespeed, rebuilt with their
// attributes, are appended to the text in capText, a buffer of VYK_CAPTEXT_BYTES bytes, as far
// as they fit; *capTextLen receives the length of the whole text and *infoLen 35160. A reply
// without videoencinfo succeeds with *info cleared and the other outputs untouched. A null info
// fails with 8 before anything is sent; null outputs other than info are skipped.
VYK_API int VYK_GetVideoEnc(int* handle, int videoSource, int streamId, TVideoEncInfo* info,
                            int32_t* infoLen, char* capText, int32_t* capTextLen, int32_t* error);

// Sends param->value to encoder param->streamid of video source param->videosource, with the
// stream type when param->streamtype is not 0. reserved is not read.
VYK_API int VYK_SetVideoEnc(int* handle, const TVideoEncParam* param, int reserved, int32_t* error);

#ifdef __cplusplus
}
#endif
