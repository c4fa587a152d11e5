#pragma once
// PTZ commands: the exports that steer a pan-tilt-zoom camera by sending one command each. A
// command is a POST of the "ptzparam" element to "//zuvapi//video//ptz": "ptzevent" names the
// action, the values the action needs follow it. The event text is the caller's, sent unchanged
// (markup characters escaped); the camera decides which events it knows.
//
// VYK_PtzMove sends the speeds by event: "panspeed" (speed) and "tilspeed" (tiltSpeed) after
// the move events "moveup", "movedown", "moveleft", "moveright", "move_rightup",
// "move_rightdown", "move_leftup" and "move_leftdown"; "ispspeed" (speed) after the zoom and
// focus events "zoomtele", "zoomwide", "zoomstop", "focusnear", "focusfar" and "focusstop"; any
// other event (a stop of the caller's choosing, for example) is sent alone. Events are compared
// case-sensitively and as a whole text. A text field of a record is read up to its terminator,
// never beyond the field: a text that fills its field is sent whole.
//
// Every export takes the handle by pointer and the caller's error variable last; the size
// argument is not read. It returns 1 once the camera answers with success and 0 on failure with
// *error = 6 (not logged in), 7 (no free buffer), 8 (request not built: a null record, an event
// text of VYK_SetPtzRefactory without its terminator within VYK_PTZ_TEXT_LIMIT bytes, or a
// request that does not fit its buffer; nothing is sent), 9 (exchange failed) or the camera's
// status; 0 with *error untouched when the library is not started or the handle is unknown; 4 when
// the interface object cannot be made. The camera's answer is judged by its status only; the
// library keeps no movement state and sends exactly one command per call. Records are packed, texts
// zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

// Bytes of the event field of the command records, its terminator included.
#define VYK_PTZ_EVENT_BYTES 17
// Bytes of the mode field of TPtzScanParam, its terminator included.
#define VYK_PTZ_SCAN_MODE_BYTES 32
// Bytes within which VYK_SetPtzRefactory's event text must end (its terminator included).
#define VYK_PTZ_TEXT_LIMIT 1024

#pragma pack(push, 1)
// A move, zoom or focus command (23 bytes). speed is the pan speed of a move or the speed of a
// zoom or focus action; tiltSpeed is read for the move events only.
typedef struct {
    char ptzevent[VYK_PTZ_EVENT_BYTES];
    uint16_t speed;
    uint8_t reserved[2];
    uint16_t tiltSpeed;
} TPtzMoveParam;

// A scan command (49 bytes): the event and the scan's mode, sent as "mode".
typedef struct {
    char ptzevent[VYK_PTZ_EVENT_BYTES];
    char mode[VYK_PTZ_SCAN_MODE_BYTES];
} TPtzScanParam;

// A zone zoom command (33 bytes): the zone's size and place in the picture.
typedef struct {
    char ptzevent[VYK_PTZ_EVENT_BYTES];
    uint32_t zoomwidth;
    uint32_t zoomheight;
    uint32_t x;
    uint32_t y;
} TPtzZoneZoomParam;

// A go-to-point command (19 bytes): the point in the picture, 0 to 255 on each axis.
typedef struct {
    char ptzevent[VYK_PTZ_EVENT_BYTES];
    uint8_t x;
    uint8_t y;
} TPtzGotoPointParam;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_PTZ_ASSERT static_assert
#else
#define VYK_PTZ_ASSERT _Static_assert
#endif
VYK_PTZ_ASSERT(sizeof(TPtzMoveParam) == 23, "TPtzMoveParam is 23 bytes");
VYK_PTZ_ASSERT(offsetof(TPtzMoveParam, speed) == 17, "TPtzMoveParam.speed at 17");
VYK_PTZ_ASSERT(offsetof(TPtzMoveParam, tiltSpeed) == 21, "TPtzMoveParam.tiltSpeed at 21");
VYK_PTZ_ASSERT(sizeof(TPtzScanParam) == 49, "TPtzScanParam is 49 bytes");
VYK_PTZ_ASSERT(offsetof(TPtzScanParam, mode) == 17, "TPtzScanParam.mode at 17");
VYK_PTZ_ASSERT(sizeof(TPtzZoneZoomParam) == 33, "TPtzZoneZoomParam is 33 bytes");
VYK_PTZ_ASSERT(offsetof(TPtzZoneZoomParam, zoomwidth) == 17, "TPtzZoneZoomParam.zoomwidth at 17");
VYK_PTZ_ASSERT(offsetof(TPtzZoneZoomParam, y) == 29, "TPtzZoneZoomParam.y at 29");
VYK_PTZ_ASSERT(sizeof(TPtzGotoPointParam) == 19, "TPtzGotoPointParam is 19 bytes");
VYK_PTZ_ASSERT(offsetof(TPtzGotoPointParam, y) == 18, "TPtzGotoPointParam.y at 18");
#undef VYK_PTZ_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Moves, zooms or focuses (the elements by event, above).
VYK_API int VYK_PtzMove(int* handle, const TPtzMoveParam* param, int size, int* error);
// Sends the event with "mode".
VYK_API int VYK_PtzScan(int* handle, const TPtzScanParam* param, int size, int* error);
// Sends the event with "zoomwidth", "zoomheight", "x" and "y".
VYK_API int VYK_PtzZoneZoom(int* handle, const TPtzZoneZoomParam* param, int size, int* error);
// Sends the event with "x" and "y".
VYK_API int VYK_PtzGotoPoint(int* handle, const TPtzGotoPointParam* param, int size, int* error);
// Sends "wiper_set" with "mode" "open" when *open is not 0, else "close".
VYK_API int VYK_SetPtzWiper(int* handle, const uint8_t* open, int size, int* error);
// Sends the event text alone; it must end within VYK_PTZ_TEXT_LIMIT bytes.
VYK_API int VYK_SetPtzRefactory(int* handle, const char* event, int size, int* error);

#ifdef __cplusplus
}
#endif
