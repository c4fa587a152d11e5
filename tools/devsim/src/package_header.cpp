// Reading the version out of a package header.
#include "devsim/package_header.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace devsim {

namespace {

// Up to four dot-separated decimal numbers from the start of the field; how many were read.
int ReadNumbers(std::string_view field, int numbers[4]) {
    int count = 0;
    const char* p = field.data();
    const char* end = field.data() + field.size();
    while (count < 4 && p < end) {
        int value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        // from_chars reads a minus sign for an int, so negative numbers are refused separately.
        // What was read before stays: "8.1.x" gives 2.
        if (ec != std::errc() || value < 0) {
            break;
        }
        numbers[count++] = value;
        if (next >= end || *next != '.') {
            break;
        }
        p = next + 1;
    }
    return count;
}

}  // namespace

std::string PackageVersion(std::string_view head) {
    if (head.size() <= 4) {
        return {};
    }
    std::string_view text = head.substr(4, kPackageHeaderBytes - 4);
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> fields;
    while (true) {
        const size_t amp = text.find('&');
        fields.push_back(text.substr(0, amp));
        if (amp == std::string_view::npos) {
            break;
        }
        text.remove_prefix(amp + 1);
    }
    int numbers[4] = {};
    int count = fields.size() > 1 ? ReadNumbers(fields[1], numbers) : 0;
    if (count == 0 || numbers[0] != 8) {
        std::fill(numbers, numbers + 4, 0);
        count = fields.size() > 2 ? ReadNumbers(fields[2], numbers) : 0;
    }
    if (count == 0) {
        return {};
    }
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
           std::to_string(numbers[2]) + "." + std::to_string(numbers[3]);
}

}  // namespace devsim
