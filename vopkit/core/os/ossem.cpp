// Semaphores of the OS layer: binary (one unit) and counting, with a maximum and timed takes.
#include <cstdint>
#include <new>

#include "compat/semaphore.h"
#include "vopkit/osapi.h"

struct OsSemObj {
    OsSemObj(int32_t initial, int32_t maximum) : sem(initial, maximum) {}
    compat::Semaphore sem;
};

namespace {

int Create(OS_SEM* sem, uint32_t initial, uint32_t maximum) {
    if (sem == nullptr) {
        return 0;
    }
    *sem = nullptr;
    if (maximum == 0 || maximum > INT32_MAX || initial > maximum) {
        return 0;
    }
    *sem =
        new (std::nothrow) OsSemObj(static_cast<int32_t>(initial), static_cast<int32_t>(maximum));
    return *sem != nullptr ? 1 : 0;
}

}  // namespace

extern "C" {

VYK_API int OsApi_SemBCreate(OS_SEM* sem) {
    return Create(sem, 1, 1);
}

VYK_API int OsApi_SemCCreate(OS_SEM* sem, uint32_t initCount, uint32_t maxCount) {
    return Create(sem, initCount, maxCount);
}

VYK_API int OsApi_SemTake(OS_SEM sem) {
    if (sem == nullptr) {
        return 0;
    }
    return sem->sem.Take(-1) ? 1 : 0;
}

VYK_API int OsApi_SemTakeByTime(OS_SEM sem, uint32_t ms) {
    if (sem == nullptr) {
        return 0;
    }
    return sem->sem.Take(static_cast<int64_t>(ms)) ? 1 : 0;
}

VYK_API int OsApi_SemGive(OS_SEM sem) {
    if (sem == nullptr) {
        return 0;
    }
    // A give that would pass the maximum fails and changes nothing.
    return sem->sem.Give() ? 1 : 0;
}

VYK_API int OsApi_SemDelete(OS_SEM sem) {
    if (sem == nullptr) {
        return 0;
    }
    delete sem;
    return 1;
}

VYK_API int OsApi_SemEffectiveGive(void) {
    return 1;
}

VYK_API int OsApi_SemEffectiveTake(void) {
    return 1;
}

}  // extern "C"
