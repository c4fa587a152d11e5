// The discovery library's loader, release and forwarders, on top of the program's binding to it
// (ostrawick_binding.h). Forwarder calls are counted so that the release closes the library only
// when none runs inside it.
#include <mutex>

#include "forwarders/forwarder_export.h"
#include "forwarders/forwarders.h"
#include "forwarders/library_use_guard.h"
#include "public.h"

namespace {

CLibraryUseGuard& DiscoveryUse() {
    static CLibraryUseGuard guard;
    return guard;
}

std::mutex& DiscoveryLoaderMutex() {
    static std::mutex mutex;
    return mutex;
}

// One forwarder call: 1 when the entry returned nonzero, 0 when it returned 0 or when the library
// or the entry is missing (also while the library is being released).
intptr_t ForwardToDiscovery(const char* name, const intptr_t* words, size_t count) {
    CLibraryUseGuard::CUse use(DiscoveryUse());
    if (!use.Admitted()) {
        return 0;
    }
    void* entry = FindOstrawickEntry(name);
    if (entry == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(qvfwd::CallWords(entry, words, count)) != 0 ? 1 : 0;
}

}  // namespace

QV_EXPORT int QUORVELIN_InitDll(OstrawickAckCB callback, void* user) {
    std::lock_guard lock(DiscoveryLoaderMutex());
    CLibraryUseGuard::CUse use(DiscoveryUse());
    if (!use.Admitted() || !LoadOstrawick(GetAppDirA())) {
        return 0;
    }
    if (ostrawick::InitOstrawick() == 0) {
        return 0;
    }
    return ostrawick::SetMsgAckCB(callback, user) != 0 ? 1 : 0;
}

QV_EXPORT int QUORVELIN_ReleaseDll(void) {
    std::lock_guard lock(DiscoveryLoaderMutex());
    if (g_hOstrawick.load() == nullptr) {
        return 1;
    }
    CLibraryUseGuard& use = DiscoveryUse();
    // A forwarder call that releases the library would wait for itself.
    if (use.InsideCall()) {
        return 0;
    }
    use.Shut();
    use.WaitIdle();
    const bool unloaded = UnloadOstrawick();
    use.Reopen();
    return unloaded ? 1 : 0;
}

// One forwarder per row of the discovery library's list of entries, with the row's argument words.
#define QV_DISCOVERY(name, argc)                                \
    QV_EXPORT intptr_t name(QV_PARAMS_##argc) {                 \
        const std::array<intptr_t, argc> words{QV_ARGS_##argc}; \
        return ForwardToDiscovery(#name, words.data(), argc);   \
    }
#define OSTRAWICK_ENTRY(name, words, signature) QV_DISCOVERY(name, words)
#define OSTRAWICK_FORWARDER_ONLY(name, words) QV_DISCOVERY(name, words)
#include "ostrawick/entries.inc"
#undef QV_DISCOVERY
