// Binary and counting semaphores with library-wide use counters.
#include <memory>
#include <new>

#include "compat/semaphore.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"
#include "src/jovsemstats.h"

struct JovSemObj {
    JovSemObj(int32_t initial, int32_t maximum) : sem(initial, maximum) {}
    compat::Semaphore sem;
};

// The function-local static is built on first use, and thread-safely, so semaphores created during
// static initialisation in other files already find working counters.
TJovSemStats& JovSemStats() {
    static TJovSemStats stats;
    return stats;
}

namespace {

// The call counters are statistics only: a plain read and write, not a locked increment, keeps
// them off the hot path of every lock (an increment lost under contention does not matter).
void CountCall(std::atomic<uint32_t>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void SemCountInc() {
    TJovSemStats& s = JovSemStats();
    uint32_t live = s.dwLive.fetch_add(1, std::memory_order_relaxed) + 1;
    uint32_t top = s.dwTop.load(std::memory_order_relaxed);
    // Raises the peak without a lock. A failed exchange reloads top: with live 6 and top 5, if
    // another task stores 7 first, top becomes 7 and the loop ends without lowering it.
    while (live > top && !s.dwTop.compare_exchange_weak(top, live, std::memory_order_relaxed)) {
    }
}

void SemCountDec() {
    TJovSemStats& s = JovSemStats();
    uint32_t live = s.dwLive.load(std::memory_order_relaxed);
    do {
        // Tested again after each failed exchange, which reloads live, so the counter stops at 0
        // and cannot wrap to 4294967295.
        if (live == 0) {
            JovLog(1, "[jov][error] _jovSemCountDec:can not decrease\n");
            return;
        }
    } while (!s.dwLive.compare_exchange_weak(live, live - 1, std::memory_order_relaxed));
}

BOOL SemCreate(SEMHANDLE* sem, uint32_t initial, uint32_t maximum) {
    if (sem == nullptr) {
        return 0;
    }
    SemCountInc();
    // Keeps both casts below within int32_t, as initial may not exceed maximum. Counts of 3 with a
    // maximum of 2 are refused, and the caller's handle is set to null.
    if (maximum == 0 || maximum > INT32_MAX || initial > maximum) {
        *sem = nullptr;
        return 0;
    }
    *sem =
        new (std::nothrow) JovSemObj(static_cast<int32_t>(initial), static_cast<int32_t>(maximum));
    // The nothrow new yields null when memory runs out, so this failure also leaves a null handle
    // and returns 0.
    return *sem != nullptr ? 1 : 0;
}

}  // namespace

extern "C" {

BOOL JovSemBCreate(SEMHANDLE* sem) {
    return SemCreate(sem, 1, 1);
}

BOOL JovSemCCreate(SEMHANDLE* sem, uint32_t initCount, uint32_t maxCount) {
    return SemCreate(sem, initCount, maxCount);
}

BOOL JovSemTake(SEMHANDLE sem) {
    CountCall(JovSemStats().dwTake);
    if (sem == nullptr) {
        return 0;
    }
    return sem->sem.Take(-1) ? 1 : 0;
}

BOOL JovSemTakeByTime(SEMHANDLE sem, uint32_t ms) {
    CountCall(JovSemStats().dwTake);
    if (sem == nullptr) {
        return 0;
    }
    // Widened to 64 bits so that a long wait such as 3000000000 ms stays positive and is not taken
    // for the -1 that means no limit.
    const int64_t timeout = ms == JOV_WAIT_FOREVER ? -1 : static_cast<int64_t>(ms);
    return sem->sem.Take(timeout) ? 1 : 0;
}

BOOL JovSemGive(SEMHANDLE sem) {
    CountCall(JovSemStats().dwGive);
    if (sem == nullptr) {
        return 0;
    }
    return sem->sem.Give() ? 1 : 0;
}

BOOL JovSemDelete(SEMHANDLE sem) {
    SemCountDec();
    if (sem == nullptr) {
        return 0;
    }
    // Frees the object at the end of the scope. The caller's handle still holds the old address,
    // so no task may be using it now or use it later.
    std::unique_ptr<JovSemObj> owned(sem);
    return 1;
}

}  // extern "C"
