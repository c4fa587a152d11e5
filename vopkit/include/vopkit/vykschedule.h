#pragma once
// Schedule records shared by the schedule requests: one day's time slot; seven slots make a week.
#include "vopkit/vykapi.h"

#define VYK_TIME_TEXT_LEN 17
#define VYK_WEEK_SLOTS 7

#pragma pack(push, 1)
// One day's time slot. The times are texts as the device writes them (for example "08:00:00").
typedef struct {
    char starttime[VYK_TIME_TEXT_LEN];
    char endtime[VYK_TIME_TEXT_LEN];
    uint8_t enable;  // 1 when the slot is enabled
} TTimeSlot;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TTimeSlot) == 35, "TTimeSlot is 35 bytes");
static_assert(offsetof(TTimeSlot, starttime) == 0, "TTimeSlot.starttime");
static_assert(offsetof(TTimeSlot, endtime) == 17, "TTimeSlot.endtime");
static_assert(offsetof(TTimeSlot, enable) == 34, "TTimeSlot.enable");
static_assert(sizeof(TTimeSlot) * VYK_WEEK_SLOTS == 245, "a week of slots is 245 bytes");
#endif
