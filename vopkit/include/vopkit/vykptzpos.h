#pragma once
// Where the PTZ points and how far it zooms, and its special functions: the pan/tilt position,
// position with zoom, the zoom ratio, the view angles, the deviation check, the target of the
// PTZ's HTTP forwarding and the pattern scans.
//
// The sets except VYK_SetPtzWSInfo and VYK_PtzDeviationCheck send PTZ commands (vykptz.h): the
// record's event text as "ptzevent", followed by the values that event needs:
//   VYK_SetPtzCoorDinateEvt  "panposion_set": "x"; "tiltposion_set": "y"; "ptposion_set": "x"
//                            then "y"; each with the attribute "mutiple"; any other: nothing
//   VYK_SetPtzCoorDinateEX   "ptz_set": "x", "y" (with "mutiple"), "zoomratio"; other: nothing
//   VYK_SetTessalyPTZAngle   "tessaly_set_ptzangle": as "ptz_set"; any other: nothing
//   VYK_SetTessalyPTMove     "tessaly_set_ptmove": "x", "y" (with "mutiple"), "zoomratio",
//                            "panspeed", "tilspeed"; any other: nothing
//   VYK_SetPtzRatio          any event: "zoomratio"
//   VYK_SetPtzPatternEvt     "syncscan_rec", "syncscan_stoprec" (posted to
//                            "//zuvapi//video//ptz//patterns//stare"), "syncscan_delete",
//                            "syncscan_preview", "syncscan_stoppreview": "scanpath"; any other
//                            event, or a scan path beyond VYK_PTZ_PATTERNS, is refused (8) and
//                            nothing is sent
// Events are compared case-sensitively and as whole texts; a text field is read up to its
// terminator, never beyond the field.
//
// The gets clear the caller's record (the size given, for the records sized by the caller) and
// fill it from the reply; a reply without the expected element leaves it cleared, a missing
// attribute reads as 0. Attribute values are read by their position in the element, not by name.
// VYK_GetPtzPatternsInfo returns at most VYK_PTZ_PATTERNS flags and a count of at most that
// many, whatever the camera lists.
//
// Every export takes the handle by pointer and the caller's error variable last. It returns 1
// once the camera answers with success and 0 on failure with *error = 6 (not logged in), 7 (no
// free buffer), 8 (request not built: a null record, a null caps, capsLen or patternCount, a
// record size below the least stated, or the refusals above; nothing is sent), 9 (exchange
// failed) or the camera's status; 0 with *error untouched when the library is not started or the
// handle is unknown; 4 when the interface object cannot be made. Records are packed, texts
// zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

// Bytes of the event field of the position, zoom and pattern records, its terminator included.
#define VYK_PTZ_POS_EVENT_BYTES 32
// Bytes of the event field of TPtzCoordinateInfo.
#define VYK_PTZ_COORD_EVENT_BYTES 15
// Bytes of the URL field of TPtzTransHttpInfo.
#define VYK_PTZ_URL_BYTES 256
// Patterns a camera keeps: the flags of TPtzPatternsInfo, and the highest scan path.
#define VYK_PTZ_PATTERNS 4
// Bytes of the caps buffer of VYK_GetPtzCoorDinate: the start tags of "x" and "y" with their
// attributes (at most 511 characters each) and a terminator.
#define VYK_PTZ_COORD_CAPS_BYTES 1023

#pragma pack(push, 1)
// The pan/tilt position (24 bytes; a caller may pass a longer buffer). mutiple: the third
// attribute of "x" when read, the "mutiple" attribute of "x" and "y" when sent.
typedef struct {
    int32_t x;
    int32_t y;
    uint8_t mutiple;
    char ptzevent[VYK_PTZ_COORD_EVENT_BYTES];
} TPtzCoordinateInfo;

// A position with zoom (45 bytes), read by VYK_SetPtzCoorDinateEX and VYK_SetTessalyPTZAngle.
typedef struct {
    int32_t x;
    int32_t y;
    int32_t zoomratio;
    uint8_t mutiple;
    char ptzevent[VYK_PTZ_POS_EVENT_BYTES];
} TPtzCoordinateExParam;

// A position with zoom and speeds (53 bytes), read by VYK_SetTessalyPTMove; the reserved bytes
// are not read.
typedef struct {
    int32_t x;
    int32_t y;
    uint8_t mutiple;
    uint16_t panspeed;
    uint8_t reserved1[2];
    uint16_t tilspeed;
    uint8_t reserved2[2];
    int32_t zoomratio;
    char ptzevent[VYK_PTZ_POS_EVENT_BYTES];
} TTessalyPtMoveParam;

// The zoom ratio (44 bytes; a get needs at least 13). zoomAttr1 and zoomAttr2: the first and
// second attribute of "zoomratio", read only.
typedef struct {
    int32_t zoomratio;
    int32_t zoomAttr1;
    int32_t zoomAttr2;
    char ptzevent[VYK_PTZ_POS_EVENT_BYTES];
} TPtzZoomRatioInfo;

// The horizontal and vertical view angle (24 bytes) with the first and second attribute of each.
typedef struct {
    int32_t x;
    int32_t y;
    int32_t xAttr1;
    int32_t xAttr2;
    int32_t yAttr1;
    int32_t yAttr2;
} TPtzZoomAngleInfo;

// The result of the deviation check (74 bytes). finish is a truth value.
typedef struct {
    char mac[65];
    int32_t hvalue;
    int32_t vvalue;
    uint8_t finish;
} TPtzDevCheckInfo;

// The target of the PTZ's HTTP forwarding (290 bytes): dotted IPv4 text, port and URL.
typedef struct {
    char ip[32];
    uint16_t port;
    char url[VYK_PTZ_URL_BYTES];
} TPtzTransHttpInfo;

// The pattern scans (16 bytes): the state, the scan running, and whether each pattern is
// recorded (truth values, in list order).
typedef struct {
    char state[10];
    uint16_t scanindex;
    uint8_t pattern[VYK_PTZ_PATTERNS];
} TPtzPatternsInfo;

// A pattern event (33 bytes) on the pattern scanpath (1 to VYK_PTZ_PATTERNS).
typedef struct {
    uint8_t scanpath;
    char ptzevent[VYK_PTZ_POS_EVENT_BYTES];
} TPtzPatternEvtParam;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_PTZPOS_ASSERT static_assert
#else
#define VYK_PTZPOS_ASSERT _Static_assert
#endif
VYK_PTZPOS_ASSERT(sizeof(TPtzCoordinateInfo) == 24, "TPtzCoordinateInfo is 24 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzCoordinateInfo, mutiple) == 8, "TPtzCoordinateInfo.mutiple at 8");
VYK_PTZPOS_ASSERT(offsetof(TPtzCoordinateInfo, ptzevent) == 9, "TPtzCoordinateInfo.ptzevent at 9");
VYK_PTZPOS_ASSERT(sizeof(TPtzCoordinateExParam) == 45, "TPtzCoordinateExParam is 45 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzCoordinateExParam, mutiple) == 12, "mutiple at 12");
VYK_PTZPOS_ASSERT(offsetof(TPtzCoordinateExParam, ptzevent) == 13, "ptzevent at 13");
VYK_PTZPOS_ASSERT(sizeof(TTessalyPtMoveParam) == 53, "TTessalyPtMoveParam is 53 bytes");
VYK_PTZPOS_ASSERT(offsetof(TTessalyPtMoveParam, panspeed) == 9, "panspeed at 9");
VYK_PTZPOS_ASSERT(offsetof(TTessalyPtMoveParam, tilspeed) == 13, "tilspeed at 13");
VYK_PTZPOS_ASSERT(offsetof(TTessalyPtMoveParam, zoomratio) == 17, "zoomratio at 17");
VYK_PTZPOS_ASSERT(offsetof(TTessalyPtMoveParam, ptzevent) == 21, "ptzevent at 21");
VYK_PTZPOS_ASSERT(sizeof(TPtzZoomRatioInfo) == 44, "TPtzZoomRatioInfo is 44 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzZoomRatioInfo, ptzevent) == 12, "ptzevent at 12");
VYK_PTZPOS_ASSERT(sizeof(TPtzZoomAngleInfo) == 24, "TPtzZoomAngleInfo is 24 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzZoomAngleInfo, yAttr2) == 20, "yAttr2 at 20");
VYK_PTZPOS_ASSERT(sizeof(TPtzDevCheckInfo) == 74, "TPtzDevCheckInfo is 74 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzDevCheckInfo, hvalue) == 65, "hvalue at 65");
VYK_PTZPOS_ASSERT(offsetof(TPtzDevCheckInfo, finish) == 73, "finish at 73");
VYK_PTZPOS_ASSERT(sizeof(TPtzTransHttpInfo) == 290, "TPtzTransHttpInfo is 290 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzTransHttpInfo, port) == 32, "port at 32");
VYK_PTZPOS_ASSERT(offsetof(TPtzTransHttpInfo, url) == 34, "url at 34");
VYK_PTZPOS_ASSERT(sizeof(TPtzPatternsInfo) == 16, "TPtzPatternsInfo is 16 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzPatternsInfo, scanindex) == 10, "scanindex at 10");
VYK_PTZPOS_ASSERT(offsetof(TPtzPatternsInfo, pattern) == 12, "pattern at 12");
VYK_PTZPOS_ASSERT(sizeof(TPtzPatternEvtParam) == 33, "TPtzPatternEvtParam is 33 bytes");
VYK_PTZPOS_ASSERT(offsetof(TPtzPatternEvtParam, ptzevent) == 1, "ptzevent at 1");
#undef VYK_PTZPOS_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the position into info (size bytes, at least 24) and the start tags of "x" and "y" into
// caps (VYK_PTZ_COORD_CAPS_BYTES bytes), their length into *capsLen. The event field is cleared.
VYK_API int VYK_GetPtzCoorDinate(int* handle, TPtzCoordinateInfo* info, int size, char* caps,
                                 int* capsLen, int* error);
// Sends the position command of the record's event.
VYK_API int VYK_SetPtzCoorDinateEvt(int* handle, const TPtzCoordinateInfo* info, int size,
                                    int* error);
// Sends "ptz_set" (or the record's other event) with the position and zoom.
VYK_API int VYK_SetPtzCoorDinateEX(int* handle, const TPtzCoordinateExParam* param, int size,
                                   int* error);
// Sends "tessaly_set_ptzangle" (or the record's other event) with the position and zoom.
VYK_API int VYK_SetTessalyPTZAngle(int* handle, const TPtzCoordinateExParam* param, int size,
                                   int* error);
// Sends "tessaly_set_ptmove" (or the record's other event) with position, zoom and speeds.
VYK_API int VYK_SetTessalyPTMove(int* handle, const TTessalyPtMoveParam* param, int size,
                                 int* error);
// Reads the zoom ratio into info (size bytes, at least 13); the event field's first byte is
// cleared.
VYK_API int VYK_GetPtzRatio(int* handle, TPtzZoomRatioInfo* info, int size, int* error);
// Sends the record's event with "zoomratio".
VYK_API int VYK_SetPtzRatio(int* handle, const TPtzZoomRatioInfo* info, int size, int* error);
// Reads the view angles (24 bytes; size is not read).
VYK_API int VYK_GetPtzHVangle(int* handle, TPtzZoomAngleInfo* info, int size, int* error);
// Starts the camera's deviation check.
VYK_API int VYK_PtzDeviationCheck(int* handle, int* error);
// Reads the deviation check's result into info (size bytes, at least 74).
VYK_API int VYK_GetPtzDevCheckRlt(int* handle, TPtzDevCheckInfo* info, int size, int* error);
// Sets the target of the PTZ's HTTP forwarding.
VYK_API int VYK_SetPtzWSInfo(int* handle, const TPtzTransHttpInfo* info, int size, int* error);
// Reads the pattern scans; *patternCount is the camera's list size, at most VYK_PTZ_PATTERNS.
VYK_API int VYK_GetPtzPatternsInfo(int* handle, TPtzPatternsInfo* info, int* patternCount,
                                   int* error);
// Sends a pattern event on the record's scan path.
VYK_API int VYK_SetPtzPatternEvt(int* handle, const TPtzPatternEvtParam* param, int size,
                                 int* error);

#ifdef __cplusplus
}
#endif
