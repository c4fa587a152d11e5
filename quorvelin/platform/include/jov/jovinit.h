#pragma once
// Start and stop of the platform library.
#include "jov/jovapi.h"

#ifdef __cplusplus
extern "C" {
#endif

JOV_API BOOL JovInit(BOOL startShellWindow, uint16_t telnetPort, const char* moduleName,
                     uint32_t maxNodes, uint32_t maxDispatchMsgs);
JOV_API void JovQuit(void);

#ifdef __cplusplus
}
#endif
