#pragma once
// The numbers of the record search replies: ids written in the base their prefix chooses, and
// item counts kept within the caller's array.
#include <cstdint>
#include <string_view>

namespace mediarec {

// An unsigned number as the C library reads one with base 0: leading white space, an optional
// sign, then "0x" or "0X" for hexadecimal, a leading 0 for octal, otherwise decimal, digits up to
// the first one outside the base (0 when none). The magnitude saturates at 2^32 - 1; a minus sign
// negates modulo 2^32.
uint32_t PrefixedValue(std::string_view text);

// A decimal count (as cgixml::DecimalValue reads it) cut to capacity; a negative count is 0.
uint32_t CountValue(std::string_view text, uint32_t capacity);

}  // namespace mediarec
