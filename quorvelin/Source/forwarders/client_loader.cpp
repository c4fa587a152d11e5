// Loading, starting, releasing and unloading the client library "vopkit" and the media library
// "glintavo", and the lookup of a forwarder's name in them.
#include <dlfcn.h>
#include <limits.h>

#include <chrono>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "forwarders/client_libraries.h"
#include "forwarders/forwarder_export.h"
#include "forwarders/forwarders.h"
#include "public.h"

std::atomic<void*> g_hVopkit{nullptr};
std::atomic<void*> g_hGlintavo{nullptr};

namespace {

constexpr const char* kClientFile = "vopkit.dll";
constexpr const char* kMediaFile = "glintavo.dll";
// The pause between releasing the media library and the client library.
constexpr auto kReleasePause = std::chrono::milliseconds(200);

// Serialises loading and unloading; forwarders never take it. Recursive so that a library that
// calls back into the loader while it is being started finds it usable.
std::recursive_mutex& LoaderMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

// Calls an entry of a library, counted so that the library stays loaded during the call.
intptr_t CallCounted(void* entry, std::initializer_list<intptr_t> words) {
    CLibraryUseGuard::CUse use(qvfwd::ClientLibraryUse());
    return qvfwd::CallWords(entry, std::data(words), words.size());
}

// Loads a library file of the program folder into slot. A handle that was there already is
// replaced by the new one and its reference dropped, so one unload always closes the file.
bool LoadInto(std::atomic<void*>& slot, const char* fileName) {
    const std::string path = GetAppDirA() + OstrawickFileName(fileName);
    if (path.size() >= PATH_MAX) {
        return false;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return false;
    }
    void* old = slot.exchange(handle);
    if (old != nullptr && (old == handle || qvfwd::ClientLibraryUse().WaitIdle())) {
        dlclose(old);
    }
    return true;
}

// Takes a library out of the forwarders' reach, waits until no call runs inside it and closes
// it. False, with the handle left set, when the calling thread itself runs inside a library call
// or the close fails.
bool Unload(std::atomic<void*>& slot) {
    CLibraryUseGuard& use = qvfwd::ClientLibraryUse();
    if (use.InsideCall()) {
        return false;
    }
    void* handle = slot.exchange(nullptr);
    if (handle == nullptr) {
        return true;
    }
    use.WaitIdle();
    if (dlclose(handle) != 0) {
        void* expected = nullptr;
        slot.compare_exchange_strong(expected, handle);
        return false;
    }
    return true;
}

}  // namespace

namespace qvfwd {

CLibraryUseGuard& ClientLibraryUse() {
    static CLibraryUseGuard guard;
    return guard;
}

void* FindInLibrary(void* handle, const char* name) {
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

}  // namespace qvfwd

QV_EXPORT int VYK_InitDll(const char* fileName, int shellPort, uint8_t flag, int* error) {
    if (fileName == nullptr) {
        return 1;
    }
    std::lock_guard lock(LoaderMutex());
    const std::string name = fileName;
    const bool client = name == kClientFile;
    const bool media = name == kMediaFile;
    if (!client && !media) {
        return 1;
    }
    if (!LoadInto(client ? g_hVopkit : g_hGlintavo, fileName)) {
        if (error != nullptr) {
            *error = VYK_ERR_LOAD;
        }
        return 0;
    }
    const char* entryName = client ? "VYK_InitDll" : "MED_InitMedia";
    void* clientEntry = qvfwd::FindInLibrary(g_hVopkit.load(), entryName);
    void* mediaEntry = qvfwd::FindInLibrary(g_hGlintavo.load(), entryName);
    if (client) {
        const std::initializer_list<intptr_t> words = {shellPort, flag,
                                                       reinterpret_cast<intptr_t>(error)};
        int32_t clientResult = 1;
        if (clientEntry != nullptr) {
            clientResult = static_cast<int32_t>(CallCounted(clientEntry, words));
        }
        if (mediaEntry != nullptr) {
            CallCounted(mediaEntry, words);
        }
        return clientResult == 0 ? 0 : 1;
    }
    for (void* entry : {clientEntry, mediaEntry}) {
        if (entry != nullptr) {
            CallCounted(entry, {shellPort, flag, 1});
        }
    }
    return 1;
}

QV_EXPORT int MED_FreeMedia(void) {
    std::lock_guard lock(LoaderMutex());
    void* clientEntry = qvfwd::FindInLibrary(g_hVopkit.load(), "MED_FreeMedia");
    void* mediaEntry = qvfwd::FindInLibrary(g_hGlintavo.load(), "MED_FreeMedia");
    for (void* entry : {clientEntry, mediaEntry}) {
        if (entry != nullptr) {
            CallCounted(entry, {});
        }
    }
    Unload(g_hGlintavo);
    return 1;
}

QV_EXPORT int VYK_ReleaseDll(void* reserved) {
    std::lock_guard lock(LoaderMutex());
    if (g_hGlintavo.load() != nullptr) {
        MED_FreeMedia();
    }
    std::this_thread::sleep_for(kReleasePause);
    if (g_hVopkit.load() == nullptr) {
        return 1;
    }
    void* clientEntry = qvfwd::FindInLibrary(g_hVopkit.load(), "VYK_ReleaseDll");
    void* mediaEntry = qvfwd::FindInLibrary(g_hGlintavo.load(), "VYK_ReleaseDll");
    for (void* entry : {clientEntry, mediaEntry}) {
        if (entry != nullptr) {
            CallCounted(entry, {reinterpret_cast<intptr_t>(reserved)});
        }
    }
    Unload(g_hVopkit);
    return 1;
}
