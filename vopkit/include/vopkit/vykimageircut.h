#pragma once
// How a camera channel switches its IR-cut filter between day and night: VYK_GetIrcutFilter and
// VYK_SetIrcutFilter. The filter type text selects what else applies: a type holding both "day"
// and "night" carries the day/night switching parameters (trigger, levels, delay), a type holding
// "time" carries the switching schedule (one window for every day, or one window per weekday).
// The texts are the camera's own and pass through unchanged.
//
// The get fills the record and returns the start tag of "ircutfiltertype" with its attributes
// (the types the camera accepts) in capText (VYK_IMAGE_CAPABILITY_BYTES bytes) and its length in
// *capLen; len is not read. The set takes the channel-prefixed record: the channel byte, then the
// record; reserved is not read. Results and error codes as the other image exports (vykimage.h).
#include "vopkit/vykapi.h"
#include "vopkit/vykimage.h"
#include "vopkit/vykschedule.h"

#pragma pack(push, 1)
// The IR-cut filter settings (349 bytes).
typedef struct {
    char ircutfiltertype[VYK_IMAGE_TEXT_BYTES];
    char trigger[VYK_IMAGE_TEXT_BYTES];          // what triggers switching ("day"+"night" types)
    char daytonightlevel[VYK_IMAGE_TEXT_BYTES];  // switching level
    char daytonighttime[VYK_IMAGE_TEXT_BYTES];   // switching delay
    uint8_t photolevel;                          // photo-sensor level
    // The schedule ("time" types): when all.enable is 1 the one window for every day is sent,
    // otherwise the seven weekday windows, each with its own enable. A get fills the form the
    // camera answers with and leaves the other zero.
    TTimeSlot all;
    TTimeSlot weekday[VYK_WEEK_SLOTS];
} TImageIrcutFilterInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_IRCUT_ASSERT static_assert
#else
#define VYK_IRCUT_ASSERT _Static_assert
#endif
VYK_IRCUT_ASSERT(sizeof(TImageIrcutFilterInfo) == 349, "TImageIrcutFilterInfo is 349 bytes");
VYK_IRCUT_ASSERT(offsetof(TImageIrcutFilterInfo, daytonighttime) == 51,
                 "TImageIrcutFilterInfo.daytonighttime at 51");
VYK_IRCUT_ASSERT(offsetof(TImageIrcutFilterInfo, photolevel) == 68,
                 "TImageIrcutFilterInfo.photolevel at 68");
VYK_IRCUT_ASSERT(offsetof(TImageIrcutFilterInfo, all) == 69, "TImageIrcutFilterInfo.all at 69");
VYK_IRCUT_ASSERT(offsetof(TImageIrcutFilterInfo, weekday) == 104,
                 "TImageIrcutFilterInfo.weekday at 104");
#undef VYK_IRCUT_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

VYK_API int VYK_GetIrcutFilter(int* handle, int channel, TImageIrcutFilterInfo* out, int len,
                               char* capText, int* capLen, int* error);
// record: the channel byte followed by a TImageIrcutFilterInfo (350 bytes).
VYK_API int VYK_SetIrcutFilter(int* handle, const void* record, int reserved, int* error);

#ifdef __cplusplus
}
#endif
