// The interface object's life.
#include "core/interfacenormal.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>

namespace {

// Keeps one object in a unique_ptr guarded by a mutex and mirrors its address in an atomic
// pointer, so lookups take no lock. InterfaceNormal_Ensure locks only when the mirror is null;
// InterfaceNormal_Delete empties both under the same lock. A counter can make allocation attempts
// fail.
std::mutex g_lock;  // serialises making and deleting the object
std::unique_ptr<CInterfaceNormal> g_object;
std::atomic<CInterfaceNormal*> g_instance{nullptr};
std::atomic<int> g_failAllocations{0};

// One allocation attempt; null when it fails.
std::unique_ptr<CInterfaceNormal> Allocate() {
    // A count of 1 fails the first attempt and the retry succeeds; 2 makes both fail.
    if (g_failAllocations.load() > 0) {
        g_failAllocations.fetch_sub(1);
        return nullptr;
    }
    try {
        return std::make_unique<CInterfaceNormal>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

CInterfaceNormal* InterfaceNormal_Ensure() {
    if (CInterfaceNormal* object = g_instance.load()) {
        return object;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // Checked again under the lock: another thread may have made the object meanwhile.
    if (!g_object) {
        g_object = Allocate();
        if (!g_object) {
            g_object = Allocate();
        }
        g_instance.store(g_object.get());
    }
    return g_object.get();
}

CInterfaceNormal* InterfaceNormal_Get() {
    return g_instance.load();
}

void InterfaceNormal_Delete() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_instance.store(nullptr);
    g_object.reset();
}

void InterfaceNormal_FailAllocations(int count) {
    g_failAllocations.store(count);
}
