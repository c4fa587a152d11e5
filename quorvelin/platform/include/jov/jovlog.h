/*
 * Declares the C interface for logging, tracing and event names. Callers either log with a level
 * or name the screen and file outputs themselves through two BOOLs. Levels and trace flags are set
 * per application id, separately for the two outputs. C linkage rules out overloads, so variants
 * carry names of their own.
 */
#pragma once
// Log and print: every text of the library goes through one log task to the screen (the telnet
// client) and to a size-limited, numbered log file.
#include "jov/jovapi.h"

// Equal to JOV_MSG_DUMP_MAX in jovnode.h, the longest message dump text.
#define MAX_LOG_MSG_LEN 6000
#define JOV_MAX_APP_NUM 512

// Trace-flag bits.
#define JOV_TRC_STATE 1
// Each flag is a separate bit, so flags combine with OR: state and timer tracing together are 1 |
// 4 = 5.
#define JOV_TRC_MSG 2
#define JOV_TRC_TIMER 4

#ifdef __cplusplus
extern "C" {
#endif

JOV_API void JovLog(uint8_t level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
JOV_API void JovPrintf(BOOL toScreen, BOOL toFile, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
JOV_API void JovTrcPrintf(BOOL toScreen, BOOL toFile, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
JOV_API void JovDumpPrintf(BOOL toScreen, BOOL toFile, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// Takes finished text with its length, so no format string is checked here.
JOV_API BOOL JovMsgTrace(BOOL toScreen, BOOL toFile, const char* text, uint32_t len);

JOV_API BOOL JovOpenLogFile(const char* name, uint32_t maxSizeKB, uint32_t maxFiles);
JOV_API BOOL JovOpenLogFileEx(const char* name, const char* dir, uint32_t maxSizeKB,
                              uint32_t maxFiles);
JOV_API BOOL JovCloseLogFile(void);

JOV_API void JovSetScrnLogLevel(uint16_t appId, uint8_t level);
JOV_API void JovSetFileLogLevel(uint16_t appId, uint8_t level);
// The file level comes first, whereas the print functions take the screen first; swapped arguments
// still compile.
JOV_API void JovSetLogLevel(uint16_t appId, uint8_t fileLevel, uint8_t scrnLevel);
JOV_API void JovSetScrnTrcFlag(uint16_t appId, uint16_t flags);
JOV_API void JovSetFileTrcFlag(uint16_t appId, uint16_t flags);
JOV_API void JovSetTrcFlag(uint16_t appId, uint16_t fileFlags, uint16_t scrnFlags);
JOV_API uint32_t JovTrcAllOn(void);
JOV_API uint32_t JovTrcAllOff(void);
JOV_API void JovSendTrcOn(void);
JOV_API void JovSendTrcOff(void);
JOV_API void JovRcvTrcOn(void);
JOV_API void JovRcvTrcOff(void);
JOV_API void JovStopScrnLog(void);
JOV_API void JovResumeScrnLog(void);
JOV_API uint32_t JovScrnLogNum(void);
JOV_API uint32_t JovFileLogNum(void);
JOV_API uint32_t JovLogFileNo(void);
JOV_API void JovSetCallBackRecFlag(uint16_t appId, BOOL on);
JOV_API void JovLogShow(void);

JOV_API void JovAddEventDesc(const char* name, uint16_t event);
JOV_API const char* JovEventDesc(uint16_t event);
JOV_API void JovEventDescShow(uint16_t event);
JOV_API void JovAppDescAdd(uint16_t appId, const char* text);
JOV_API void JovCat(const char* path);
JOV_API void jovver(void);
JOV_API BOOL IsJovInitd(void);
JOV_API BOOL LogSysInit(void);
// Has the JOVTASKENTRY signature, as a task body must.
JOV_API void* LogTask(void* param);

#ifdef __cplusplus
}
#endif
