#include "compat/thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace compat {
namespace {
// Windows reserves at least 1 MB of stack for every thread whatever commit size is asked;
// the callers' small sizes are commit sizes, so keep the same floor here.
constexpr size_t kMinStack = 1024 * 1024;
}  // namespace

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

void SleepMs(uint32_t ms) {
    timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

bool StartThread(void* (*entry)(void*), void* arg, size_t stackBytes, pthread_t* thread) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attr, std::max(stackBytes, kMinStack));
    int rc = pthread_create(thread, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

bool SetThreadNice(uint32_t tid, int nice) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

bool GetThreadNice(uint32_t tid, int* nice) {
    errno = 0;
    int v = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (v == -1 && errno != 0) {
        return false;
    }
    *nice = v;
    return true;
}

void SetCurrentThreadName(const char* name) {
    if (name == nullptr || *name == '\0') {
        return;
    }
    char shortName[16];
    std::strncpy(shortName, name, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    pthread_setname_np(pthread_self(), shortName);
}

}  // namespace compat
