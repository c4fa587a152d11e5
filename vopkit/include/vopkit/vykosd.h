#pragma once
// The on-screen display of a camera's video source over HTTP/XML: its common settings (time
// format, font, colours, margins), the OSD capabilities, the list of OSD items, and the upload of
// an OSD picture. The library keeps no upload state: the caller announces the picture, sends it
// piece by piece (each piece's text must fit one request buffer of 40960 bytes together with
// the request's head and document) and asks the camera for the upload's state. Every export
// takes the handle by pointer and the caller's error variable last, returns 1 on success and 0
// on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not built: a null
// record, a count beyond its array, a piece that does not fit), 9 (exchange failed, or a reply
// that cannot be read) or the camera's status; 0 with *error untouched when the library is not
// started or the handle is unknown; 4 when the interface object cannot be made. Records are
// packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykgroups.h"
#include "vopkit/vykvideo.h"

#define VYK_OSD_ITEMS 16
#define VYK_OSD_CAPS_BYTES 65

#pragma pack(push, 1)
// The common OSD settings as VYK_GetOsd reads them (96 bytes).
typedef struct {
    uint8_t isuploadosdpic;
    uint16_t resolutionwidth;
    uint16_t resolutionheight;
    char format[33];  // time format
    uint8_t singlerow;
    char name[17];  // font
    char color[17];
    char bkcolor[17];
    uint8_t transparent;
    uint8_t edge;
    uint8_t top;  // margins
    uint8_t bottom;
    uint8_t left;
    uint8_t right;
} TOsdInfo;

// What VYK_SetOsd sends (92 bytes): the video source and the settings from format to right.
typedef struct {
    uint8_t videosource;
    char format[33];
    uint8_t singlerow;
    char name[17];
    char color[17];
    char bkcolor[17];
    uint8_t transparent;
    uint8_t edge;
    uint8_t top;
    uint8_t bottom;
    uint8_t left;
    uint8_t right;
} TOsdParam;

// The OSD capabilities (181 bytes): the allowed values of four settings, and the names of the
// capabilities the camera has, each followed by a blank.
typedef struct {
    char format[33];
    char name[33];
    char color[33];
    char bkcolor[17];
    char caps[VYK_OSD_CAPS_BYTES];
} TOsdCapInfo;

// The OSD items in document order (1488 bytes); items the camera did not send are zero.
typedef struct {
    TOsdItem item[VYK_OSD_ITEMS];
} TOsdListInfo;

// What VYK_SetOsdList sends (1490 bytes): the first count items.
typedef struct {
    uint8_t videosource;
    uint8_t count;
    TOsdItem item[VYK_OSD_ITEMS];
} TOsdListParam;

// The state of a picture upload (18 bytes).
typedef struct {
    char state[17];
    uint8_t progress;
} TOsdUploadStateInfo;

// The announcement of a picture upload (24 bytes).
typedef struct {
    uint8_t videosource;
    char picid[17];
    uint8_t isalarmin;
    uint8_t sn;
    uint16_t filelength;
    uint16_t sendlenmax;  // the longest piece
} TOsdPrepareUploadInfo;

// One piece of a picture upload: its position, its length and its text (the camera's encoding of
// the piece's bytes, such as hexadecimal digits), sent as it is but for markup characters,
// which are escaped.
typedef struct {
    uint8_t videosource;
    uint16_t startpos;
    uint16_t datalen;
    const char* data;  // zero-terminated
} TOsdUploadInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_OSD_ASSERT static_assert
#else
#define VYK_OSD_ASSERT _Static_assert
#endif
VYK_OSD_ASSERT(sizeof(TOsdInfo) == 96, "TOsdInfo is 96 bytes");
VYK_OSD_ASSERT(offsetof(TOsdInfo, resolutionheight) == 3, "TOsdInfo.resolutionheight at 3");
VYK_OSD_ASSERT(offsetof(TOsdInfo, format) == 5, "TOsdInfo.format at 5");
VYK_OSD_ASSERT(offsetof(TOsdInfo, singlerow) == 38, "TOsdInfo.singlerow at 38");
VYK_OSD_ASSERT(offsetof(TOsdInfo, name) == 39, "TOsdInfo.name at 39");
VYK_OSD_ASSERT(offsetof(TOsdInfo, bkcolor) == 73, "TOsdInfo.bkcolor at 73");
VYK_OSD_ASSERT(offsetof(TOsdInfo, transparent) == 90, "TOsdInfo.transparent at 90");
VYK_OSD_ASSERT(offsetof(TOsdInfo, top) == 92, "TOsdInfo.top at 92");
VYK_OSD_ASSERT(offsetof(TOsdInfo, right) == 95, "TOsdInfo.right at 95");
VYK_OSD_ASSERT(sizeof(TOsdParam) == 92, "TOsdParam is 92 bytes");
VYK_OSD_ASSERT(offsetof(TOsdParam, format) == 1, "TOsdParam.format at 1");
VYK_OSD_ASSERT(offsetof(TOsdParam, name) == 35, "TOsdParam.name at 35");
VYK_OSD_ASSERT(offsetof(TOsdParam, top) == 88, "TOsdParam.top at 88");
VYK_OSD_ASSERT(sizeof(TOsdCapInfo) == 181, "TOsdCapInfo is 181 bytes");
VYK_OSD_ASSERT(offsetof(TOsdCapInfo, bkcolor) == 99, "TOsdCapInfo.bkcolor at 99");
VYK_OSD_ASSERT(offsetof(TOsdCapInfo, caps) == 116, "TOsdCapInfo.caps at 116");
VYK_OSD_ASSERT(sizeof(TOsdListInfo) == 1488, "TOsdListInfo is 1488 bytes");
VYK_OSD_ASSERT(sizeof(TOsdListParam) == 1490, "TOsdListParam is 1490 bytes");
VYK_OSD_ASSERT(offsetof(TOsdListParam, item) == 2, "TOsdListParam.item at 2");
VYK_OSD_ASSERT(sizeof(TOsdUploadStateInfo) == 18, "TOsdUploadStateInfo is 18 bytes");
VYK_OSD_ASSERT(offsetof(TOsdUploadStateInfo, progress) == 17, "TOsdUploadStateInfo.progress at 17");
VYK_OSD_ASSERT(sizeof(TOsdPrepareUploadInfo) == 24, "TOsdPrepareUploadInfo is 24 bytes");
VYK_OSD_ASSERT(offsetof(TOsdPrepareUploadInfo, isalarmin) == 18,
               "TOsdPrepareUploadInfo.isalarmin at 18");
VYK_OSD_ASSERT(offsetof(TOsdPrepareUploadInfo, filelength) == 20,
               "TOsdPrepareUploadInfo.filelength at 20");
VYK_OSD_ASSERT(offsetof(TOsdPrepareUploadInfo, sendlenmax) == 22,
               "TOsdPrepareUploadInfo.sendlenmax at 22");
// The text pointer is as wide as a pointer of the caller's platform.
VYK_OSD_ASSERT(sizeof(TOsdUploadInfo) == 5 + sizeof(void*),
               "TOsdUploadInfo is 5 bytes and a pointer");
VYK_OSD_ASSERT(offsetof(TOsdUploadInfo, datalen) == 3, "TOsdUploadInfo.datalen at 3");
VYK_OSD_ASSERT(offsetof(TOsdUploadInfo, data) == 5, "TOsdUploadInfo.data at 5");
#undef VYK_OSD_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// The three gets of the OSD data send one request for video source videoSource (its low 8 bits)
// and read different parts of the reply; each clears its record first, and a reply without
// osdinfo succeeds with the record cleared and the other outputs untouched. A null record fails
// with 8 before anything is sent; other null outputs are skipped.

// The first attribute values of the time format and the font's name, colour and background
// colour, and the names (first attributes) of the capabilities whose text is "true" in any case,
// each followed by a blank, as far as they fit caps. *infoLen receives 181.
VYK_API int VYK_GetOsdCap(int* handle, int videoSource, TOsdCapInfo* info, int32_t* infoLen,
                          int32_t* error);

// The common settings. capText, a buffer of VYK_CAPTEXT_BYTES bytes, receives in place of what it
// held the start tag of the font's name rebuilt with its attributes (at most 511 characters),
// *capTextLen its length; *infoLen receives 96.
VYK_API int VYK_GetOsd(int* handle, int videoSource, TOsdInfo* info, int32_t* infoLen,
                       char* capText, int32_t* capTextLen, int32_t* error);

// Sends the common settings to video source param->videosource. reserved is not read.
VYK_API int VYK_SetOsd(int* handle, const TOsdParam* param, int reserved, int32_t* error);

// The OSD items in document order, at most 16 (further ones are dropped); dynindex is not read.
// *infoLen receives 1488; a reply without an item list leaves the record cleared and *infoLen
// untouched.
VYK_API int VYK_GetOsdList(int* handle, int videoSource, TOsdListInfo* info, int32_t* infoLen,
                           int32_t* error);

// Sends the first param->count items; a count beyond 16 fails with 8. reserved is not read.
VYK_API int VYK_SetOsdList(int* handle, const TOsdListParam* param, int reserved, int32_t* error);

// The state of the picture upload. capText (VYK_CAPTEXT_BYTES bytes) receives in place of what it
// held the start tag of state rebuilt with its attributes, *capTextLen its length; *infoLen 18.
// A reply without uploadstateinfo succeeds with *info cleared and the other outputs untouched.
VYK_API int VYK_GetOsdStateQuery(int* handle, int videoSource, TOsdUploadStateInfo* info,
                                 int32_t* infoLen, char* capText, int32_t* capTextLen,
                                 int32_t* error);

// Announces a picture upload. reserved is not read.
VYK_API int VYK_SetOsdPrepare(int* handle, const TOsdPrepareUploadInfo* param, int reserved,
                              int32_t* error);

// Sends one piece: its position, its length and its text. A null text, or a piece whose
// request does not fit its buffer, fails with 8 before anything is sent. reserved is not read.
VYK_API int VYK_SetOsdUploadFile(int* handle, const TOsdUploadInfo* param, int reserved,
                                 int32_t* error);

#ifdef __cplusplus
}
#endif
