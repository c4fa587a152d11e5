#pragma once
// Counts of this process's threads and open descriptors, for tests that start and stop things.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace testsupport {

inline size_t CountEntries(const char* dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                ++n;
            }
        }
        closedir(d);
    }
    return n;
}

inline size_t OpenDescriptors() {
    return CountEntries("/proc/self/fd");
}

// This process's threads. ThreadSanitizer starts a helper thread of its own when the process
// creates its first thread; one short-lived thread before the first count makes every count,
// the baseline included, hold it.
inline size_t Threads() {
#if defined(__SANITIZE_THREAD__)
    static const bool helperStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)helperStarted;
#endif
    return CountEntries("/proc/self/task");
}

// This process's threads other than those of Qt's global thread pool ("Thread (pooled)"), which
// Qt starts and lets expire by itself.
inline size_t ThreadsOutsideQtPool() {
    Threads();  // holds ThreadSanitizer's helper in every count, as Threads() does
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') {
                continue;
            }
            std::string name;
            std::getline(std::ifstream(std::string("/proc/self/task/") + e->d_name + "/comm"),
                         name);
            n += name == "Thread (pooled)" ? 0 : 1;
        }
        closedir(d);
    }
    return n;
}

// The thread count once it has fallen to want or below, waiting at most 3 s: a thread that has
// said it ended may still be leaving the kernel for a moment.
inline size_t SettledThreads(size_t want) {
    size_t n = Threads();
    for (int i = 0; i < 300 && n > want; ++i) {
        usleep(10000);
        n = Threads();
    }
    return n;
}

}  // namespace testsupport
