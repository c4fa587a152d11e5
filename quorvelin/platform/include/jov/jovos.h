#pragma once
// OS layer: tasks, the task registry, mailboxes, semaphores, sockets, serial ports, clocks and
// system information. These wrappers return 1 for success and 0 for failure.
#include "jov/jovapi.h"

// Record of JovGetTimeInfo / JovSetTimeInfo (local time).
typedef struct {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
} TJovTimeInfo;

// Record of JovGetMemInfo, in KB.
typedef struct {
    uint32_t dwTotalPhys;
    uint32_t dwUsedPhys;
    uint32_t dwAvailPhys;
} TJovMemInfo;

// Record of JovGetDiskInfo, in MB.
typedef struct {
    uint32_t dwTotal;
    uint32_t dwUsed;
    uint32_t dwFree;
} TJovDiskInfo;

// One network adapter and the list of all of them (the library reports none).
#define JOV_MAX_ADAPTERS 16
typedef struct {
    char achName[64];
    uint32_t dwIpAddr;
    uint32_t dwIpMask;
    uint8_t abyMac[6];
} TJovEthernetAdapterInfo;

typedef struct {
    uint32_t dwAdapterNum;
    TJovEthernetAdapterInfo atAdapter[JOV_MAX_ADAPTERS];
} TJovEthernetAdapterInfoAll;

// Serial port time-outs, in milliseconds (the Windows COMMTIMEOUTS fields).
typedef struct {
    uint32_t dwReadIntervalTimeout;
    uint32_t dwReadTotalTimeoutMultiplier;
    uint32_t dwReadTotalTimeoutConstant;
    uint32_t dwWriteTotalTimeoutMultiplier;
    uint32_t dwWriteTotalTimeoutConstant;
} TJovCommTimeouts;

// Serial line settings. byParity: 0 none, 1 odd, 2 even; byStopBits: 0 one, 2 two.
typedef struct {
    uint32_t dwBaudRate;
    uint8_t byByteSize;
    uint8_t byParity;
    uint8_t byStopBits;
} TJovCommState;

// Serial queue status of JovClearCommError.
typedef struct {
    uint32_t cbInQue;
    uint32_t cbOutQue;
} TJovCommStat;

// JovEscapeCommFunction functions and JovPurgeComm flags (the Windows values).
#define JOV_SETRTS 3
#define JOV_CLRRTS 4
#define JOV_SETDTR 5
#define JOV_CLRDTR 6
#define JOV_SETBREAK 8
#define JOV_CLRBREAK 9
#define JOV_PURGE_TXABORT 0x0001
#define JOV_PURGE_RXABORT 0x0002
#define JOV_PURGE_TXCLEAR 0x0004
#define JOV_PURGE_RXCLEAR 0x0008

#ifdef __cplusplus
extern "C" {
#endif

// Tasks
JOV_API TASKHANDLE JovTaskCreate(JOVTASKENTRY entry, const char* name, uint8_t priority,
                                 uint32_t stackSize, void* param, uint16_t flags, TASKID* taskId);
JOV_API BOOL JovTaskSetPriority(TASKHANDLE task, uint8_t priority);
JOV_API BOOL JovTaskGetPriority(TASKHANDLE task, uint8_t* priority);
JOV_API BOOL JovTaskSetAffinity(TASKHANDLE task, uint32_t cpuId, uint8_t taskType);
JOV_API BOOL JovTaskSuspend(TASKHANDLE task);
JOV_API BOOL JovTaskResume(TASKHANDLE task);
JOV_API BOOL JovTaskTerminate(TASKHANDLE task);
JOV_API void JovTaskExit(void);
JOV_API TASKHANDLE JovTaskSelfHandle(void);
JOV_API TASKID JovTaskSelfID(void);
JOV_API BOOL JovTaskHandleVerify(TASKHANDLE task);
JOV_API void JovTaskDelay(uint32_t ms);
JOV_API void JovTaskSafe(void);
JOV_API void JovTaskUnsafe(void);
// Waits at most ms (JOV_WAIT_FOREVER: no limit) for the task to end; 1 when it has ended.
JOV_API BOOL JovTaskWait(TASKHANDLE task, uint32_t ms);
// Gives up a task handle (each handle from JovTaskCreate or JovTaskSelfHandle is closed once).
JOV_API BOOL JovTaskHandleClose(TASKHANDLE task);
JOV_API void JovSetPriRealTime(void);

// Mailboxes
JOV_API BOOL JovCreateMailbox(const char* name, uint32_t depth, uint32_t msgSize,
                              MAILBOXID* readEnd, MAILBOXID* writeEnd);
JOV_API void JovCloseMailbox(MAILBOXID readEnd, MAILBOXID writeEnd);
JOV_API BOOL JovSndMsg(MAILBOXID writeEnd, const uint8_t* data, uint32_t len, uint32_t timeout);
JOV_API BOOL JovRcvMsg(MAILBOXID readEnd, uint32_t timeout, uint8_t* buf, uint32_t len,
                       uint32_t* got);
JOV_API uint32_t JovMBAvailMsgs(MAILBOXID readEnd, uint32_t msgSize);

// Semaphores
JOV_API BOOL JovSemBCreate(SEMHANDLE* sem);
JOV_API BOOL JovSemCCreate(SEMHANDLE* sem, uint32_t initCount, uint32_t maxCount);
JOV_API BOOL JovSemTake(SEMHANDLE sem);
JOV_API BOOL JovSemTakeByTime(SEMHANDLE sem, uint32_t ms);
JOV_API BOOL JovSemGive(SEMHANDLE sem);
JOV_API BOOL JovSemDelete(SEMHANDLE sem);

// Sockets
JOV_API BOOL SockInit(void);
JOV_API BOOL SockSend(SOCKHANDLE sock, const uint8_t* data, uint32_t len);
JOV_API BOOL SockRecv(SOCKHANDLE sock, uint8_t* buf, uint32_t size, uint32_t* got);
JOV_API BOOL SockClose(SOCKHANDLE sock);
JOV_API BOOL SockCleanup(void);

// Serial ports
JOV_API SERIALHANDLE JovSerialOpen(uint8_t port);
JOV_API BOOL JovSerialClose(SERIALHANDLE h);
JOV_API BOOL JovSerialRead(SERIALHANDLE h, uint8_t* buf, uint32_t len, uint32_t* got);
JOV_API BOOL JovSerialWrite(SERIALHANDLE h, const uint8_t* buf, uint32_t len, uint32_t* written);
JOV_API BOOL JovGetCommTimeouts(SERIALHANDLE h, TJovCommTimeouts* timeouts);
JOV_API BOOL JovSetCommTimeouts(SERIALHANDLE h, const TJovCommTimeouts* timeouts);
JOV_API BOOL JovGetCommState(SERIALHANDLE h, TJovCommState* state);
JOV_API BOOL JovSetCommState(SERIALHANDLE h, const TJovCommState* state);
JOV_API BOOL JovClearCommError(SERIALHANDLE h, uint32_t* errors, TJovCommStat* stat);
JOV_API BOOL JovEscapeCommFunction(SERIALHANDLE h, uint32_t func);
JOV_API BOOL JovPurgeComm(SERIALHANDLE h, uint32_t flags);

// Clocks
JOV_API uint32_t JovTickGet(void);
JOV_API uint64_t _JovTickGet64(void);
JOV_API uint64_t JovTickGet64(void);
JOV_API uint32_t JovClkRateGet(void);

// System information
JOV_API BOOL JovGetCpuInfo(uint8_t* idlePercent);
JOV_API BOOL JovGetMemInfo(TJovMemInfo* info);
JOV_API BOOL JovGetDiskInfo(const char* path, TJovDiskInfo* info);
JOV_API BOOL JovGetTimeInfo(TJovTimeInfo* info);
JOV_API BOOL JovSetTimeInfo(const TJovTimeInfo* info);
JOV_API uint32_t JovAddrListGet(uint32_t* addrs, uint16_t maxCount);
JOV_API BOOL JovIsLocalHost(uint32_t ipNetOrder);
JOV_API BOOL JovGetEthernetAdapterInfoAll(TJovEthernetAdapterInfoAll* info);
JOV_API BOOL JovGetEthernetAdapterInfo(uint8_t index, TJovEthernetAdapterInfo* info);
JOV_API BOOL JovGetMemInfoEx(void);
JOV_API BOOL JovSetLogEventDataLength(void);

#ifdef __cplusplus
}
#endif
