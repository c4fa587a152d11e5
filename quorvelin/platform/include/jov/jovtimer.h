#pragma once
// Timers: the timer system's start, its task, timers for any instance and the timer show.
#include "jov/jovapi.h"

struct TJovTimerItem;  // a timer of the timer system

#ifdef __cplusplus
extern "C" {
#endif

// Fixes the current step from the clock and starts the task "JovTimerTask", registered under
// "TimerTask". 1 / 0.
JOV_API BOOL TimerSysInit(void);
// Body of the timer task.
JOV_API void* TimerTask(void* param);
// Starts a relative timer for any instance without recording it there (it cannot be killed by
// number). The new item, or null.
JOV_API struct TJovTimerItem* SetTimerEx(uint16_t appId, uint16_t insId, uint16_t timerId,
                                         uint32_t ms, uint32_t param);
// Print the timer statistics and the queued relative timers.
JOV_API void JovTimerShow(void);
JOV_API void TimerShowAll(void);

#ifdef __cplusplus
}
#endif
