/*
 * Turns the dragged rows into one byte block: a little-endian count, then a fixed-size record per
 * row in the same order. BuildDevDragData zeroes the block and each record first, and PutField
 * relies on that, because it copies text without writing a terminator. No rows give a block of
 * four zero bytes.
 */
#include "devlist_drag.h"

#include <cstring>
#include <string_view>

namespace {

// Copies a text into a fixed field with room for its terminator, cut at the start of a UTF-8
// character so that no character is left half.
void PutField(char* field, size_t size, std::string_view text) {
    size_t length = text.size() < size ? text.size() : size - 1;
    if (length < text.size()) {
        // text[length] is the first byte dropped; while it is a continuation byte, the cut moves
        // back. In a 32-byte field, a two-byte character at bytes 30 and 31 moves it from 31 to
        // 30.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    std::memcpy(field, text.data(), length);
}

std::string_view WithoutTrailingSpace(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n' || text.back() == '\v' || text.back() == '\f')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

const char* DevDragTag(uint8_t byPlatFlag, uint8_t byModelKind) {
    return byPlatFlag != 0 && byModelKind > 128 ? "2800" : "PU";
}

std::vector<uint8_t> BuildDevDragData(std::span<const TDevDragRow> rows) {
    std::vector<uint8_t> block(kDevDragHeaderSize + rows.size() * sizeof(TDevDragRecord), 0);
    const uint32_t count = static_cast<uint32_t>(rows.size());
    for (size_t i = 0; i < kDevDragHeaderSize; ++i) {
        // Shifting makes the byte order independent of the host: 300 rows give 44, 1, 0, 0.
        block[i] = static_cast<uint8_t>(count >> (8 * i));
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const TDevDragRow& row = rows[i];
        TDevDragRecord record;
        std::memset(&record, 0, sizeof(record));
        PutField(record.szName, sizeof(record.szName), WithoutTrailingSpace(row.name));
        PutField(record.szIp, sizeof(record.szIp), row.address);
        PutField(record.szType, sizeof(record.szType), row.type);
        PutField(record.szTag, sizeof(record.szTag), DevDragTag(row.byPlatFlag, row.byModelKind));
        std::memcpy(block.data() + kDevDragHeaderSize + i * sizeof(record), &record,
                    sizeof(record));
    }
    return block;
}
