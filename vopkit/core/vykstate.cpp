// Whether the library is started.
#include "core/vykstate.h"

#include <atomic>

namespace {
std::atomic<bool> g_started{false};
}  // namespace

bool VykIsStarted() {
    return g_started.load();
}

void VykSetStarted(bool started) {
    g_started.store(started);
}
