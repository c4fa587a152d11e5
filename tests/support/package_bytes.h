#pragma once
// Package bytes for upload tests: a xorshift stream with CR, LF and hyphens among the bytes, so
// that multipart and line framing meet them; the same seed and size give the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string PackageBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const uint8_t b = static_cast<uint8_t>(x >> 8);
        bytes[i] = static_cast<char>(b % 5 == 0 ? "\r\n-"[b % 3] : b);
    }
    return bytes;
}

}  // namespace testsupport
