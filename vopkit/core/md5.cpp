// The library's two MD5 entry points.
#include "core/md5.h"

#include <cstdlib>
#include <cstring>

#include "compat/md5.h"

namespace {
// Checks the arguments of two MD5 entry points and hands the hashing to the compat layer; the
// buffer size is 32 digits plus the terminating zero.
constexpr int kHexBytes = 33;
}  // namespace

void Md5_HexString(const char* text, char* out) {
    if (out == nullptr) {
        return;
    }
    if (text == nullptr) {
        out[0] = '\0';
        return;
    }
    compat::Md5HexDigest(text, std::strlen(text), out);
}

char* Md5_HexBuffer(char* out, const void* data, int length) {
    if (length < 0 || (data == nullptr && length != 0)) {
        return nullptr;
    }
    if (out == nullptr) {
        out = static_cast<char*>(std::malloc(kHexBytes));
        if (out == nullptr) {
            return nullptr;
        }
    }
    // Null data is allowed with length 0, so an empty string stands in and the digest call gets a
    // valid pointer.
    compat::Md5HexDigest(length == 0 ? "" : data, static_cast<size_t>(length), out);
    return out;
}
