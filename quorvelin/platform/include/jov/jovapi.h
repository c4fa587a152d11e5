#pragma once
// Export macro and the basic types of the Jov platform library's C interface.
#include <stddef.h>
#include <stdint.h>

#define JOV_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define JOV_EXTERN_C extern "C"
#else
#define JOV_EXTERN_C
#endif

#ifndef JOV_BOOL_DEFINED
#define JOV_BOOL_DEFINED
typedef int BOOL;
#endif
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A task handle names one task object of the library; 0 is no task.
typedef struct JovTaskObj* TASKHANDLE;
// Kernel thread id of a task.
typedef uint32_t TASKID;
// Body of a task: receives the parameter given to JovTaskCreate.
typedef void* (*JOVTASKENTRY)(void*);

// A semaphore handle; 0 is none.
typedef struct JovSemObj* SEMHANDLE;

// One end of a mailbox pipe: a descriptor number, never below 3; 0 is none.
typedef intptr_t MAILBOXID;

// A TCP socket descriptor; INVALID_SOCKET (-1) is none.
typedef int SOCKHANDLE;
#ifndef INVALID_SOCKET
#define INVALID_SOCKET (-1)
#endif

// A serial port descriptor; JOV_INVALID_SERIAL (-1) is a failed open, 0 is none.
typedef intptr_t SERIALHANDLE;
#define JOV_INVALID_SERIAL ((SERIALHANDLE)-1)

// Mailbox and semaphore time-outs in milliseconds: wait without limit.
#define JOV_WAIT_FOREVER 0xFFFFFFFFu
