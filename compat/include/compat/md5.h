#pragma once
// MD5 digests as 32 lowercase hexadecimal digits.
#include <cstddef>

namespace compat {

// Writes the digest of length bytes of data into out: 32 digits and a terminating zero
// (out holds at least 33 bytes).
void Md5HexDigest(const void* data, size_t length, char* out);

}  // namespace compat
