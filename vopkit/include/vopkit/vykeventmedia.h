#pragma once
// Media settings under a camera's event path over HTTP/XML: the manual event snapshot plans, the
// UAV tracking switch and the checkpoint OSD (the checkpoints a picture names, with their
// user-defined lines). Every export takes the handle by pointer and the caller's error variable
// last, returns 1 on success and 0 on failure with *error = 6 (not logged in), 7 (no free
// buffer), 8 (request not built, a null record or a count beyond its array included), 9 (exchange
// failed, or a reply that cannot be read) or the camera's status; 0 with *error untouched when the
// library is not started or the handle is unknown; 4 when the interface object cannot be made.
// Records are packed, texts zero-terminated, truth values 1 or 0. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_MANUALSNAP_PLANS 6
#define VYK_MANUALSNAP_TYPE_BYTES 65
#define VYK_MANUALSNAP_PATH_BYTES 9
#define VYK_CHECKPOINTS 10
#define VYK_CHECKPOINT_LINES 10
#define VYK_CHECKPOINT_TEXT_BYTES 65
#define VYK_CHECKPOINT_CONTENT_BYTES 129

#pragma pack(push, 1)
// One manual event snapshot plan (92 bytes).
typedef struct {
    uint32_t index;
    uint8_t enable;
    char snaptype[VYK_MANUALSNAP_TYPE_BYTES];
    uint32_t snapnum;
    uint32_t snapinterval;
    uint8_t vidrecenable;  // a clip is recorded too
    uint32_t vidrectime;
    char savepathtype[VYK_MANUALSNAP_PATH_BYTES];
} TEventManualSnapItem;

// The snapshot plans (553 bytes): count of the items are valid.
typedef struct {
    TEventManualSnapItem item[VYK_MANUALSNAP_PLANS];
    uint8_t count;
} TEventManualSnapInfo;

// The UAV tracking switch (1 byte).
typedef struct {
    uint8_t enable;
} TUavTrackInfo;

// One user-defined line of a checkpoint (194 bytes).
typedef struct {
    char title[VYK_CHECKPOINT_TEXT_BYTES];
    char content[VYK_CHECKPOINT_CONTENT_BYTES];
} TCheckPointUserDef;

// One checkpoint (2071 bytes): userdefcount of its lines are valid.
typedef struct {
    char name[VYK_CHECKPOINT_TEXT_BYTES];
    char devnum[VYK_CHECKPOINT_TEXT_BYTES];
    TCheckPointUserDef userdef[VYK_CHECKPOINT_LINES];
    uint8_t userdefcount;
} TCheckPoint;

// The checkpoint OSD of a channel (20720 bytes): count of the checkpoints are valid.
typedef struct {
    uint32_t curindex;
    TCheckPoint checkpoint[VYK_CHECKPOINTS];
    uint8_t isshowname;
    uint8_t isshowplateno;
    uint8_t isshowdevnum;
    uint8_t isshowtime;
    uint8_t isshowuserdef;
    uint8_t count;
} TCheckPointOsdInfo;

// What VYK_SetCheckPointOsd reads (20721 bytes): the channel, then the settings.
typedef struct {
    uint8_t channel;
    uint32_t curindex;
    TCheckPoint checkpoint[VYK_CHECKPOINTS];
    uint8_t isshowname;
    uint8_t isshowplateno;
    uint8_t isshowdevnum;
    uint8_t isshowtime;
    uint8_t isshowuserdef;
    uint8_t count;
} TCheckPointOsdParam;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_EVENTMEDIA_ASSERT static_assert
#else
#define VYK_EVENTMEDIA_ASSERT _Static_assert
#endif
VYK_EVENTMEDIA_ASSERT(sizeof(TEventManualSnapItem) == 92, "TEventManualSnapItem is 92 bytes");
VYK_EVENTMEDIA_ASSERT(offsetof(TEventManualSnapItem, snaptype) == 5,
                      "TEventManualSnapItem.snaptype at 5");
VYK_EVENTMEDIA_ASSERT(offsetof(TEventManualSnapItem, snapnum) == 70,
                      "TEventManualSnapItem.snapnum at 70");
VYK_EVENTMEDIA_ASSERT(offsetof(TEventManualSnapItem, vidrecenable) == 78,
                      "TEventManualSnapItem.vidrecenable at 78");
VYK_EVENTMEDIA_ASSERT(offsetof(TEventManualSnapItem, vidrectime) == 79,
                      "TEventManualSnapItem.vidrectime at 79");
VYK_EVENTMEDIA_ASSERT(offsetof(TEventManualSnapItem, savepathtype) == 83,
                      "TEventManualSnapItem.savepathtype at 83");
VYK_EVENTMEDIA_ASSERT(sizeof(TEventManualSnapInfo) == 553, "TEventManualSnapInfo is 553 bytes");
VYK_EVENTMEDIA_ASSERT(offsetof(TEventManualSnapInfo, count) == 552,
                      "TEventManualSnapInfo.count at 552");
VYK_EVENTMEDIA_ASSERT(sizeof(TUavTrackInfo) == 1, "TUavTrackInfo is 1 byte");
VYK_EVENTMEDIA_ASSERT(sizeof(TCheckPointUserDef) == 194, "TCheckPointUserDef is 194 bytes");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPointUserDef, content) == 65,
                      "TCheckPointUserDef.content at 65");
VYK_EVENTMEDIA_ASSERT(sizeof(TCheckPoint) == 2071, "TCheckPoint is 2071 bytes");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPoint, userdef) == 130, "TCheckPoint.userdef at 130");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPoint, userdefcount) == 2070,
                      "TCheckPoint.userdefcount at 2070");
VYK_EVENTMEDIA_ASSERT(sizeof(TCheckPointOsdInfo) == 20720, "TCheckPointOsdInfo is 20720 bytes");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPointOsdInfo, checkpoint) == 4,
                      "TCheckPointOsdInfo.checkpoint at 4");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPointOsdInfo, isshowname) == 20714,
                      "TCheckPointOsdInfo.isshowname at 20714");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPointOsdInfo, count) == 20719,
                      "TCheckPointOsdInfo.count at 20719");
VYK_EVENTMEDIA_ASSERT(sizeof(TCheckPointOsdParam) == 20721, "TCheckPointOsdParam is 20721 bytes");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPointOsdParam, curindex) == 1,
                      "TCheckPointOsdParam.curindex at 1");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPointOsdParam, checkpoint) == 5,
                      "TCheckPointOsdParam.checkpoint at 5");
VYK_EVENTMEDIA_ASSERT(offsetof(TCheckPointOsdParam, count) == 20720,
                      "TCheckPointOsdParam.count at 20720");
#undef VYK_EVENTMEDIA_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the snapshot plans into *info, which is cleared first: count from the list's size
// attribute (at most 6), the plans in order while they last, texts cut to 63 characters.
// *infoLen receives 553; a reply without eventmanualsnapinfo succeeds with *info cleared and
// *infoLen untouched. A null info fails with 8 before anything is sent; a null infoLen is
// skipped.
VYK_API int VYK_GetEventManualSnap(int* handle, TEventManualSnapInfo* info, int32_t* infoLen,
                                   int32_t* error);

// Sends all six plans with info->count as the list's size; a count above 6 fails with 8 before
// anything is sent. reserved is not read.
VYK_API int VYK_SetEventManualSnap(int* handle, const TEventManualSnapInfo* info, int reserved,
                                   int32_t* error);

// Reads the UAV tracking switch into info->enable; a reply without it leaves the byte as it was.
// A null info fails with 8 before anything is sent.
VYK_API int VYK_GetUavTrack(int* handle, TUavTrackInfo* info, int32_t* error);

// Turns UAV tracking on when the low 8 bits of enable are not 0, else off.
VYK_API int VYK_SetUavTrack(int* handle, int enable, int32_t* error);

// Reads the checkpoint OSD of channel (its low 8 bits) into *info, which is cleared first: the
// switches, curindex and the checkpoints in order, at most 10 with at most 10 lines each.
// *infoLen receives 20720 unless the reply lacks checkpointosdinfo or its checkpoint list lacks
// the size attribute (then no checkpoint is read). A null info fails with 8 before anything is
// sent; a null infoLen is skipped.
VYK_API int VYK_GetCheckPointOsd(int* handle, int channel, TCheckPointOsdInfo* info,
                                 int32_t* infoLen, int32_t* error);

// Sends param's settings to channel param->channel: the first count checkpoints with the first
// userdefcount lines of each. A count or userdefcount above 10, or a document longer than the
// library's largest buffer, fails with 8 before anything is sent. reserved is not read.
VYK_API int VYK_SetCheckPointOsd(int* handle, const TCheckPointOsdParam* param, int reserved,
                                 int32_t* error);

#ifdef __cplusplus
}
#endif
