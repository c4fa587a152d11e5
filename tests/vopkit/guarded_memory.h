#pragma once
// Guarded caller memory (e2e_guarded.h) seen as the buffers of exports that take the caller's
// sizes: text buffers and records that start with a chosen fill, so that a test tells what a
// call wrote from what it left.
#include <cstddef>
#include <cstring>
#include <string>

#include "e2e_guarded.h"

namespace e2etest {

inline constexpr char kGuard = static_cast<char>(kGuardByte);

class Guarded : public GuardedBytes {
public:
    // n bytes, starting as fill, between guards.
    explicit Guarded(size_t n, char fill = kGuard) : GuardedBytes(n) {
        std::memset(get(), fill, n);
    }
    char* inside() { return static_cast<char*>(get()); }
    template <typename T>
    T* as() {
        return static_cast<T*>(get());
    }
    // The inside up to its first NUL, never beyond it.
    std::string text() { return std::string(inside(), strnlen(inside(), size())); }
};

}  // namespace e2etest
