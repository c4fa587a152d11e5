#pragma once
// How a camera records and takes pictures over HTTP/XML: the record schedule settings, the
// snapshot picture format, timed snapshots and event snapshots. Every export takes the handle by
// pointer and the caller's error variable last, returns 1 on success and 0 on failure with
// *error = 6 (not logged in), 7 (no free buffer), 8 (request not built: a null or too short
// record included), 9 (exchange failed, or a reply that cannot be read) or the camera's status;
// 0 with *error untouched when the library is not started or the handle is unknown; 4 when the
// interface object cannot be made. Records are packed, texts zero-terminated, truth values one
// byte (1 true, 0 false; any other byte is sent as true). Usable from C and C++.
//
// Capability texts: VYK_GetRecSchedule and VYK_GetSnapPicCfg also write the start tags of their
// reply elements rebuilt from the attributes ("<rectype opt=\"all,alarm\" >"), which tell a
// caller what the camera allows. Each start tag is at most 511 characters; a capability text is
// never longer than the bound stated with its export, including its terminator.
#include "vopkit/vykapi.h"

// The capability texts: four start tags for the record schedule, three for the picture format.
#define VYK_REC_SCHEDULE_CAP_BYTES 2045
#define VYK_SNAP_PIC_CAP_BYTES 1534
// The snapshot quality text: at most 63 characters are ever read.
#define VYK_SNAP_QUALITY_BYTES 64

#pragma pack(push, 1)
// The record schedule settings: 26 bytes followed by the esps text, which runs to the end of
// the record (the caller gives the record's length to VYK_GetRecSchedule).
typedef struct {
    uint8_t enabled;
    char preparetime[9];  // seconds recorded before an event, as text
    char delaytime[9];    // seconds recorded after it
    char rectype[7];
    char esps[];
} TRecScheduleInfo;

// The snapshot picture format (83 bytes).
typedef struct {
    char type[9];
    char resolution[10];
    char quality[VYK_SNAP_QUALITY_BYTES];
} TSnapPicCfgInfo;

// Timed snapshots (10 bytes).
typedef struct {
    uint8_t enable;
    char snaptype[5];
    uint16_t snapspeed;  // the interval
    uint16_t snapnum;    // pictures per round
} TSnapTimeInfo;

// Event snapshots (5 bytes).
typedef struct {
    uint8_t enable;
    uint16_t snapspeed;
    uint16_t eventsnapnum;  // pictures per event
} TSnapEventInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_RECSNAP_ASSERT static_assert
#else
#define VYK_RECSNAP_ASSERT _Static_assert
#endif
VYK_RECSNAP_ASSERT(sizeof(TRecScheduleInfo) == 26, "TRecScheduleInfo is 26 bytes before esps");
VYK_RECSNAP_ASSERT(offsetof(TRecScheduleInfo, preparetime) == 1, "TRecScheduleInfo.preparetime");
VYK_RECSNAP_ASSERT(offsetof(TRecScheduleInfo, delaytime) == 10, "TRecScheduleInfo.delaytime");
VYK_RECSNAP_ASSERT(offsetof(TRecScheduleInfo, rectype) == 19, "TRecScheduleInfo.rectype");
VYK_RECSNAP_ASSERT(offsetof(TRecScheduleInfo, esps) == 26, "TRecScheduleInfo.esps");
VYK_RECSNAP_ASSERT(sizeof(TSnapPicCfgInfo) == 83, "TSnapPicCfgInfo is 83 bytes");
VYK_RECSNAP_ASSERT(offsetof(TSnapPicCfgInfo, resolution) == 9, "TSnapPicCfgInfo.resolution");
VYK_RECSNAP_ASSERT(offsetof(TSnapPicCfgInfo, quality) == 19, "TSnapPicCfgInfo.quality");
VYK_RECSNAP_ASSERT(sizeof(TSnapTimeInfo) == 10, "TSnapTimeInfo is 10 bytes");
VYK_RECSNAP_ASSERT(offsetof(TSnapTimeInfo, snaptype) == 1, "TSnapTimeInfo.snaptype");
VYK_RECSNAP_ASSERT(offsetof(TSnapTimeInfo, snapspeed) == 6, "TSnapTimeInfo.snapspeed");
VYK_RECSNAP_ASSERT(offsetof(TSnapTimeInfo, snapnum) == 8, "TSnapTimeInfo.snapnum");
VYK_RECSNAP_ASSERT(sizeof(TSnapEventInfo) == 5, "TSnapEventInfo is 5 bytes");
VYK_RECSNAP_ASSERT(offsetof(TSnapEventInfo, snapspeed) == 1, "TSnapEventInfo.snapspeed");
VYK_RECSNAP_ASSERT(offsetof(TSnapEventInfo, eventsnapnum) == 3, "TSnapEventInfo.eventsnapnum");
#undef VYK_RECSNAP_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the record schedule settings into info, a record of recordLength bytes (at least 26),
// cleared first for that length; esps is cut to 63 characters and to what the record leaves.
// The capability text (VYK_REC_SCHEDULE_CAP_BYTES bytes; may be null) is the start tags of
// preparetime, delaytime, rectype and
// esps in this order; its length goes to *capabilityLength (may be null). A reply without the
// settings still succeeds, with the record cleared.
VYK_API int VYK_GetRecSchedule(int* handle, TRecScheduleInfo* info, int recordLength,
                               char* capability, int* capabilityLength, int* error);

// Sets the record schedule settings; esps is sent up to its terminator. reserved is not read.
VYK_API int VYK_SetRecSchedule(int* handle, const TRecScheduleInfo* info, int reserved, int* error);

// Reads the snapshot picture format into info (not cleared first; a text whose element the
// reply lacks is emptied). The capability text (VYK_SNAP_PIC_CAP_BYTES bytes; may be null) is the
// start tags of type, resolution and quality; its length goes to *capabilityLength (may be null).
// reserved is not read.
VYK_API int VYK_GetSnapPicCfg(int* handle, TSnapPicCfgInfo* info, int reserved, char* capability,
                              int* capabilityLength, int* error);
VYK_API int VYK_SetSnapPicCfg(int* handle, const TSnapPicCfgInfo* info, int reserved, int* error);

// Timed snapshots. The get does not clear the record: a number whose element the reply lacks
// keeps the caller's value. The interval is read from snapspeed and sent as snapspid.
VYK_API int VYK_GetSnapTime(int* handle, TSnapTimeInfo* info, int reserved, int* error);
VYK_API int VYK_SetSnapTime(int* handle, const TSnapTimeInfo* info, int reserved, int* error);

// Event snapshots, read as the timed ones; enable is sent as enabletimesnap and the interval as
// snapspid.
VYK_API int VYK_GetSnapEvent(int* handle, TSnapEventInfo* info, int reserved, int* error);
VYK_API int VYK_SetSnapEvent(int* handle, const TSnapEventInfo* info, int reserved, int* error);

#ifdef __cplusplus
}
#endif
