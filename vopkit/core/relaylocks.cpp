// The relay tables' locks. The mutexes themselves live for the whole process, so a relay that
// still holds one while the release deletes it never sees a destroyed mutex; only the created
// flags come and go.
#include "core/relaylocks.h"

#include <atomic>

namespace {

std::mutex g_videoLock;
std::mutex g_metaLock;
std::atomic<bool> g_videoCreated{false};
std::atomic<bool> g_metaCreated{false};

}  // namespace

void RelayLocks_CreateVideo() {
    g_videoCreated.store(true);
}

void RelayLocks_CreateMeta() {
    g_metaCreated.store(true);
}

void RelayLocks_DeleteAll() {
    g_videoCreated.store(false);
    g_metaCreated.store(false);
}

std::mutex* RelayLocks_Video() {
    return g_videoCreated.load() ? &g_videoLock : nullptr;
}

std::mutex* RelayLocks_Meta() {
    return g_metaCreated.load() ? &g_metaLock : nullptr;
}
