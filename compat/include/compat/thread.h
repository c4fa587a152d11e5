#pragma once
// Thread helpers over pthreads and the Linux scheduler interfaces.
#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace compat {

// Kernel thread id of the calling thread.
uint32_t CurrentThreadId();

void SleepMs(uint32_t ms);

// Starts a joinable thread running entry(arg) with at least the given stack size; its id goes to
// *thread. Returns false when the thread could not be created.
bool StartThread(void* (*entry)(void*), void* arg, size_t stackBytes, pthread_t* thread);

// Scheduling niceness of one thread (-20 most urgent .. 19 least). False on failure (errno kept).
bool SetThreadNice(uint32_t tid, int nice);
bool GetThreadNice(uint32_t tid, int* nice);

// Short thread name shown by the debugger and /proc (at most 15 characters are kept).
void SetCurrentThreadName(const char* name);

}  // namespace compat
