#pragma once
// Caller memory between guard bytes that no call may touch, for the tests of exports that take
// the caller's buffer sizes: a call that writes past what it was given changes a guard.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace e2etest {

inline constexpr char kGuard = '#';

class Guarded {
public:
    // n bytes, starting as fill, between guards.
    explicit Guarded(size_t n, char fill = kGuard) : m_bytes(n + 2 * kGuardBytes, kGuard), m_n(n) {
        std::memset(inside(), fill, n);
    }
    char* inside() { return m_bytes.data() + kGuardBytes; }
    template <typename T>
    T* as() {
        return reinterpret_cast<T*>(inside());
    }
    size_t size() const { return m_n; }
    // The inside up to its first NUL, never beyond it.
    std::string text() { return std::string(inside(), strnlen(inside(), m_n)); }
    bool GuardsKept() const {
        for (size_t i = 0; i < kGuardBytes; ++i) {
            if (m_bytes[i] != kGuard || m_bytes[kGuardBytes + m_n + i] != kGuard) {
                return false;
            }
        }
        return true;
    }

private:
    static constexpr size_t kGuardBytes = 32;
    std::vector<char> m_bytes;
    size_t m_n;
};

}  // namespace e2etest
