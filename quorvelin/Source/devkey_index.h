#pragma once
// The first array index of each device key, for the device map's matching. An open-addressing
// table of (hash, index) pairs: the keys themselves are read from the device array, so a
// look-up touches one slot and then the element it was going to read anyway.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "devitem.h"

// A record's device key: up to its terminator or the end of the field.
inline std::string_view DevKeyOf(const TDevItem& item) {
    return std::string_view(item.szDevKey, strnlen(item.szDevKey, sizeof(item.szDevKey)));
}

class CDevKeyIndex {
public:
    void Clear();
    // Adds the element at index under its key unless the key already has an element (the
    // first one stays). devices is the array the indices point into.
    void Add(std::span<const TDevItem> devices, int index);
    // The first index with this key, -1 when none.
    int Find(std::span<const TDevItem> devices, std::string_view key) const;

private:
    struct Slot {
        uint32_t hash = 0;
        int32_t index = -1;  // -1: empty
    };
    static uint32_t Hash(std::string_view key);
    void Grow();

    std::vector<Slot> m_slots;  // a power of two, at most half full
    size_t m_count = 0;
};
