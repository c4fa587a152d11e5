#pragma once
// A caller's buffer inside guard bytes: every byte starts as '#', and a call given the buffer
// must leave the guards as they are.
#include <cstddef>
#include <cstring>

namespace e2etest {

template <size_t N>
struct GuardedBytes {
    GuardedBytes() { std::memset(this, '#', sizeof(*this)); }

    // The buffer as the record a call takes, and a copy of it.
    template <typename T>
    T* As() {
        static_assert(sizeof(T) <= N);
        return reinterpret_cast<T*>(bytes);
    }
    template <typename T>
    T Copy() const {
        static_assert(sizeof(T) <= N);
        T out;
        std::memcpy(&out, bytes, sizeof(out));
        return out;
    }

    bool GuardsKept() const {
        return All(before, sizeof(before), '#') && All(after, sizeof(after), '#');
    }
    // The first n bytes of the buffer are all 0, or all as they started.
    bool Cleared(size_t n = N) const { return All(bytes, n, 0); }
    bool Untouched(size_t n = N) const { return All(bytes, n, '#'); }

    char before[32];
    char bytes[N];
    char after[32];

private:
    static bool All(const char* at, size_t n, char c) {
        for (size_t i = 0; i < n; ++i) {
            if (at[i] != c) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace e2etest
