#pragma once
// Image features without a channel argument: the fill-light plug-in, colorize and the hot-point
// switch (channel 1), the assist tele-zoom and malfunction settings (channel 1) and the MTCF mode
// of video channel 1. Gets and sets take the same record; len and reserved are not read.
// Results and error codes as the image exports (vykimage.h); a get clears its record before
// reading and still succeeds when the reply lacks the feature element. Texts read from the
// camera are cut to their fields.
#include "vopkit/vykapi.h"

// Bytes of VYK_GetColorSize's attribute text, its terminator included.
#define VYK_COLORIZE_ATTR_BYTES 512

#pragma pack(push, 1)
// The fill light (11 bytes). With the mode "auto" or "close" only the mode is sent.
typedef struct {
    char mode[7];
    uint16_t brightness;
    uint16_t threshold;
} TFillLightInfo;

// Colorize (64 bytes): the camera's text.
typedef struct {
    char colorize[64];
} TColorizeInfo;

// The hot-point switch (64 bytes): the camera's text, no truth value.
typedef struct {
    char enable[64];
} THotPointInfo;

// The assist tele-zoom settings (34 bytes).
typedef struct {
    uint8_t mode;   // 0 = "close", other values "open"
    uint8_t level;  // 0 = "high", 1 = "middle", 2 = "low", others "custom" (read back as 3)
    uint32_t telezoominratio;
    uint32_t telecurlevel;
    uint32_t telemultval;
    uint32_t wideratio;
    uint32_t midwidth;
    uint32_t midheight;
    uint32_t adjhigh;
    // Sent in hundredths, rounded; a value whose hundredths are no 32-bit unsigned number
    // (negative, too large, not a number) is refused with 8.
    float widescale;
} TAssTeleZoomInfo;

// The assist malfunction settings (9 bytes).
typedef struct {
    uint8_t mode;  // 0 = "close", other values "open"
    uint32_t param1;
    uint32_t param2;
} TAssMalfInfo;

// The MTCF mode of video channel 1 (1 byte): 0 = "stream2", 1 = "ldc"; another value sends an
// empty setting.
typedef struct {
    uint8_t mode;
} TMtcfInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_AUX_ASSERT static_assert
#else
#define VYK_AUX_ASSERT _Static_assert
#endif
VYK_AUX_ASSERT(sizeof(TFillLightInfo) == 11, "TFillLightInfo is 11 bytes");
VYK_AUX_ASSERT(offsetof(TFillLightInfo, brightness) == 7, "TFillLightInfo.brightness at 7");
VYK_AUX_ASSERT(offsetof(TFillLightInfo, threshold) == 9, "TFillLightInfo.threshold at 9");
VYK_AUX_ASSERT(sizeof(TColorizeInfo) == 64, "TColorizeInfo is 64 bytes");
VYK_AUX_ASSERT(sizeof(THotPointInfo) == 64, "THotPointInfo is 64 bytes");
VYK_AUX_ASSERT(sizeof(TAssTeleZoomInfo) == 34, "TAssTeleZoomInfo is 34 bytes");
VYK_AUX_ASSERT(offsetof(TAssTeleZoomInfo, telezoominratio) == 2,
               "TAssTeleZoomInfo.telezoominratio at 2");
VYK_AUX_ASSERT(offsetof(TAssTeleZoomInfo, adjhigh) == 26, "TAssTeleZoomInfo.adjhigh at 26");
VYK_AUX_ASSERT(offsetof(TAssTeleZoomInfo, widescale) == 30, "TAssTeleZoomInfo.widescale at 30");
VYK_AUX_ASSERT(sizeof(float) == 4, "float is 32 bits");
VYK_AUX_ASSERT(sizeof(TAssMalfInfo) == 9, "TAssMalfInfo is 9 bytes");
VYK_AUX_ASSERT(offsetof(TAssMalfInfo, param2) == 5, "TAssMalfInfo.param2 at 5");
VYK_AUX_ASSERT(sizeof(TMtcfInfo) == 1, "TMtcfInfo is 1 byte");
#undef VYK_AUX_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

VYK_API int VYK_GetFillLight(int* handle, TFillLightInfo* out, int len, int* error);
VYK_API int VYK_SetFillLight(int* handle, const TFillLightInfo* in, int reserved, int* error);
// attrText (VYK_COLORIZE_ATTR_BYTES bytes) receives the value of the first attribute of the
// camera's "colorize", empty when it has none; no length is returned.
VYK_API int VYK_GetColorSize(int* handle, TColorizeInfo* out, int len, char* attrText, int reserved,
                             int* error);
VYK_API int VYK_SetColorSize(int* handle, const TColorizeInfo* in, int reserved, int* error);
VYK_API int VYK_GethotPointState(int* handle, THotPointInfo* out, int len, int* error);
VYK_API int VYK_SethotPointState(int* handle, const THotPointInfo* in, int reserved, int* error);
VYK_API int VYK_GetAssTeleZoomInfo(int* handle, TAssTeleZoomInfo* out, int len, int* error);
VYK_API int VYK_AssTeleZoomInfo(int* handle, const TAssTeleZoomInfo* in, int reserved, int* error);
VYK_API int VYK_GetAssMalfInfo(int* handle, TAssMalfInfo* out, int len, int* error);
VYK_API int VYK_AssMalfInfo(int* handle, const TAssMalfInfo* in, int reserved, int* error);
VYK_API int VYK_GetMTCF(int* handle, TMtcfInfo* out, int len, int* error);
VYK_API int VYK_SetMTCF(int* handle, const TMtcfInfo* in, int reserved, int* error);

#ifdef __cplusplus
}
#endif
