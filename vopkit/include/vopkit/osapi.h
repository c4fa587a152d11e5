#pragma once
// The library's own OS layer: tasks, the thread-name table, mailboxes, semaphores, sockets,
// serial ports, system figures, the timer service, the telnet debug shell and the traces.
// Operations that report success return 1 for success and 0 for failure; the timer service and
// the shell return the 16-bit codes below (0 = success).
#include "vopkit/vykapi.h"

// Result codes of the OS layer.
#define OSAPI_OK 0
#define OSAPI_ERR_NOT_INIT 25001
#define OSAPI_ERR_NULL 25002
#define OSAPI_ERR_BAD_TIMER 25003
#define OSAPI_ERR_TIMER_INIT 25004
#define OSAPI_ERR_NO_TIMER 25005
#define OSAPI_ERR_TIMER_IDLE 25006
#define OSAPI_ERR_TIMER_STATE 25007
#define OSAPI_ERR_NOT_IN_LIST 25008
#define OSAPI_ERR_NO_PORT 25009
#define OSAPI_ERR_LISTEN 25010
#define OSAPI_ERR_SEM 25011
#define OSAPI_ERR_THREAD 25012
#define OSAPI_ERR_NO_CLIENT 25013
#define OSAPI_ERR_NO_LISTEN 25014
#define OSAPI_ERR_BUF_FULL 25015
#define OSAPI_ERR_SEND 25016
#define OSAPI_ERR_NULL_TEXT 25017

// A thread handle; 0 is none. A handle stays valid after its thread has ended.
typedef struct OsTaskObj* OS_TASK;
typedef void* (*OS_TASK_ENTRY)(void*);
// A semaphore handle; 0 is none.
typedef struct OsSemObj* OS_SEM;
// One end of a mailbox pipe: a descriptor number, never below 3; 0 is none.
typedef intptr_t OS_MAILBOX;
// A TCP socket; -1 is none.
typedef int OS_SOCKET;
// A serial port; -1 is a failed open, 0 is none.
typedef intptr_t OS_SERIAL;

#define OS_THREAD_NAME_LEN 100
#define OS_THREAD_TABLE_SIZE 100

#pragma pack(push, 1)
// One entry of the thread-name table. The link is the table's own: an entry index, which a
// caller leaves zero.
typedef struct {
    char name[OS_THREAD_NAME_LEN];
    uint32_t threadId;
    uint32_t link;
} TThreadInfo;

typedef struct {
    uint32_t totalKB;
    uint32_t usedKB;
    uint32_t freeKB;
} TOsMemInfo;

typedef struct {
    uint16_t year;
    uint16_t month;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
} TOsTimeInfo;

// Serial port time-outs in milliseconds (the Windows COMMTIMEOUTS fields).
typedef struct {
    uint32_t readIntervalTimeout;
    uint32_t readTotalTimeoutMultiplier;
    uint32_t readTotalTimeoutConstant;
    uint32_t writeTotalTimeoutMultiplier;
    uint32_t writeTotalTimeoutConstant;
} TOsCommTimeouts;

// Serial line settings. parity: 0 none, 1 odd, 2 even; stopBits: 0 one, 2 two.
typedef struct {
    uint32_t baudRate;
    uint8_t byteSize;
    uint8_t parity;
    uint8_t stopBits;
} TOsCommState;

typedef struct {
    uint32_t inQueue;
    uint32_t outQueue;
} TOsCommStat;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TThreadInfo) == 108, "TThreadInfo is 108 bytes");
static_assert(offsetof(TThreadInfo, threadId) == 100, "TThreadInfo.threadId");
static_assert(offsetof(TThreadInfo, link) == 104, "TThreadInfo.link");
static_assert(sizeof(TOsMemInfo) == 12, "TOsMemInfo is 12 bytes");
static_assert(offsetof(TOsMemInfo, usedKB) == 4 && offsetof(TOsMemInfo, freeKB) == 8,
              "TOsMemInfo fields");
static_assert(sizeof(TOsTimeInfo) == 12, "TOsTimeInfo is 12 bytes");
static_assert(offsetof(TOsTimeInfo, hour) == 6 && offsetof(TOsTimeInfo, second) == 10,
              "TOsTimeInfo fields");
static_assert(sizeof(TOsCommTimeouts) == 20, "TOsCommTimeouts is 20 bytes");
static_assert(sizeof(TOsCommState) == 7, "TOsCommState is 7 bytes");
static_assert(sizeof(TOsCommStat) == 8, "TOsCommStat is 8 bytes");
#endif

// One timer node of the timer service's pool; callers hold node pointers only.
typedef struct TTimerNode TTimerNode;
typedef int (*OS_TIMER_FUNC)(TTimerNode* node, void* user);

// A shell command: up to ten pointer-sized words (numbers or text pointers), a 32-bit result.
typedef int (*OS_CMD_FUNC)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                           intptr_t, intptr_t, intptr_t);

#ifdef __cplusplus
extern "C" {
#endif

// Tasks
VYK_API OS_TASK OsApi_TaskCreate(OS_TASK_ENTRY entry, const char* name, uint8_t priority,
                                 uint32_t stackSize, void* param, uint32_t flags, uint32_t* id);
VYK_API void OsApi_TaskExit(void);
VYK_API int OsApi_TaskWaitEnd(OS_TASK task);
VYK_API int OsApi_TaskTerminate(OS_TASK task);
VYK_API int OsApi_TaskSetPriority(OS_TASK task, uint8_t priority);
VYK_API int OsApi_TaskGetPriority(OS_TASK task, uint8_t* priority);
VYK_API int OsApi_TaskSuspend(OS_TASK task);
VYK_API int OsApi_TaskResume(OS_TASK task);
VYK_API OS_TASK OsApi_TaskSelfHandle(void);
VYK_API uint32_t OsApi_TaskSelfID(void);
VYK_API int OsApi_TaskHandleVerify(OS_TASK task);
VYK_API void OsApi_TaskDelay(uint32_t ms);

// Thread-name table
VYK_API int OsApi_AddThreadInfo(const TThreadInfo* info);
VYK_API int OsApi_DelThreadInfo(uint32_t threadId);
VYK_API void OsApi_PrintThreadInfo(void);

// Mailboxes
VYK_API int OsApi_CreateMailbox(const char* name, uint32_t depth, uint32_t msgSize,
                                OS_MAILBOX* readEnd, OS_MAILBOX* writeEnd);
VYK_API int OsApi_CloseMailbox(OS_MAILBOX readEnd, OS_MAILBOX writeEnd);
VYK_API int OsApi_SndMsg(OS_MAILBOX writeEnd, const uint8_t* data, uint32_t len);
VYK_API int OsApi_RcvMsg(OS_MAILBOX readEnd, uint32_t unused, uint8_t* buf, uint32_t len,
                         uint32_t* got);
VYK_API uint32_t OsApi_MBAvailMsgs(OS_MAILBOX readEnd, uint32_t msgSize);

// Semaphores
VYK_API int OsApi_SemBCreate(OS_SEM* sem);
VYK_API int OsApi_SemCCreate(OS_SEM* sem, uint32_t initCount, uint32_t maxCount);
VYK_API int OsApi_SemTake(OS_SEM sem);
VYK_API int OsApi_SemTakeByTime(OS_SEM sem, uint32_t ms);
VYK_API int OsApi_SemGive(OS_SEM sem);
VYK_API int OsApi_SemDelete(OS_SEM sem);
VYK_API int OsApi_SemEffectiveGive(void);
VYK_API int OsApi_SemEffectiveTake(void);

// Sockets and time
VYK_API int OsApi_SockInit(void);
VYK_API int OsApi_SockCleanup(void);
VYK_API OS_SOCKET OsApi_TcpOpen(uint32_t addrNetOrder, uint16_t port);
VYK_API int OsApi_TcpListen(OS_SOCKET sock, int backlog);
VYK_API int OsApi_sockBytesAvailable(OS_SOCKET sock);
VYK_API int OsApi_SockClose(OS_SOCKET sock);
VYK_API uint32_t OsApi_TickGet(void);
VYK_API uint32_t OsApi_ClkRateGet(void);
VYK_API uint16_t OsApi_AddrListGet(uint32_t* addrs, uint16_t maxCount);

// Serial ports
VYK_API OS_SERIAL OsApi_SerialOpen(uint8_t port);
VYK_API int OsApi_SerialClose(OS_SERIAL h);
VYK_API int OsApi_SerialRead(OS_SERIAL h, uint8_t* buf, uint32_t len, uint32_t* got);
VYK_API int OsApi_SerialWrite(OS_SERIAL h, const uint8_t* buf, uint32_t len, uint32_t* written);
VYK_API int OsApi_GetCommTimeouts(OS_SERIAL h, TOsCommTimeouts* timeouts);
VYK_API int OsApi_SetCommTimeouts(OS_SERIAL h, const TOsCommTimeouts* timeouts);
VYK_API int OsApi_GetCommState(OS_SERIAL h, TOsCommState* state);
VYK_API int OsApi_SetCommState(OS_SERIAL h, const TOsCommState* state);
VYK_API int OsApi_EscapeCommFunction(OS_SERIAL h, uint32_t func);
VYK_API int OsApi_PurgeComm(OS_SERIAL h, uint32_t flags);
VYK_API int OsApi_ClearCommError(OS_SERIAL h, uint32_t* errors, TOsCommStat* stat);

// System figures and device operations
VYK_API int OsApi_GetCpuInfo(uint8_t* idlePercent);
VYK_API int OsApi_GetMemInfo(TOsMemInfo* info);
VYK_API int OsApi_GetTimeInfo(TOsTimeInfo* info);
VYK_API int OsApi_SetTimeInfo(const TOsTimeInfo* info);
VYK_API uint8_t OsApi_GetEpldVer(void);
VYK_API void OsApi_SysReboot(void);
VYK_API uint8_t OsApi_GetDeviceID(void);
VYK_API void OsApi_CmdFuncEnable(void);
VYK_API void OsApi_GetOsVer(void);
VYK_API void OsApi_TaskSafe(void);
VYK_API void OsApi_TaskUnsafe(void);

// Timer service
VYK_API uint16_t OsApi_TimerInit(uint32_t nodeCount);
VYK_API uint16_t OsApi_TimerEnd(void);
VYK_API uint16_t OsApi_TimerNew(TTimerNode** node);
VYK_API uint16_t OsApi_TimerSet(TTimerNode* node, uint32_t ms, OS_TIMER_FUNC func, void* user);
VYK_API uint16_t OsApi_TimerStop(TTimerNode* node);
VYK_API uint16_t OsApi_TimerDelete(TTimerNode* node);
VYK_API uint16_t OsApi_TimerInfo(TTimerNode* node, uint32_t* interval, OS_TIMER_FUNC* func,
                                 void** user);
VYK_API uint32_t OsApi_TimerRunCount(void);
VYK_API void OsApi_PrintTimerStatus(void);
VYK_API void ostimerstate(void);

// Telnet debug shell and command registry
VYK_API uint16_t telnetInit(uint8_t openClient, uint16_t port);
VYK_API uint16_t telnetEnd(void);
VYK_API uint16_t telSend(const char* data, int len);
VYK_API uint16_t OsApi_TelePrint(const char* text);
VYK_API int OsApi_SetPrompt(const char* text);
VYK_API int OsApi_RegCommand(const char* name, OS_CMD_FUNC func, const char* usage);
VYK_API OS_CMD_FUNC FindCommand(const char* name);
VYK_API int set_echo(void);

// Start, traces and SDK commands
VYK_API int OsApi_Init(uint8_t openClient, uint16_t telnetPort);
VYK_API int IsOsApi_Initd(void);
VYK_API void OsApi_Quit(void);
VYK_API void OsApi_ver(void);
VYK_API void OsApi_help(void);
VYK_API int OsApi_IsLocalHost(uint32_t addrNetOrder);
VYK_API int OsApi_RegistModule(const char* moduleName);
VYK_API int OsApi_Printf(int on, int level, const char* fmt, ...) VYK_PRINTF(3, 4);
VYK_API void TraceError(const char* fmt, ...) VYK_PRINTF(1, 2);
VYK_API void TraceDebug(const char* fmt, ...) VYK_PRINTF(1, 2);
VYK_API void TraceInfo(const char* fmt, ...) VYK_PRINTF(1, 2);
VYK_API void TraceCgiInfo(const char* text);
VYK_API void sdkver(void);
VYK_API void sdkhelp(void);
VYK_API void sdklogon(int level);
VYK_API int sdklogoff(void);

#ifdef __cplusplus
}
#endif
