#pragma once
// A device record as raw bytes: values put at their fixed offsets, little-endian, then read back
// into a TDevItem, so a test checks the layout rather than the compiler's idea of it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ostrawick/records.h"
#include "support/packed_field.h"

using DevItemImage = std::array<uint8_t, sizeof(TDevItem)>;

inline void PutU16(DevItemImage& img, size_t off, uint16_t v) {
    img[off] = static_cast<uint8_t>(v);
    img[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(DevItemImage& img, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        img[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

inline void PutText(DevItemImage& img, size_t off, const std::string& s) {
    std::memcpy(img.data() + off, s.data(), s.size());
}

inline TDevItem FromImage(const DevItemImage& img) {
    TDevItem item;
    std::memcpy(&item, img.data(), sizeof(item));
    return item;
}
