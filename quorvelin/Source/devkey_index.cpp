// The first array index of each device key.
#include "devkey_index.h"

#include <algorithm>

// Slots hold only array positions, so after the device array is reordered or shortened the index
// has to be cleared and filled again.
void CDevKeyIndex::Clear() {
    m_slots.clear();
    m_count = 0;
}

uint32_t CDevKeyIndex::Hash(std::string_view key) {
    // FNV-1a: keys are short texts that differ in their MAC digits.
    uint32_t hash = 2166136261u;
    for (const char c : key) {
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    }
    return hash;
}

void CDevKeyIndex::Add(std::span<const TDevItem> devices, int index) {
    // Growing before the insertion keeps at least half the slots empty, which is what lets the
    // probe loops here and in Find end. With 64 slots, the 33rd key gives 66 > 64 and the table
    // doubles to 128.
    if ((m_count + 1) * 2 > m_slots.size()) {
        Grow();
    }
    const std::string_view key = DevKeyOf(devices[index]);
    const uint32_t hash = Hash(key);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.index < 0) {
            slot.hash = hash;
            slot.index = index;
            ++m_count;
            return;
        }
        if (slot.hash == hash && DevKeyOf(devices[slot.index]) == key) {
            return;  // the first element with the key stays
        }
    }
}

int CDevKeyIndex::Find(std::span<const TDevItem> devices, std::string_view key) const {
    if (m_slots.empty()) {
        return -1;
    }
    const uint32_t hash = Hash(key);
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = m_slots[i];
        // Keys are never removed singly, so an empty slot on the probe path proves the key absent.
        if (slot.index < 0) {
            return -1;
        }
        if (slot.hash == hash && DevKeyOf(devices[slot.index]) == key) {
            return slot.index;
        }
    }
}

void CDevKeyIndex::Grow() {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    const size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.index < 0) {
            continue;
        }
        // The stored hash gives the new place without reading the device array. Keys in the old
        // table are already distinct, so the first empty slot will do.
        size_t i = slot.hash & mask;
        while (m_slots[i].index >= 0) {
            i = (i + 1) & mask;
        }
        m_slots[i] = slot;
    }
}
