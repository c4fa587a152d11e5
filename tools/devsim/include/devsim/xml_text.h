#pragma once
// Reading the small XML bodies of camera requests as text, and the camera's status body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace devsim {

// The text of the first element of that name written without attributes ("<name>text</name>"),
// blanks around it dropped; empty when missing.
std::string_view TagText(std::string_view xml, std::string_view name);

// A decimal number made of digits only; nothing when the text is empty, holds anything else or
// exceeds limit.
std::optional<uint64_t> Decimal(std::string_view text, uint64_t limit);

// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigit(char c);

// "<responsestatus><statuscode>code</statuscode></responsestatus>".
std::string StatusBody(uint32_t code);

}  // namespace devsim
