#pragma once
// The library's own release of a task handle. Not exported: the library's threads (the shell,
// the timer service, the RTSP stack) give up the handles they hold with it.
#include "vopkit/osapi.h"

// Drops one reference to the task; 1, or 0 for a null handle. The handle must not be used
// afterwards.
int OsApi_TaskHandleClose(OS_TASK task);
