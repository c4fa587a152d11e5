#pragma once
// Typed call-by-name thunks for the debug shells: a thunk takes ten pointer-sized words (numbers
// or text pointers), converts them to the function's parameter types, calls it and returns the
// low 32 bits of its result (0 for a function without one). Variadic functions get their
// remaining words as further arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace compat {

constexpr size_t kThunkArgs = 10;
using ThunkWord = intptr_t;
using ThunkFn = int32_t (*)(const ThunkWord* args);

struct ThunkEntry {
    const char* name;
    ThunkFn call;
};

template <typename T>
T FromWord(ThunkWord w) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(w);
    } else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
        return static_cast<T>(w);
    } else {
        static_assert(std::is_pointer_v<T> || std::is_integral_v<T>, "unsupported parameter");
    }
}

template <typename R>
int32_t ToResult(R r) {
    if constexpr (std::is_pointer_v<R>) {
        return static_cast<int32_t>(reinterpret_cast<intptr_t>(r));
    } else {
        return static_cast<int32_t>(static_cast<int64_t>(r));
    }
}

template <typename Sig>
struct FnSig;

template <typename R, typename... A>
struct FnSig<R (*)(A...)> {
    static constexpr bool kVariadic = false;
    using Ret = R;
    using Args = std::tuple<A...>;
};

template <typename R, typename... A>
struct FnSig<R (*)(A..., ...)> {
    static constexpr bool kVariadic = true;
    using Ret = R;
    using Args = std::tuple<A...>;
};

// The thunk of F, whose type is given as Fn (a plain function pointer type: a function declared
// with attributes, such as a printf format check, is named here by its plain type).
template <typename Fn, Fn F>
struct TypedThunk {
    using Sig = FnSig<Fn>;
    using R = typename Sig::Ret;
    static constexpr size_t kN = std::tuple_size_v<typename Sig::Args>;
    static_assert(kN <= kThunkArgs, "at most ten arguments");

    static int32_t Call(const ThunkWord* w) {
        return Invoke(w, std::make_index_sequence<kN>{},
                      std::make_index_sequence < Sig::kVariadic ? kThunkArgs - kN : 0 > {});
    }

private:
    template <size_t I>
    using Arg = std::tuple_element_t<I, typename Sig::Args>;

    template <size_t... I, size_t... J>
    static int32_t Invoke(const ThunkWord* w, std::index_sequence<I...>,
                          std::index_sequence<J...>) {
        if constexpr (std::is_void_v<R>) {
            F(FromWord<Arg<I>>(w[I])..., w[kN + J]...);
            return 0;
        } else {
            return ToResult(F(FromWord<Arg<I>>(w[I])..., w[kN + J]...));
        }
    }
};

template <auto F>
struct Thunk : TypedThunk<decltype(F), F> {};

// The thunk of F, or null for a function of more parameters than a shell passes words (such a
// function stays in the table by name but cannot be called from the shell).
template <typename R, typename... A>
constexpr size_t ParameterCount(R (*)(A...)) {
    return sizeof...(A);
}
template <typename R, typename... A>
constexpr size_t ParameterCount(R (*)(A..., ...)) {
    return sizeof...(A);
}
template <auto F>
constexpr ThunkFn ThunkOrNull() {
    if constexpr (ParameterCount(F) <= kThunkArgs) {
        return &Thunk<F>::Call;
    } else {
        return nullptr;
    }
}

// Finds a name in a table of thunks (first match), or null.
inline ThunkFn FindThunk(const ThunkEntry* table, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i) {
        if (std::strcmp(table[i].name, name) == 0) {
            return table[i].call;
        }
    }
    return nullptr;
}

}  // namespace compat
