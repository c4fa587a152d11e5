#pragma once
// Block pools: 17 size classes from 64 bytes to 4 MB behind JovAllocMem / JovFreeMem.
#include "jov/jovapi.h"

#define JOV_MAX_ALLOC_SIZE 0x400000u

#ifdef __cplusplus
extern "C" {
#endif

JOV_API void* JovAllocMem(uint32_t size);
JOV_API void JovFreeMem(void* p);
JOV_API BOOL JovSetMemCheck(BOOL flag);

#ifdef __cplusplus
}
#endif
