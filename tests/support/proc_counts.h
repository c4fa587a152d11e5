#pragma once
// Counts of this process's threads and open descriptors, for tests that start and stop things.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>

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

// The thread count once it has fallen to want or below, waiting at most 3 s: a thread that has
// said it ended may still be leaving the kernel for a moment.
inline size_t SettledThreads(size_t want) {
    size_t n = CountEntries("/proc/self/task");
    for (int i = 0; i < 300 && n > want; ++i) {
        usleep(10000);
        n = CountEntries("/proc/self/task");
    }
    return n;
}

}  // namespace testsupport
