// The three slot pools. A slot is taken by switching its busy flag from 0 to 1 with one
// compare-and-exchange and given back by storing 0, so takes and give-backs from any number of
// threads never hand one slot to two callers, without a lock. The acquire on the take and the
// release on the give-back order the previous holder's use of the buffer before the next one.
#include "core/memslot.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>

#include "vopkit/osapi.h"

namespace {

struct Slot {
    std::unique_ptr<char[]> buffer;  // null when the pools are released or allocation failed
    std::atomic<int32_t> busy{0};    // 0 free, 1 taken
};

template <size_t N>
struct Pool {
    std::array<Slot, N> slots;
};

struct Pools {
    Pool<CMemeryManager::kLargeSlots> large;
    Pool<CMemeryManager::kMiddleSlots> middle;
    Pool<CMemeryManager::kSmallSlots> small;
    std::atomic<bool> ready{false};
    std::mutex startStop;  // serialises Init and Release with each other
};

Pools& State() {
    static Pools pools;
    return pools;
}

// The slots of a class and their size; empty for a class that is not 1, 2 or 3.
struct ClassView {
    Slot* slots = nullptr;
    size_t count = 0;
    size_t bytes = 0;
};

ClassView ViewOf(int slotClass) {
    Pools& p = State();
    switch (slotClass) {
        case CMemeryManager::kLargeClass:
            return {p.large.slots.data(), p.large.slots.size(), CMemeryManager::kLargeSlotBytes};
        case CMemeryManager::kMiddleClass:
            return {p.middle.slots.data(), p.middle.slots.size(), CMemeryManager::kMiddleSlotBytes};
        case CMemeryManager::kSmallClass:
            return {p.small.slots.data(), p.small.slots.size(), CMemeryManager::kSmallSlotBytes};
        default:
            return {};
    }
}

// The slot at index of the class; nullptr when the class or the index is out of range.
Slot* SlotAt(int slotClass, int32_t index) {
    const ClassView view = ViewOf(slotClass);
    if (index < 0 || static_cast<size_t>(index) >= view.count) {
        return nullptr;
    }
    return &view.slots[index];
}

void GiveBack(int slotClass, int32_t index) {
    if (Slot* slot = SlotAt(slotClass, index)) {
        slot->busy.store(0, std::memory_order_release);
    }
}

std::unique_ptr<char[]> NewBuffer(size_t bytes) {
    try {
        return std::make_unique<char[]>(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

int CMemeryManager::Init() {
    Pools& p = State();
    std::lock_guard<std::mutex> guard(p.startStop);
    if (p.ready.load(std::memory_order_acquire)) {
        return 1;
    }
    for (int c = kLargeClass; c <= kSmallClass; ++c) {
        const ClassView view = ViewOf(c);
        for (size_t i = 0; i < view.count; ++i) {
            view.slots[i].busy.store(0, std::memory_order_relaxed);
            view.slots[i].buffer = NewBuffer(view.bytes);
        }
    }
    p.ready.store(true, std::memory_order_release);
    return 1;
}

int CMemeryManager::Release() {
    TraceInfo("CMemeryManager Release");
    Pools& p = State();
    std::lock_guard<std::mutex> guard(p.startStop);
    p.ready.store(false, std::memory_order_release);
    for (int c = kLargeClass; c <= kSmallClass; ++c) {
        const ClassView view = ViewOf(c);
        for (size_t i = 0; i < view.count; ++i) {
            view.slots[i].buffer.reset();
        }
    }
    return 1;
}

bool CMemeryManager::IsReady() {
    return State().ready.load(std::memory_order_acquire);
}

void CMemeryManager::LockSlot(int slotClass, int* index) {
    if (index == nullptr) {
        return;
    }
    *index = -1;
    const ClassView view = ViewOf(slotClass);
    for (size_t i = 0; i < view.count; ++i) {
        Slot& slot = view.slots[i];
        if (!slot.buffer || slot.busy.load(std::memory_order_relaxed) != 0) {
            continue;
        }
        int32_t expected = 0;
        if (slot.busy.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                              std::memory_order_relaxed)) {
            *index = static_cast<int>(i);
            return;
        }
    }
}

void CMemeryManager::lock(int sendClass, int rcvClass, TMemLockInfo* lock) {
    if (lock == nullptr) {
        return;
    }
    lock->sendType = sendClass;
    lock->rcvType = rcvClass;
    int sendIndex = -1;
    int rcvIndex = -1;
    LockSlot(sendClass, &sendIndex);
    LockSlot(rcvClass, &rcvIndex);
    lock->sendIndex = sendIndex;
    lock->rcvIndex = rcvIndex;
    TraceInfo("CMemeryManager::lock memery sendIndex = %d, rcvIndex = %d  ", sendIndex, rcvIndex);
}

void CMemeryManager::unlock(TMemLockInfo* lock) {
    if (lock == nullptr) {
        return;
    }
    const int32_t sendIndex = lock->sendIndex;
    const int32_t rcvIndex = lock->rcvIndex;
    GiveBack(lock->sendType, sendIndex);
    GiveBack(lock->rcvType, rcvIndex);
    lock->sendIndex = -1;
    lock->rcvIndex = -1;
    TraceInfo("CMemeryManager::unlock memery sendIndex = %d, rcvIndex = %d  ", sendIndex, rcvIndex);
}

char* CMemeryManager::GetSendMem(const TMemLockInfo* lock) {
    if (lock == nullptr) {
        return nullptr;
    }
    const Slot* slot = SlotAt(lock->sendType, lock->sendIndex);
    return slot != nullptr ? slot->buffer.get() : nullptr;
}

char* CMemeryManager::GetRcvMem(const TMemLockInfo* lock) {
    if (lock == nullptr) {
        return nullptr;
    }
    const Slot* slot = SlotAt(lock->rcvType, lock->rcvIndex);
    return slot != nullptr ? slot->buffer.get() : nullptr;
}

size_t CMemeryManager::SlotSize(int slotClass) {
    return ViewOf(slotClass).bytes;
}

size_t CMemeryManager::SlotCount(int slotClass) {
    return ViewOf(slotClass).count;
}
