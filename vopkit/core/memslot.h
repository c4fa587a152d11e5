#pragma once
// The library's preallocated request and reply buffers ("slots") in three size classes.
// Every camera call takes one send slot and one receive slot of its class and gives both back
// before it returns, so no call allocates its buffers. The state is process-wide.
#include <cstddef>
#include <cstdint>

#include "vopkit/vykmemslot.h"

class CMemeryManager {
public:
    CMemeryManager() = delete;

    // Slot classes: sizes and counts.
    static constexpr int kLargeClass = 1;
    static constexpr int kMiddleClass = 2;
    static constexpr int kSmallClass = 3;
    static constexpr size_t kLargeSlots = 16;
    static constexpr size_t kMiddleSlots = 64;
    static constexpr size_t kSmallSlots = 256;
    static constexpr size_t kLargeSlotBytes = 40960;
    static constexpr size_t kMiddleSlotBytes = 4096;
    static constexpr size_t kSmallSlotBytes = 1024;

    // Allocates every slot's buffer with all slots free and sets the pools-ready flag. A buffer
    // that cannot be allocated leaves its slot without one; such a slot is never handed out.
    // Does nothing while the pools are ready. Always returns 1.
    static int Init();

    // Clears the pools-ready flag and frees every buffer; nothing is handed out until the next
    // Init. Safe to repeat. Always returns 1.
    static int Release();

    // Whether the pools are allocated.
    static bool IsReady();

    // Takes the first free slot (in index order) of the class that has a buffer and stores its
    // index in *index; -1 when the class has no free slot or the class is not 1, 2 or 3.
    static void LockSlot(int slotClass, int* index);

    // Stores both classes in *lock, then takes the send slot and the receive slot.
    static void lock(int sendClass, int rcvClass, TMemLockInfo* lock);

    // Gives back the send slot and then the receive slot of *lock (an index of -1, or one
    // outside its class, is skipped) and marks both as not obtained, so that giving back the
    // same record twice cannot free a slot that another call has taken since.
    static void unlock(TMemLockInfo* lock);

    // The buffer of the send (receive) slot of *lock; nullptr when its class is not 1, 2 or 3 or
    // its index lies outside the class.
    static char* GetSendMem(const TMemLockInfo* lock);
    static char* GetRcvMem(const TMemLockInfo* lock);

    // Bytes per slot of the class (what a request or reply in it may occupy); 0 for a class
    // that is not 1, 2 or 3.
    static size_t SlotSize(int slotClass);

    // Number of slots of the class; 0 for a class that is not 1, 2 or 3.
    static size_t SlotCount(int slotClass);
};
