// The binding to the discovery library: loading, lookup by name at every call, exit and unload.
#include "ostrawick_binding.h"

#include <dlfcn.h>

#include <mutex>

#include "public.h"

std::atomic<void*> g_hOstrawick{nullptr};

namespace {

// Serialises load and unload; calls only read the handle.
std::mutex& LoadMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& LastError() {
    static std::string text;
    return text;
}

}  // namespace

std::string OstrawickFileName(const std::string& logicalName) {
    std::string base = logicalName;
    const std::string dll = ".dll";
    if (base.size() >= dll.size() && base.compare(base.size() - dll.size(), dll.size(), dll) == 0) {
        base.resize(base.size() - dll.size());
    }
    return "lib" + base + ".so";
}

bool LoadOstrawick(const std::string& folder) {
    std::lock_guard lock(LoadMutex());
    if (g_hOstrawick.load() != nullptr) {
        return true;
    }
    std::string dir = folder.empty() ? GetAppDirA() : folder;
    if (!dir.empty() && dir.back() != '/') {
        dir += '/';
    }
    // An absolute or relative path with a slash keeps dlopen from searching anywhere else.
    const std::string path = dir + OstrawickFileName("Ostrawick");
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        LastError() = reason != nullptr ? reason : "cannot load " + path;
        return false;
    }
    LastError().clear();
    g_hOstrawick.store(handle);
    return true;
}

std::string LastOstrawickError() {
    std::lock_guard lock(LoadMutex());
    return LastError();
}

bool UnloadOstrawick() {
    std::lock_guard lock(LoadMutex());
    void* handle = g_hOstrawick.load();
    if (handle == nullptr) {
        return true;
    }
    // The library's threads may still call back into the program until ExitOstrawick reports
    // them stopped; closing before that would pull the code out from under them.
    if (CallOstrawick<PFN_ExitOstrawick>("ExitOstrawick") == 0) {
        return false;
    }
    g_hOstrawick.store(nullptr);
    dlclose(handle);
    return true;
}

void* FindOstrawickEntry(const char* name) {
    void* handle = g_hOstrawick.load();
    if (handle == nullptr) {
        return nullptr;
    }
    return dlsym(handle, name);
}
