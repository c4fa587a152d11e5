// Reading the ids and counts of the record search replies.
#include "requests/media/prefixed_number.h"

#include <algorithm>

#include "core/cgixml.h"

namespace mediarec {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a digit in base 16 (16 for no digit).
unsigned DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return 16;
}

// The text after leading blanks and a sign; whether the sign was a minus.
std::string_view Unsigned(std::string_view text, bool* negative) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    *negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        *negative = text[i] == '-';
        ++i;
    }
    return text.substr(i);
}

}  // namespace

uint32_t PrefixedValue(std::string_view text) {
    bool negative = false;
    std::string_view digits = Unsigned(text, &negative);
    unsigned base = 10;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') &&
        (digits.size() > 2 && DigitValue(digits[2]) < 16)) {
        base = 16;
        digits.remove_prefix(2);
    } else if (!digits.empty() && digits[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (const char c : digits) {
        const unsigned d = DigitValue(c);
        if (d >= base) {
            break;
        }
        value = std::min<uint64_t>(value * base + d, UINT32_MAX);
    }
    const auto result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

uint32_t CountValue(std::string_view text, uint32_t capacity) {
    bool negative = false;
    Unsigned(text, &negative);
    return negative ? 0u : std::min(cgixml::DecimalValue(text), capacity);
}

}  // namespace mediarec
