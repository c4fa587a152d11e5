#pragma once
// A camera's video-analysis events over HTTP/XML: motion detection, shield (cover) alarm,
// warning line, area enter, entry and exit, object left and removal, person aggregation,
// virtual focus, scene change, audio exception and face detection, each with what the camera
// does when the event fires (the linkage block TLinkModeInfo of vykgroups.h).
//
// Every export takes the handle by pointer and the caller's error variable last, returns 1 on
// success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not
// built: a null record, a count beyond its array, a selected item outside 1 to 4), 9 (exchange
// failed, or a reply that cannot be read) or the camera's status; 0 with *error untouched when
// the library is not started or the handle is unknown; 4 when the interface object cannot be
// made. A get clears the whole record before it fills it from the reply; a field whose element
// the reply lacks stays zero; counts the camera sends (a1Count, select, pointCount) are kept
// within the arrays of the record. Records are packed, texts zero-terminated. Usable from C and
// C++.
#include "vopkit/vykgroups.h"

#define VYK_EVENT_ITEMS 4       // lines or areas of a list event
#define VYK_EVENT_RECT_AREAS 4  // rectangle areas of motion detection and shield alarm

#pragma pack(push, 1)
// Motion detection (39 bytes); its areas travel in a separate TDetectArea array.
typedef struct {
    uint8_t enabled;
    uint32_t vgawidth;
    uint32_t vgaheight;
    uint8_t alllevel;
    TLinkModeInfo linkMode;
} TDetectInfo;

// Shield alarm (40 bytes); areas as for motion detection.
typedef struct {
    uint8_t enabled;
    uint32_t vgawidth;
    uint32_t vgaheight;
    uint8_t alllevel;
    uint8_t reserved;  // neither read nor written
    TLinkModeInfo linkMode;
} TShieldAlarmInfo;

// Warning lines (421 bytes). The Attr fields hold the camera's capability values, the first or
// second attribute of cap/level and cap/ratio; they are read only.
typedef struct {
    uint8_t enabled;
    uint32_t vgawidth;
    uint32_t vgaheight;
    uint32_t levelAttr2;
    uint32_t levelAttr1;
    uint32_t ratioAttr2;
    uint32_t ratioAttr1;
    uint32_t select;  // a get: the camera's line count; a set: the line sent (from 1)
    TWarningLineItem lines[VYK_EVENT_ITEMS];
} TWarningLineInfo;

// Area enter, entry and exit (505 bytes). An item's threshold is read only when both threshold
// capability values are not 0.
typedef struct {
    uint8_t enabled;
    uint32_t vgawidth;
    uint32_t vgaheight;
    uint32_t levelAttr2;
    uint32_t levelAttr1;
    uint32_t ratioAttr2;
    uint32_t ratioAttr1;
    uint32_t thresholdAttr2;
    uint32_t thresholdAttr1;
    uint32_t select;  // a get: the camera's area count; a set: the area sent (from 1)
    TDetectAreaItem areaItems[VYK_EVENT_ITEMS];
} TAreaDetectInfo;

// Object left and object removal (481 bytes). An item's threshold is read only when both
// threshold capability values are not 0.
typedef struct {
    uint8_t enabled;
    uint32_t vgawidth;
    uint32_t vgaheight;
    uint32_t levelAttr2;
    uint32_t levelAttr1;
    uint32_t ratioAttr3;
    uint32_t ratioAttr2;
    uint32_t thresholdAttr3;
    uint32_t thresholdAttr2;
    uint32_t select;  // a get: the camera's area count; a set: the area sent (from 1)
    TThingsAreaItem areaItems[VYK_EVENT_ITEMS];
} TThingsEvtInfo;

// Person aggregation (369 bytes).
typedef struct {
    uint8_t enabled;
    uint32_t vgawidth;
    uint32_t vgaheight;
    uint32_t ratioAttr2;
    uint32_t ratioAttr3;
    uint32_t select;  // a get: the camera's area count; a set: the area sent (from 1)
    TPersonAreaItem areaItems[VYK_EVENT_ITEMS];
} TPersonEvtInfo;

// Virtual focus (42 bytes): level with its capability values, the attributes of level.
typedef struct {
    uint8_t enabled;
    uint32_t levelAttr2;
    uint32_t levelAttr1;
    uint32_t level;
    TLinkModeInfo linkMode;
} TVirtualFocusInfo;

// Scene change (58 bytes).
typedef struct {
    uint8_t enabled;
    uint32_t alllevelAttr2;
    uint32_t alllevelAttr1;
    uint32_t alllevel;
    char chkmode[16];
    TLinkModeInfo linkMode;
} TSightChangeInfo;

// Audio exception (42 bytes).
typedef struct {
    uint8_t enabled;
    uint32_t thresholdAttr2;
    uint32_t thresholdAttr1;
    uint32_t threshold;
    TLinkModeInfo linkMode;
} TAudioExceptInfo;

// Face detection (1 byte).
typedef struct {
    uint8_t enabled;
} TFaceDetectInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_EVENT_ASSERT static_assert
#else
#define VYK_EVENT_ASSERT _Static_assert
#endif
VYK_EVENT_ASSERT(sizeof(TDetectInfo) == 39, "TDetectInfo is 39 bytes");
VYK_EVENT_ASSERT(offsetof(TDetectInfo, vgawidth) == 1 && offsetof(TDetectInfo, alllevel) == 9 &&
                     offsetof(TDetectInfo, linkMode) == 10,
                 "TDetectInfo fields");
VYK_EVENT_ASSERT(sizeof(TShieldAlarmInfo) == 40, "TShieldAlarmInfo is 40 bytes");
VYK_EVENT_ASSERT(offsetof(TShieldAlarmInfo, alllevel) == 9 &&
                     offsetof(TShieldAlarmInfo, linkMode) == 11,
                 "TShieldAlarmInfo fields");
VYK_EVENT_ASSERT(sizeof(TWarningLineInfo) == 421, "TWarningLineInfo is 421 bytes");
VYK_EVENT_ASSERT(offsetof(TWarningLineInfo, levelAttr2) == 9 &&
                     offsetof(TWarningLineInfo, ratioAttr1) == 21 &&
                     offsetof(TWarningLineInfo, select) == 25 &&
                     offsetof(TWarningLineInfo, lines) == 29,
                 "TWarningLineInfo fields");
VYK_EVENT_ASSERT(sizeof(TAreaDetectInfo) == 505, "TAreaDetectInfo is 505 bytes");
VYK_EVENT_ASSERT(offsetof(TAreaDetectInfo, thresholdAttr2) == 25 &&
                     offsetof(TAreaDetectInfo, thresholdAttr1) == 29 &&
                     offsetof(TAreaDetectInfo, select) == 33 &&
                     offsetof(TAreaDetectInfo, areaItems) == 37,
                 "TAreaDetectInfo fields");
VYK_EVENT_ASSERT(sizeof(TThingsEvtInfo) == 481, "TThingsEvtInfo is 481 bytes");
VYK_EVENT_ASSERT(offsetof(TThingsEvtInfo, ratioAttr3) == 17 &&
                     offsetof(TThingsEvtInfo, thresholdAttr3) == 25 &&
                     offsetof(TThingsEvtInfo, select) == 33 &&
                     offsetof(TThingsEvtInfo, areaItems) == 37,
                 "TThingsEvtInfo fields");
VYK_EVENT_ASSERT(sizeof(TPersonEvtInfo) == 369, "TPersonEvtInfo is 369 bytes");
VYK_EVENT_ASSERT(offsetof(TPersonEvtInfo, ratioAttr2) == 9 &&
                     offsetof(TPersonEvtInfo, select) == 17 &&
                     offsetof(TPersonEvtInfo, areaItems) == 21,
                 "TPersonEvtInfo fields");
VYK_EVENT_ASSERT(sizeof(TVirtualFocusInfo) == 42, "TVirtualFocusInfo is 42 bytes");
VYK_EVENT_ASSERT(offsetof(TVirtualFocusInfo, level) == 9 &&
                     offsetof(TVirtualFocusInfo, linkMode) == 13,
                 "TVirtualFocusInfo fields");
VYK_EVENT_ASSERT(sizeof(TSightChangeInfo) == 58, "TSightChangeInfo is 58 bytes");
VYK_EVENT_ASSERT(offsetof(TSightChangeInfo, chkmode) == 13 &&
                     offsetof(TSightChangeInfo, linkMode) == 29,
                 "TSightChangeInfo fields");
VYK_EVENT_ASSERT(sizeof(TAudioExceptInfo) == 42, "TAudioExceptInfo is 42 bytes");
VYK_EVENT_ASSERT(offsetof(TAudioExceptInfo, threshold) == 9 &&
                     offsetof(TAudioExceptInfo, linkMode) == 13,
                 "TAudioExceptInfo fields");
VYK_EVENT_ASSERT(sizeof(TFaceDetectInfo) == 1, "TFaceDetectInfo is 1 byte");
#undef VYK_EVENT_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Motion detection and shield alarm. The get fills *info, clears the caller's areaCount areas
// and fills them from the camera's areas in order (the first four points of each), and writes
// the capability text (the start tags of alllevel, areas and a1list, at most 511 characters
// each: room for 1534 bytes) into capText and its length into *capTextLength when they are not
// null. The set sends areaCount areas (0 to 4) from areas, which must not be null. size and
// reserved are not read.
VYK_API int VYK_GetDetect(int* handle, TDetectInfo* info, int size, TDetectArea* areas,
                          int areaCount, char* capText, int* capTextLength, int* error);
VYK_API int VYK_SetDetect(int* handle, const TDetectInfo* info, int reserved,
                          const TDetectArea* areas, int areaCount, int* error);
VYK_API int VYK_GetShieldAlarm(int* handle, TShieldAlarmInfo* info, int size, TDetectArea* areas,
                               int areaCount, char* capText, int* capTextLength, int* error);
VYK_API int VYK_SetShieldAlarm(int* handle, const TShieldAlarmInfo* info, int reserved,
                               const TDetectArea* areas, int areaCount, int* error);

// The list events. A set sends only the item number select (1 to 4) of the record; the area,
// object and person sets put that item's index into the request path. size and reserved are
// not read.
VYK_API int VYK_GetWarningLine(int* handle, TWarningLineInfo* info, int size, int* error);
VYK_API int VYK_SetWarningLine(int* handle, const TWarningLineInfo* info, int reserved, int* error);
VYK_API int VYK_GetAreaDetectEnter(int* handle, TAreaDetectInfo* info, int size, int* error);
VYK_API int VYK_SetAreaDetectEnter(int* handle, const TAreaDetectInfo* info, int reserved,
                                   int* error);
VYK_API int VYK_GetAreaDetectEntry(int* handle, TAreaDetectInfo* info, int size, int* error);
VYK_API int VYK_SetAreaDetectEntry(int* handle, const TAreaDetectInfo* info, int reserved,
                                   int* error);
VYK_API int VYK_GetAreaDetectExit(int* handle, TAreaDetectInfo* info, int size, int* error);
VYK_API int VYK_SetAreaDetectExit(int* handle, const TAreaDetectInfo* info, int reserved,
                                  int* error);
VYK_API int VYK_GetObjectLeft(int* handle, TThingsEvtInfo* info, int size, int* error);
VYK_API int VYK_SetObjectLeft(int* handle, const TThingsEvtInfo* info, int reserved, int* error);
VYK_API int VYK_GetObjectRemoval(int* handle, TThingsEvtInfo* info, int size, int* error);
VYK_API int VYK_SetObjectRemoval(int* handle, const TThingsEvtInfo* info, int reserved, int* error);
VYK_API int VYK_GetPersonAggregate(int* handle, TPersonEvtInfo* info, int size, int* error);
VYK_API int VYK_SetPersonAggregate(int* handle, const TPersonEvtInfo* info, int reserved,
                                   int* error);

// The single-setting events. size and reserved are not read.
VYK_API int VYK_GetVirtualFocus(int* handle, TVirtualFocusInfo* info, int size, int* error);
VYK_API int VYK_SetVirtualFocus(int* handle, const TVirtualFocusInfo* info, int reserved,
                                int* error);
VYK_API int VYK_GetSightChange(int* handle, TSightChangeInfo* info, int size, int* error);
VYK_API int VYK_SetSightChange(int* handle, const TSightChangeInfo* info, int reserved, int* error);
VYK_API int VYK_GetAudioExcept(int* handle, TAudioExceptInfo* info, int size, int* error);
VYK_API int VYK_SetAudioExcept(int* handle, const TAudioExceptInfo* info, int reserved, int* error);
VYK_API int VYK_GetFaceDetect(int* handle, TFaceDetectInfo* info, int size, int* error);
VYK_API int VYK_SetFaceDetect(int* handle, const TFaceDetectInfo* info, int reserved, int* error);

#ifdef __cplusplus
}
#endif
