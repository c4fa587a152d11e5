#pragma once
// The dynamic-range and backlight modes of a camera channel: wide dynamic range, highlight
// compensation, fog through, gamma, smart infrared and backlight compensation with an optional
// region. All six share one record. The first five write their own mode word and the record's
// level, and read only the level; backlight compensation writes the record's mode text and level
// and, when sel holds "custom", the region (sel, the picture and minimum sizes, and the rectangle
// of the points (x[0], y[0]) and (x[1], y[1])). Its get reads the region only when the mode
// holds "regionblc": sel, the rectangle's type and size, and the first and last point; then it
// also returns the start tag of the region's "sel" with its attributes in capText
// (VYK_IMAGE_CAPABILITY_BYTES bytes) and its length in *capLen, and leaves both alone otherwise.
//
// Gets take the channel (its low 8 bits); *len (or reserved) is neither read nor written. Sets
// take the channel-prefixed record: the channel byte, then the record; reserved is not read.
// Results and error codes as the other image exports (vykimage.h).
#include "vopkit/vykapi.h"
#include "vopkit/vykimage.h"

// Points of the region arrays; only the first two are used.
#define VYK_DYNAMIC_POINTS 16

#pragma pack(push, 1)
// The mode of one of the six features (125 bytes).
typedef struct {
    char mode[VYK_IMAGE_TEXT_BYTES];  // backlight only; the others send their own word
    uint8_t level;
    char sel[VYK_IMAGE_TEXT_BYTES];  // backlight region selection
    uint16_t widthmin;               // backlight region, written only
    uint16_t heightmin;
    uint16_t vgawidth;
    uint16_t vgaheight;
    char type[VYK_IMAGE_TEXT_BYTES];  // read only: the region's shape
    uint8_t size;                     // read only: the region's point count
    uint16_t x[VYK_DYNAMIC_POINTS];
    uint16_t y[VYK_DYNAMIC_POINTS];
} TImageDynamicModeInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_DYNAMIC_ASSERT static_assert
#else
#define VYK_DYNAMIC_ASSERT _Static_assert
#endif
VYK_DYNAMIC_ASSERT(sizeof(TImageDynamicModeInfo) == 125, "TImageDynamicModeInfo is 125 bytes");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, level) == 17, "TImageDynamicModeInfo.level");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, sel) == 18, "TImageDynamicModeInfo.sel");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, widthmin) == 35,
                   "TImageDynamicModeInfo.widthmin");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, vgaheight) == 41,
                   "TImageDynamicModeInfo.vgaheight");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, type) == 43, "TImageDynamicModeInfo.type");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, size) == 60, "TImageDynamicModeInfo.size");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, x) == 61, "TImageDynamicModeInfo.x");
VYK_DYNAMIC_ASSERT(offsetof(TImageDynamicModeInfo, y) == 93, "TImageDynamicModeInfo.y");
#undef VYK_DYNAMIC_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

VYK_API int VYK_GetWDR(int* handle, int channel, TImageDynamicModeInfo* out, int* len, int* error);
VYK_API int VYK_GetHLC(int* handle, int channel, TImageDynamicModeInfo* out, int reserved,
                       int* error);
VYK_API int VYK_GetFogThrough(int* handle, int channel, TImageDynamicModeInfo* out, int* len,
                              int* error);
VYK_API int VYK_GetGamma(int* handle, int channel, TImageDynamicModeInfo* out, int* len,
                         int* error);
VYK_API int VYK_GetSmartIR(int* handle, int channel, TImageDynamicModeInfo* out, int* len,
                           int* error);
VYK_API int VYK_GetBLC(int* handle, int channel, TImageDynamicModeInfo* out, int* len,
                       char* capText, int* capLen, int* error);

// record: the channel byte followed by a TImageDynamicModeInfo (126 bytes).
VYK_API int VYK_SetWDR(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetHLC(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetFogThrough(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetGamma(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetSmartIR(int* handle, const void* record, int reserved, int* error);
VYK_API int VYK_SetBLC(int* handle, const void* record, int reserved, int* error);

#ifdef __cplusplus
}
#endif
