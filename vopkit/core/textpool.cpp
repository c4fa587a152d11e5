// The text pool of a request builder.
#include "core/textpool.h"

#include <new>

char* Alloc_TempStr(TTempStrPool& pool, int size) {
    if (size <= 0) {
        return nullptr;
    }
    for (auto& entry : pool) {
        if (entry) {
            continue;
        }
        try {
            // make_unique zeroes the array, which gives the bytes their promised value. If it
            // throws, the entry stays empty and a later call can still fill it.
            entry = std::make_unique<char[]>(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return entry.get();
    }
    return nullptr;
}

void Free_TempStr(TTempStrPool& pool) {
    for (auto& entry : pool) {
        entry.reset();
    }
}
