#pragma once
// Region settings of a camera's video source over HTTP/XML: the privacy masks, the region of
// interest the encoder favours and the encoder cut. Coordinates and sizes are in the camera's
// picture coordinates (vgawidth by vgaheight). Every export takes the handle by pointer and the
// caller's error variable last, returns 1 on success and 0 on failure with *error = 6 (not logged
// in), 7 (no free buffer), 8 (request not built: a null record, or a count beyond its array),
// 9 (exchange failed, or a reply that cannot be read) or the camera's status; 0 with *error
// untouched when the library is not started or the handle is unknown; 4 when the interface
// object cannot be made. Records are packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykvideo.h"

#define VYK_REGION_TEXT_BYTES 17
#define VYK_SHIELD_AREAS 4
#define VYK_SHIELD_POINTS 8
#define VYK_ROI_POINTS 4

#pragma pack(push, 1)
// One privacy mask (84 bytes): a polygon of pointcount points.
typedef struct {
    char name[VYK_REGION_TEXT_BYTES];   // read only
    char color[VYK_REGION_TEXT_BYTES];  // read only
    char type[VYK_REGION_TEXT_BYTES];
    uint8_t pointcount;
    uint16_t x[VYK_SHIELD_POINTS];
    uint16_t y[VYK_SHIELD_POINTS];
} TVideoShieldArea;

// The privacy masks of a video source (363 bytes). The first nine bytes, the switch and the
// picture sizes, begin every region record.
typedef struct {
    uint8_t enabled;
    uint16_t vgawidth;
    uint16_t vgaheight;
    uint16_t widthmin;   // smallest region width
    uint16_t heightmin;  // smallest region height
    char allcolor[VYK_REGION_TEXT_BYTES];
    uint8_t areacount;
    TVideoShieldArea area[VYK_SHIELD_AREAS];
} TVideoShieldInfo;

// The region of interest (60 bytes): one polygon and the coding level it gets.
typedef struct {
    uint8_t enabled;
    uint16_t vgawidth;
    uint16_t vgaheight;
    uint16_t widthmin;
    uint16_t heightmin;
    char codelevel[VYK_REGION_TEXT_BYTES];
    char type[VYK_REGION_TEXT_BYTES];
    uint8_t pointcount;
    uint16_t x[VYK_ROI_POINTS];
    uint16_t y[VYK_ROI_POINTS];
} TVideoRoiInfo;

// The encoder cut (17 bytes): one rectangle.
typedef struct {
    uint8_t enabled;
    uint16_t vgawidth;
    uint16_t vgaheight;
    uint16_t widthmin;
    uint16_t heightmin;
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
} TVideoEncCutInfo;

// What the sets send: the video source, then the settings as the get reads them.
typedef struct {
    uint8_t videosource;
    TVideoShieldInfo info;
} TVideoShieldParam;  // 364 bytes

typedef struct {
    uint8_t videosource;
    TVideoRoiInfo info;
} TVideoRoiParam;  // 61 bytes

typedef struct {
    uint8_t videosource;
    TVideoEncCutInfo info;
} TVideoEncCutParam;  // 18 bytes
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_REGION_ASSERT static_assert
#else
#define VYK_REGION_ASSERT _Static_assert
#endif
VYK_REGION_ASSERT(sizeof(TVideoShieldArea) == 84, "TVideoShieldArea is 84 bytes");
VYK_REGION_ASSERT(offsetof(TVideoShieldArea, type) == 34, "TVideoShieldArea.type at 34");
VYK_REGION_ASSERT(offsetof(TVideoShieldArea, pointcount) == 51,
                  "TVideoShieldArea.pointcount at 51");
VYK_REGION_ASSERT(offsetof(TVideoShieldArea, x) == 52, "TVideoShieldArea.x at 52");
VYK_REGION_ASSERT(offsetof(TVideoShieldArea, y) == 68, "TVideoShieldArea.y at 68");
VYK_REGION_ASSERT(sizeof(TVideoShieldInfo) == 363, "TVideoShieldInfo is 363 bytes");
VYK_REGION_ASSERT(offsetof(TVideoShieldInfo, vgawidth) == 1, "TVideoShieldInfo.vgawidth at 1");
VYK_REGION_ASSERT(offsetof(TVideoShieldInfo, heightmin) == 7, "TVideoShieldInfo.heightmin at 7");
VYK_REGION_ASSERT(offsetof(TVideoShieldInfo, allcolor) == 9, "TVideoShieldInfo.allcolor at 9");
VYK_REGION_ASSERT(offsetof(TVideoShieldInfo, areacount) == 26, "TVideoShieldInfo.areacount at 26");
VYK_REGION_ASSERT(offsetof(TVideoShieldInfo, area) == 27, "TVideoShieldInfo.area at 27");
VYK_REGION_ASSERT(sizeof(TVideoRoiInfo) == 60, "TVideoRoiInfo is 60 bytes");
VYK_REGION_ASSERT(offsetof(TVideoRoiInfo, codelevel) == 9, "TVideoRoiInfo.codelevel at 9");
VYK_REGION_ASSERT(offsetof(TVideoRoiInfo, type) == 26, "TVideoRoiInfo.type at 26");
VYK_REGION_ASSERT(offsetof(TVideoRoiInfo, pointcount) == 43, "TVideoRoiInfo.pointcount at 43");
VYK_REGION_ASSERT(offsetof(TVideoRoiInfo, x) == 44, "TVideoRoiInfo.x at 44");
VYK_REGION_ASSERT(offsetof(TVideoRoiInfo, y) == 52, "TVideoRoiInfo.y at 52");
VYK_REGION_ASSERT(sizeof(TVideoEncCutInfo) == 17, "TVideoEncCutInfo is 17 bytes");
VYK_REGION_ASSERT(offsetof(TVideoEncCutInfo, x) == 9, "TVideoEncCutInfo.x at 9");
VYK_REGION_ASSERT(offsetof(TVideoEncCutInfo, height) == 15, "TVideoEncCutInfo.height at 15");
VYK_REGION_ASSERT(sizeof(TVideoShieldParam) == 364, "TVideoShieldParam is 364 bytes");
VYK_REGION_ASSERT(offsetof(TVideoShieldParam, info) == 1, "TVideoShieldParam.info at 1");
VYK_REGION_ASSERT(sizeof(TVideoRoiParam) == 61, "TVideoRoiParam is 61 bytes");
VYK_REGION_ASSERT(offsetof(TVideoRoiParam, info) == 1, "TVideoRoiParam.info at 1");
VYK_REGION_ASSERT(sizeof(TVideoEncCutParam) == 18, "TVideoEncCutParam is 18 bytes");
VYK_REGION_ASSERT(offsetof(TVideoEncCutParam, info) == 1, "TVideoEncCutParam.info at 1");
#undef VYK_REGION_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the privacy masks of video source videoSource (its low 8 bits) into *info: the record is
// cleared first, then the switch, the picture sizes, allcolor and the masks in document order;
// the mask count and each mask's point count are stored clamped to the record's arrays (4 masks,
// 8 points). capText, a buffer of VYK_CAPTEXT_BYTES bytes, receives in place of what it held the
// start tag of allcolor rebuilt with its attributes (at most 511 characters), *capTextLen its
// length and *infoLen 363. A reply without shieldinfo succeeds with *info cleared and the other
// outputs untouched. A null info fails with 8 before anything is sent; other null outputs are
// skipped.
VYK_API int VYK_GetVideoShield(int* handle, int videoSource, TVideoShieldInfo* info,
                               int32_t* infoLen, char* capText, int32_t* capTextLen,
                               int32_t* error);

// Sends the switch, allcolor, the picture sizes and the first areacount masks (their type and
// points; name and color are the camera's) to video source param->videosource. An areacount
// beyond 4 or a point count beyond 8 in a mask sent fails with 8. reserved is not read.
VYK_API int VYK_SetVideoShield(int* handle, const TVideoShieldParam* param, int reserved,
                               int32_t* error);

// Reads the region of interest: the record cleared, the switch, sizes and coding level, then the
// area count (the second attribute of the area list): 0 gives type "0" without points, otherwise
// the one area's type, point count (clamped to 4) and points. *infoLen receives 60.
VYK_API int VYK_GetVideoRoi(int* handle, int videoSource, TVideoRoiInfo* info, int32_t* infoLen,
                            int32_t* error);

// Sends the region of interest; its area (type and pointcount points) only when enabled is
// exactly 1; then a point count beyond 4 fails with 8. reserved is not read.
VYK_API int VYK_SetVideoRoi(int* handle, const TVideoRoiParam* param, int reserved, int32_t* error);

// Reads the encoder cut: the record cleared, then the switch, sizes and rectangle. *infoLen
// receives 17.
VYK_API int VYK_GetVideoEncCut(int* handle, int videoSource, TVideoEncCutInfo* info,
                               int32_t* infoLen, int32_t* error);

// Sends the encoder cut. reserved is not read.
VYK_API int VYK_SetVideoEncCut(int* handle, const TVideoEncCutParam* param, int reserved,
                               int32_t* error);

#ifdef __cplusplus
}
#endif
