#pragma once
// Calling a library entry found by name with the caller's argument words, unchanged. A forwarder
// does not interpret its arguments: each is one pointer-sized word, passed on in the same order,
// so numbers, pointers and handles reach the entry exactly as the caller gave them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

// Parameter and argument lists of 0 to 11 words, for the forwarders made from the tables.
#define QV_PARAMS_0 void
#define QV_PARAMS_1 intptr_t a1
#define QV_PARAMS_2 QV_PARAMS_1, intptr_t a2
#define QV_PARAMS_3 QV_PARAMS_2, intptr_t a3
#define QV_PARAMS_4 QV_PARAMS_3, intptr_t a4
#define QV_PARAMS_5 QV_PARAMS_4, intptr_t a5
#define QV_PARAMS_6 QV_PARAMS_5, intptr_t a6
#define QV_PARAMS_7 QV_PARAMS_6, intptr_t a7
#define QV_PARAMS_8 QV_PARAMS_7, intptr_t a8
#define QV_PARAMS_9 QV_PARAMS_8, intptr_t a9
#define QV_PARAMS_10 QV_PARAMS_9, intptr_t a10
#define QV_PARAMS_11 QV_PARAMS_10, intptr_t a11
#define QV_ARGS_0
#define QV_ARGS_1 a1
#define QV_ARGS_2 QV_ARGS_1, a2
#define QV_ARGS_3 QV_ARGS_2, a3
#define QV_ARGS_4 QV_ARGS_3, a4
#define QV_ARGS_5 QV_ARGS_4, a5
#define QV_ARGS_6 QV_ARGS_5, a6
#define QV_ARGS_7 QV_ARGS_6, a7
#define QV_ARGS_8 QV_ARGS_7, a8
#define QV_ARGS_9 QV_ARGS_8, a9
#define QV_ARGS_10 QV_ARGS_9, a10
#define QV_ARGS_11 QV_ARGS_10, a11

namespace qvfwd {

constexpr size_t kMaxWords = 11;

template <size_t N>
intptr_t CallWordsN(void* entry, const intptr_t* words) {
    return [&]<size_t... I>(std::index_sequence<I...>) {
        using Fn = intptr_t (*)(decltype(static_cast<void>(I), intptr_t{})...);
        return reinterpret_cast<Fn>(entry)(words[I]...);
    }
    (std::make_index_sequence<N>{});
}

// Calls entry with count words (at most kMaxWords) and returns the whole result register; the
// caller keeps only the part the entry's result type fills.
inline intptr_t CallWords(void* entry, const intptr_t* words, size_t count) {
    static constexpr auto kCallers = []<size_t... N>(std::index_sequence<N...>) {
        return std::array<intptr_t (*)(void*, const intptr_t*), sizeof...(N)>{&CallWordsN<N>...};
    }
    (std::make_index_sequence<kMaxWords + 1>{});
    return count < kCallers.size() ? kCallers[count](entry, words) : 0;
}

}  // namespace qvfwd
