#pragma once
// Text fields of the packed records in tests: filling one and reading one back.
#include <cstring>
#include <string>

namespace recordtext {

// Sets a text field (zero-filled, cut to the field).
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// A text field up to its terminator, never beyond the field.
template <size_t N>
std::string TextOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace recordtext
