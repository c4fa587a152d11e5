#pragma once
// The stored settings of a camera's PTZ over HTTP/XML: the base settings (version text, scan
// rate, depth switch), what the PTZ does after a power cut (maintenance), the action it returns
// to when idle (watch-on), the two limit switches, the presets, the path cruises and the weekly
// time tasks. Each is read by a VYK_Get export; the base, maintenance, watch-on, path cruise and
// time task settings are written to paths of their own, while the limit switches, a preset and a
// cruise's start or stop go to the camera as PTZ commands (a ptzparam document).
//
// Truth values are one byte: a reply's "true" in any letter case reads as 1, any other text as 0;
// a set writes "true" for any byte but 0. Texts are NUL-terminated; a text read from a reply is
// cut to fit its field with its NUL (a preset name excepted, see TPtzPresetInfo). Every get
// clears what it fills before reading, and succeeds with the record left cleared when the reply
// lacks the expected element. Lists read from the camera are cut to the caller's capacity.
//
// Every export takes the handle by pointer and the caller's error variable last, returns 1 on
// success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not
// built: a null record, item array, count or capability pointer, a negative item count, a path
// cruise of more than VYK_PTZ_CRUISE_POINTS points, or a request that does not fit its buffer;
// nothing is sent), 9 (exchange failed, or a reply too large for its buffer or not well-formed)
// or the camera's status; 0 with *error untouched when the library is not started or the handle
// is unknown; 4 when the interface object cannot be made. The int arguments marked "not read"
// are there for the callers' sake. Records are packed. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykgroups.h"

// Room for a capability text (one start tag rebuilt with its attributes), its NUL included.
#define VYK_PTZ_MODECAPS_BYTES (511 + 1)
// Entries of the array VYK_GetPtzPresetAll fills.
#define VYK_PTZ_PRESETS 256
// Points of a path cruise.
#define VYK_PTZ_CRUISE_POINTS 32
// Bytes of the event text of a limit command and of a cruise event, the NUL included.
#define VYK_PTZ_LIMIT_EVENT_BYTES 22
#define VYK_PTZ_CRUISE_EVENT_BYTES 33

#pragma pack(push, 1)
// The PTZ base settings (35 bytes).
typedef struct {
    char ptzversion[32];
    uint16_t scanrate;
    uint8_t enabledepth;
} TPtzBaseInfo;

// What the PTZ does after a power cut (12 bytes); element ptzweihuinfo.
typedef struct {
    uint8_t enableoutage;
    char outagememery[7];
    uint16_t outagetime;
    uint16_t preset;
} TPtzMainTainInfo;

// The action the PTZ returns to when idle (25 bytes). mode is one of "hscan", "vscan",
// "framescan", "randscan", "fullviewscan", "preset", "pathcruise", "syncscan"; a set sends only
// the values its mode uses.
typedef struct {
    uint8_t enable;
    char mode[16];
    uint32_t waittime;
    uint16_t preset;
    uint8_t pathcruise;
    uint8_t syncscan;
} TPtzWatchOnInfo;

// The limit switches (24 bytes). VYK_SetPtzLimit sends the command in ptzevent:
// "manuallimitswitch_set" sets the manual (key) limit to keylimit, "scanlimitswitch_set" the
// scan limit to scanlimit ("open" only for exactly 1, "close" otherwise); any other event text
// goes alone. The get leaves ptzevent empty.
typedef struct {
    uint8_t keylimit;
    uint8_t scanlimit;
    char ptzevent[VYK_PTZ_LIMIT_EVENT_BYTES];
} TPtzLimitInfo;

// One preset (69 bytes). VYK_SetPtzPreset sends the command in ptzevent with presetsn as the
// preset number, and the name (at most 32 characters, ended within its field) only for the
// event "preset_set". The gets read a name of up to 33 characters: one of 33 fills the field and
// ends at the first byte of ptzevent, which the gets leave empty.
typedef struct {
    uint16_t presetsn;
    uint8_t enable;
    char name[33];
    char ptzevent[33];
} TPtzPresetInfo;

// A path cruise (1280 bytes): its points in order.
typedef struct {
    TPtzCruisePoint points[VYK_PTZ_CRUISE_POINTS];
} TPtzPathCruiseInfo;

// A cruise's start, stop or other event on a path: the event text is sent as it is.
typedef struct {
    uint16_t cruisepath;
    uint8_t reserved[2];
    char ptzevent[VYK_PTZ_CRUISE_EVENT_BYTES];
} TPtzCruiseEventParam;

// The time tasks' switch and wait time (5 bytes).
typedef struct {
    uint8_t enable;
    uint32_t waittime;
} TPtzTimeTaskInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TPtzBaseInfo) == 35 && offsetof(TPtzBaseInfo, scanrate) == 32 &&
                  offsetof(TPtzBaseInfo, enabledepth) == 34,
              "TPtzBaseInfo layout");
static_assert(sizeof(TPtzMainTainInfo) == 12 && offsetof(TPtzMainTainInfo, outagememery) == 1 &&
                  offsetof(TPtzMainTainInfo, outagetime) == 8 &&
                  offsetof(TPtzMainTainInfo, preset) == 10,
              "TPtzMainTainInfo layout");
static_assert(sizeof(TPtzWatchOnInfo) == 25 && offsetof(TPtzWatchOnInfo, mode) == 1 &&
                  offsetof(TPtzWatchOnInfo, waittime) == 17 &&
                  offsetof(TPtzWatchOnInfo, preset) == 21 &&
                  offsetof(TPtzWatchOnInfo, pathcruise) == 23 &&
                  offsetof(TPtzWatchOnInfo, syncscan) == 24,
              "TPtzWatchOnInfo layout");
static_assert(sizeof(TPtzLimitInfo) == 24 && offsetof(TPtzLimitInfo, scanlimit) == 1 &&
                  offsetof(TPtzLimitInfo, ptzevent) == 2,
              "TPtzLimitInfo layout");
static_assert(sizeof(TPtzPresetInfo) == 69 && offsetof(TPtzPresetInfo, enable) == 2 &&
                  offsetof(TPtzPresetInfo, name) == 3 && offsetof(TPtzPresetInfo, ptzevent) == 36,
              "TPtzPresetInfo layout");
static_assert(sizeof(TPtzPathCruiseInfo) == 1280, "TPtzPathCruiseInfo layout");
static_assert(offsetof(TPtzCruiseEventParam, ptzevent) == 4, "TPtzCruiseEventParam layout");
static_assert(sizeof(TPtzTimeTaskInfo) == 5 && offsetof(TPtzTimeTaskInfo, waittime) == 1,
              "TPtzTimeTaskInfo layout");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The base settings. size is not read.
VYK_API int VYK_GetPtzBase(int* handle, TPtzBaseInfo* out, int size, int* error);
VYK_API int VYK_SetPtzBase(int* handle, const TPtzBaseInfo* info, int size, int* error);

// The maintenance settings. size is not read.
VYK_API int VYK_GetPtzMainTain(int* handle, TPtzMainTainInfo* out, int size, int* error);
VYK_API int VYK_SetPtzMainTain(int* handle, const TPtzMainTainInfo* info, int size, int* error);

// The watch-on settings; the get also returns the start tag of the reply's mode element, whose
// attributes tell the modes the camera offers, into modeCaps (VYK_PTZ_MODECAPS_BYTES bytes) and
// its length into *modeCapsLen. size is not read.
VYK_API int VYK_GetPtzWatchOn(int* handle, TPtzWatchOnInfo* out, int size, char* modeCaps,
                              int* modeCapsLen, int* error);
VYK_API int VYK_SetPtzWatchOn(int* handle, const TPtzWatchOnInfo* info, int size, int* error);

// The limit switches. The get clears size bytes of the record (at most sizeof(TPtzLimitInfo);
// fewer than 2 bytes: 8) before it reads the two switches. size of the set is not read.
VYK_API int VYK_GetPtzLimit(int* handle, TPtzLimitInfo* out, int size, int* error);
VYK_API int VYK_SetPtzLimit(int* handle, const TPtzLimitInfo* info, int size, int* error);

// One preset (the number's low 8 bits) and all of them (VYK_PTZ_PRESETS entries, those the
// camera does not list left cleared); the preset command.
VYK_API int VYK_GetPtzPreset(int* handle, int preset, TPtzPresetInfo* out, int reserved,
                             int* error);
VYK_API int VYK_GetPtzPresetAll(int* handle, TPtzPresetInfo* out, int reserved, int* error);
VYK_API int VYK_SetPtzPreset(int* handle, const TPtzPresetInfo* info, int reserved, int* error);

// A path cruise (the path number's low 8 bits): the get fills the points the camera lists (at
// most VYK_PTZ_CRUISE_POINTS, each with the path number in cruise) and writes their number into
// *count; the set sends the first count points' stay times (0 or less: none; more than
// VYK_PTZ_CRUISE_POINTS: 8). The cruise event starts or stops a path.
VYK_API int VYK_GetPtzPathCruise(int* handle, int path, TPtzPathCruiseInfo* out, int* count,
                                 int* error);
VYK_API int VYK_SetPtzPathCruise(int* handle, int path, const TPtzPathCruiseInfo* info, int count,
                                 int* error);
VYK_API int VYK_SetPtzPathCruiseEvent(int* handle, const TPtzCruiseEventParam* param, int reserved,
                                      int* error);

// The weekly time tasks: n items seen as seven groups of n / 7 items, one per weekday in order;
// items from 7 * (n / 7) on are neither read nor written. The get clears the record and the n
// items, fills the groups from the camera's weeks, and returns the start tag of the last item's
// mode element (empty when no item was read) in modeCaps (VYK_PTZ_MODECAPS_BYTES bytes) with its
// length in *modeCapsLen. The set sends the weeks numbered 1 to 7 with their items numbered from
// 1; the items' week and index are not read. The reserved arguments are not read.
VYK_API int VYK_GetTimeTask(int* handle, TPtzTimeTaskInfo* out, int reserved1,
                            TPtzTimeTaskItem* items, int n, int reserved2, char* modeCaps,
                            int* modeCapsLen, int* error);
VYK_API int VYK_SetTimeTask(int* handle, const TPtzTimeTaskInfo* info, int reserved1,
                            const TPtzTimeTaskItem* items, int n, int reserved2, int* error);

#ifdef __cplusplus
}
#endif
