#pragma once
// Show commands: fixed-format listings of the library's state, printed to the screen (the
// telnet client) only. They are called by name from the debug shell and change nothing.
#include "jov/jovapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Failure counters of message delivery, then the counters of every application.
JOV_API void JovAppShow(void);
// Instances, state and handler histories of application appId (1..512; others print nothing).
JOV_API void JovInstShow(uint32_t appId);
// JovInstShow of every application that exists.
JOV_API void JovInstShowAll(void);
// Calls the dump hooks of application appId: instance 0 every instance, 0xFFFF every busy
// instance, 0xFFFC the daemon, any other id that instance. Prints nothing itself.
JOV_API void JovInstDump(uint32_t appId, uint32_t insId, uint32_t param);
// Free and total blocks of every pool, and the allocation counters.
JOV_API void JovMemShow(void);
// Semaphore counts: live, highest live, takes and gives.
JOV_API void JovSemCountShow(void);
// Longest single socket receive in milliseconds.
JOV_API void JovSocketInfoShow(void);
// Asks for the idle CPU percent, then prints the CPU query statistics.
JOV_API void JovCpuShow(void);

#ifdef __cplusplus
}
#endif
