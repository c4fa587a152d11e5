#pragma once
// What the golden tests of the network exports share: filling and reading fixed-width text
// fields, and the printed line of one element.
#include <algorithm>
#include <cstring>
#include <string>

namespace networkgolden {

// The text put into the field, zero-filled, cut to the field (no terminator when it fills it).
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// The field's text up to its terminator, never beyond the field.
template <size_t N>
std::string Text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// One element on its line at the given depth, as the printer writes it ("<name/>" when empty).
inline std::string Line(int depth, const std::string& name, const std::string& value) {
    if (value.empty()) {
        return std::string(depth, '\t') + "<" + name + "/>\n";
    }
    return std::string(depth, '\t') + "<" + name + ">" + value + "</" + name + ">\n";
}

}  // namespace networkgolden
