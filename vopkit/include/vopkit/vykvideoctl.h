#pragma once
// A camera's live-video controls over HTTP/XML: a key frame for a running live play, the switch
// and volume of the audio that goes with the video, and the multi-video mode of a video source.
// Every export takes the handle by pointer and the caller's error variable last, returns 1 on
// success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not
// built, a null record included), 9 (exchange failed, or a reply that cannot be read) or the
// camera's status; 0 with *error untouched when the library is not started or the handle is
// unknown; 4 when the interface object cannot be made. Records are packed, texts
// zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_MULTIVIDEO_TEXT_BYTES 17

#pragma pack(push, 1)
// The audio that goes with the video (2 bytes).
typedef struct {
    uint8_t enableaudio;  // 1: on
    uint8_t volume;
} TVolumeInfo;

// What VYK_GetMultiVideoMode fills (17 bytes).
typedef struct {
    char multivideo[VYK_MULTIVIDEO_TEXT_BYTES];
} TMultiVideoInfo;

// What VYK_SetMultiVideoMode sends (18 bytes).
typedef struct {
    uint8_t videosource;
    char multivideo[VYK_MULTIVIDEO_TEXT_BYTES];
} TMultiVideoParam;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_VIDEOCTL_ASSERT static_assert
#else
#define VYK_VIDEOCTL_ASSERT _Static_assert
#endif
VYK_VIDEOCTL_ASSERT(sizeof(TVolumeInfo) == 2, "TVolumeInfo is 2 bytes");
VYK_VIDEOCTL_ASSERT(offsetof(TVolumeInfo, volume) == 1, "TVolumeInfo.volume at 1");
VYK_VIDEOCTL_ASSERT(sizeof(TMultiVideoInfo) == 17, "TMultiVideoInfo is 17 bytes");
VYK_VIDEOCTL_ASSERT(sizeof(TMultiVideoParam) == 18, "TMultiVideoParam is 18 bytes");
VYK_VIDEOCTL_ASSERT(offsetof(TMultiVideoParam, multivideo) == 1,
                    "TMultiVideoParam.multivideo at 1");
#undef VYK_VIDEOCTL_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Asks the camera for a key frame on live play playId. A playId of 0 fails with 8 before
// anything is sent.
VYK_API int VYK_SendKeyFrame(int* handle, uint32_t playId, int32_t* error);

// Reads the audio switch and volume into *info (cleared first; a reply without them leaves it
// cleared and succeeds). reserved is not read.
VYK_API int VYK_GetVideoVolume_RTCP(int* handle, TVolumeInfo* info, int reserved, int32_t* error);

// Sends the audio switch ("true" when info->enableaudio is not 0) and the volume. reserved is not
// read.
VYK_API int VYK_SetVideoVolume_RTCP(int* handle, const TVolumeInfo* info, int reserved,
                                    int32_t* error);

// Reads the multi-video mode of video source videoSource (its low 8 bits) into *info (cleared
// first); *infoLen receives 17 when the reply holds the mode. Null outputs other than info are
// skipped.
VYK_API int VYK_GetMultiVideoMode(int* handle, int videoSource, TMultiVideoInfo* info,
                                  int32_t* infoLen, int32_t* error);

// Sends param->multivideo as the mode of video source param->videosource. reserved is not read.
VYK_API int VYK_SetMultiVideoMode(int* handle, const TMultiVideoParam* param, int reserved,
                                  int32_t* error);

#ifdef __cplusplus
}
#endif
