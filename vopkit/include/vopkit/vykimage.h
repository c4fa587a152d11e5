#pragma once
// The image settings of one video channel of a camera: colour, focus, white balance, iris,
// shutter, gain, infrared, laser, corridor mode, image mode, 2D and 3D noise reduction, local
// echo and power-line frequency, each read by a VYK_Get export and written by a VYK_Set export,
// and VYK_Img_Def, which restores one section of the settings to its defaults.
//
// A get takes the channel (its low 8 bits) and fills the feature record; len is not read. Some
// gets also return the capability text: the start tags, attributes included, of the elements that
// describe which values the fields accept, joined without separator into capText (at most
// VYK_IMAGE_CAPABILITY_BYTES bytes with the terminator), and its length into *capLen. A set takes
// the channel-prefixed record: one byte, the channel, then the feature record (so every field lies
// one byte further on); reserved is not read.
//
// Every export takes the handle by pointer and the caller's error variable last, returns 1 on
// success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not
// built: a null record or destination, a section name that cannot go into a path, or a request
// that does not fit its buffer; nothing is sent), 9 (exchange failed, or a reply that cannot be
// read) or the camera's status; 0 with *error untouched when the library is not started or the
// handle is unknown; 4 when the interface object cannot be made. A get clears its record before
// reading; a field whose element the reply lacks stays cleared, a text is cut to 16 characters
// and a number keeps its low 8 bits; a reply without the feature element leaves the record
// cleared and the capability text as it was, and still succeeds. Records are packed, texts
// zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

// Bytes of the caller's capability buffer, its terminator included.
#define VYK_IMAGE_CAPABILITY_BYTES 1536
// Bytes of a text field of the image records, its terminator included.
#define VYK_IMAGE_TEXT_BYTES 17
// Bytes of VYK_Img_Def's section field; the section name is read up to its terminator.
#define VYK_IMAGE_SECTION_BYTES 485

#pragma pack(push, 1)
// Brightness, contrast, saturation and hue (4 bytes).
typedef struct {
    uint8_t brightnesslevel;
    uint8_t contrastlevel;
    uint8_t saturationlevel;
    uint8_t huelevel;
} TImageColorInfo;

// Focus (51 bytes).
typedef struct {
    char focusstyle[VYK_IMAGE_TEXT_BYTES];
    char focusmin[VYK_IMAGE_TEXT_BYTES];
    char focusmax[VYK_IMAGE_TEXT_BYTES];
} TImageFocusInfo;

// White balance (19 bytes).
typedef struct {
    char whiteblancestyle[VYK_IMAGE_TEXT_BYTES];
    uint8_t whiteblancered;
    uint8_t whiteblanceblue;
} TImageWhiteBlanceInfo;

// Iris (19 bytes).
typedef struct {
    char irismode[VYK_IMAGE_TEXT_BYTES];
    uint8_t irissize;
    uint8_t irislevel;
} TImageIrisInfo;

// Shutter (51 bytes). shutterlevel is read from the element "shutterlevel" and written as
// "level".
typedef struct {
    char shutermode[VYK_IMAGE_TEXT_BYTES];
    char shutermin[VYK_IMAGE_TEXT_BYTES];
    char shutterlevel[VYK_IMAGE_TEXT_BYTES];
} TImageShutterInfo;

// Gain (19 bytes).
typedef struct {
    char gainmode[VYK_IMAGE_TEXT_BYTES];
    uint8_t gainmax;
    uint8_t gainlevel;
} TImageGainInfo;

// Infrared (18 bytes).
typedef struct {
    char contrlmode[VYK_IMAGE_TEXT_BYTES];
    uint8_t level;
} TImageInfraredInfo;

// Laser (35 bytes).
typedef struct {
    char controlmode[VYK_IMAGE_TEXT_BYTES];
    uint8_t level;
    char spotmode[VYK_IMAGE_TEXT_BYTES];
} TImageLaserInfo;

// Corridor mode (17 bytes).
typedef struct {
    char corridormode[VYK_IMAGE_TEXT_BYTES];
} TImageCorridorModeInfo;

// Image mode (17 bytes).
typedef struct {
    char mode[VYK_IMAGE_TEXT_BYTES];
} TImageModeInfo;

// 2D and 3D noise reduction (18 bytes each).
typedef struct {
    char mode[VYK_IMAGE_TEXT_BYTES];
    uint8_t level;
} TImageDenoise2DInfo;
typedef struct {
    char mode[VYK_IMAGE_TEXT_BYTES];
    uint8_t level;
} TImageDenoise3DInfo;

// Local echo (17 bytes): the camera's own text, sent and read unchanged.
typedef struct {
    char enable[VYK_IMAGE_TEXT_BYTES];
} TImageLocalEchoInfo;

// Power-line frequency (17 bytes).
typedef struct {
    char mode[VYK_IMAGE_TEXT_BYTES];
} TImagePowerLineFrequencyInfo;

// What VYK_Img_Def restores (486 bytes): the channel and the name of the section, read up to its
// terminator, so that a caller may pass a record that ends there. The name goes into the request
// path: it must not hold blanks, control characters, "/" or "?", and the path
// "//zuvapi//image//<channel>//def//<section>" must stay below 512 bytes.
typedef struct {
    uint8_t channel;
    char section[VYK_IMAGE_SECTION_BYTES];
} TImageDefInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_IMAGE_ASSERT static_assert
#else
#define VYK_IMAGE_ASSERT _Static_assert
#endif
VYK_IMAGE_ASSERT(sizeof(TImageColorInfo) == 4, "TImageColorInfo is 4 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageColorInfo, huelevel) == 3, "TImageColorInfo.huelevel at 3");
VYK_IMAGE_ASSERT(sizeof(TImageFocusInfo) == 51, "TImageFocusInfo is 51 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageFocusInfo, focusmax) == 34, "TImageFocusInfo.focusmax at 34");
VYK_IMAGE_ASSERT(sizeof(TImageWhiteBlanceInfo) == 19, "TImageWhiteBlanceInfo is 19 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageWhiteBlanceInfo, whiteblanceblue) == 18,
                 "TImageWhiteBlanceInfo.whiteblanceblue at 18");
VYK_IMAGE_ASSERT(sizeof(TImageIrisInfo) == 19, "TImageIrisInfo is 19 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageIrisInfo, irislevel) == 18, "TImageIrisInfo.irislevel at 18");
VYK_IMAGE_ASSERT(sizeof(TImageShutterInfo) == 51, "TImageShutterInfo is 51 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageShutterInfo, shutterlevel) == 34,
                 "TImageShutterInfo.shutterlevel at 34");
VYK_IMAGE_ASSERT(sizeof(TImageGainInfo) == 19, "TImageGainInfo is 19 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageGainInfo, gainlevel) == 18, "TImageGainInfo.gainlevel at 18");
VYK_IMAGE_ASSERT(sizeof(TImageInfraredInfo) == 18, "TImageInfraredInfo is 18 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageInfraredInfo, level) == 17, "TImageInfraredInfo.level at 17");
VYK_IMAGE_ASSERT(sizeof(TImageLaserInfo) == 35, "TImageLaserInfo is 35 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageLaserInfo, spotmode) == 18, "TImageLaserInfo.spotmode at 18");
VYK_IMAGE_ASSERT(sizeof(TImageCorridorModeInfo) == 17, "TImageCorridorModeInfo is 17 bytes");
VYK_IMAGE_ASSERT(sizeof(TImageModeInfo) == 17, "TImageModeInfo is 17 bytes");
VYK_IMAGE_ASSERT(sizeof(TImageDenoise2DInfo) == 18, "TImageDenoise2DInfo is 18 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageDenoise2DInfo, level) == 17, "TImageDenoise2DInfo.level at 17");
VYK_IMAGE_ASSERT(sizeof(TImageDenoise3DInfo) == 18, "TImageDenoise3DInfo is 18 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageDenoise3DInfo, level) == 17, "TImageDenoise3DInfo.level at 17");
VYK_IMAGE_ASSERT(sizeof(TImageLocalEchoInfo) == 17, "TImageLocalEchoInfo is 17 bytes");
VYK_IMAGE_ASSERT(sizeof(TImagePowerLineFrequencyInfo) == 17,
                 "TImagePowerLineFrequencyInfo is 17 bytes");
VYK_IMAGE_ASSERT(sizeof(TImageDefInfo) == 486, "TImageDefInfo is 486 bytes");
VYK_IMAGE_ASSERT(offsetof(TImageDefInfo, section) == 1, "TImageDefInfo.section at 1");
#undef VYK_IMAGE_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads without a capability text.
VYK_API int VYK_GetColor(int* handle, int channel, TImageColorInfo* out, int len, int* error);
VYK_API int VYK_GetIris(int* handle, int channel, TImageIrisInfo* out, int len, int* error);
VYK_API int VYK_GetGain(int* handle, int channel, TImageGainInfo* out, int len, int* error);

// Reads with a capability text (the start tags of the elements named beside each).
// focusstyle, focusmin, focusmax
VYK_API int VYK_GetFocus(int* handle, int channel, TImageFocusInfo* out, int len, char* capText,
                         int* capLen, int* error);
// whiteblancestyle
VYK_API int VYK_GetWhiteBlance(int* handle, int channel, TImageWhiteBlanceInfo* out, int len,
                               char* capText, int* capLen, int* error);
// shutermode, shutermin, shutterlevel
VYK_API int VYK_GetShutter(int* handle, int channel, TImageShutterInfo* out, int len, char* capText,
                           int* capLen, int* error);
// contrlmode
VYK_API int VYK_GetInfrared(int* handle, int channel, TImageInfraredInfo* out, int len,
                            char* capText, int* capLen, int* error);
// spotmode
VYK_API int VYK_GetLaser(int* handle, int channel, TImageLaserInfo* out, int len, char* capText,
                         int* capLen, int* error);
// corridormode
VYK_API int VYK_GetCorridorMode(int* handle, int channel, TImageCorridorModeInfo* out, int len,
                                char* capText, int* capLen, int* error);
// mode (the next four)
VYK_API int VYK_GetImageMode(int* handle, int channel, TImageModeInfo* out, int len, char* capText,
                             int* capLen, int* error);
VYK_API int VYK_Get2DDenoise(int* handle, int channel, TImageDenoise2DInfo* out, int len,
                             char* capText, int* capLen, int* error);
VYK_API int VYK_Get3DDenoise(int* handle, int channel, TImageDenoise3DInfo* out, int len,
                             char* capText, int* capLen, int* error);
// enable
VYK_API int VYK_GetLocalEcho(int* handle, int channel, TImageLocalEchoInfo* out, int len,
                             char* capText, int* capLen, int* error);
// mode
VYK_API int VYK_GetPowerLineFrequency(int* handle, int channel, TImagePowerLineFrequencyInfo* out,
                                      int len, char* capText, int* capLen, int* error);

// Writes: record is the channel byte followed by the feature record.
VYK_API int VYK_SetColor(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetFocus(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetWhiteBlance(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetIris(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetShutter(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetGain(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetInfrared(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetLaser(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetCorridorMode(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetImageMode(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_Set2DDenoise(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_Set3DDenoise(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetLocalEcho(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetPowerLineFrequency(int* handle, const void* record, int reserved, int* error);

// Restores the named section of the channel's image settings to the camera's defaults; record
// is a TImageDefInfo. The reply is judged by its status only.
VYK_API int VYK_Img_Def(int* handle, const void* record, int reserved, int* error);

#ifdef __cplusplus
}
#endif
