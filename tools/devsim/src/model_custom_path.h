#pragma once
// The row of a path that a custom hook answers alone, and the bare status answers of such hooks.
#include <cstdint>

#include "devsim/camera_model.h"

namespace devsim {

// A path with no section, accepts or reply element of its own: after the default checks of head
// and body, the hook reads the request and answers it.
constexpr ModelPath CustomPath(const char* method, const char* path, ModelBody body,
                               const char* feature, ModelCustomHook hook) {
    return {method, path, body, feature, nullptr, {}, nullptr, nullptr, nullptr, hook};
}

// An answer without a reply element: status 1 is the status body, another status the refusal.
inline ModelAnswer Status(uint32_t status) {
    return {status, {}, {}};
}

}  // namespace devsim
