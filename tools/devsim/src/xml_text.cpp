// Text readers of request bodies and the status body.
#include "devsim/xml_text.h"

#include "devsim/http_head.h"

namespace devsim {

// Only the literal "<name>" matches, so a tag with attributes is not found. A missing tag and an
// empty element both give an empty text.
std::string_view TagText(std::string_view xml, std::string_view name) {
    std::string open = "<";
    open.append(name).append(">");
    std::string close = "</";
    close.append(name).append(">");
    const size_t at = xml.find(open);
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t end = xml.find(close, at + open.size());
    if (end == std::string_view::npos) {
        return {};
    }
    return Trim(xml.substr(at + open.size(), end - at - open.size()));
}

std::optional<uint64_t> Decimal(std::string_view text, uint64_t limit) {
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit: with a limit of 255, "256" passes 2 and 25 and is refused at
        // 256. Leading zeros are accepted, so "007" gives 7.
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Zero is a valid digit, so callers must test for a negative result, not for 0.
    return -1;
}

std::string StatusBody(uint32_t code) {
    return "<responsestatus><statuscode>" + std::to_string(code) + "</statuscode></responsestatus>";
}

}  // namespace devsim
