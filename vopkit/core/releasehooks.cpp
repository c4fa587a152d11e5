// What the library's release must stop first.
#include "core/releasehooks.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace {

std::mutex g_lock;
std::vector<ReleaseHook> g_hooks;

}  // namespace

bool ReleaseHooks_Add(ReleaseHook hook) {
    if (hook == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    if (std::find(g_hooks.begin(), g_hooks.end(), hook) != g_hooks.end()) {
        return true;
    }
    try {
        g_hooks.push_back(hook);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void ReleaseHooks_RunAll() {
    std::vector<ReleaseHook> hooks;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        hooks.swap(g_hooks);
    }
    // No lock is held while a hook joins its threads.
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) {
        (*it)();
    }
}
