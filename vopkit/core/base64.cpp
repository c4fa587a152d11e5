// Base64 encoding and a strict decoder that refuses anything outside the alphabet.
#include "core/base64.h"

#include <array>
#include <cstddef>
#include <cstdlib>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kFill = '=';
// One above the largest six-bit value, 63, so the fill character can be told from every letter of
// the alphabet.
constexpr uint8_t kFillPosition = 64;
constexpr uint8_t kForeign = 0xFF;

// Position of each byte value in the alphabet followed by "="; kForeign for every other byte.
constexpr std::array<uint8_t, 256> MakePositions() {
    std::array<uint8_t, 256> positions{};
    for (auto& p : positions) {
        p = kForeign;
    }
    // Stops at 64 so that the string's terminating zero gets no position and stays foreign.
    for (uint8_t i = 0; i < 64; ++i) {
        positions[static_cast<uint8_t>(kAlphabet[i])] = i;
    }
    positions[static_cast<uint8_t>(kFill)] = kFillPosition;
    return positions;
}

constexpr std::array<uint8_t, 256> kPositions = MakePositions();

}  // namespace

void Base64_Encode(char* out, const uint8_t* data, int length) {
    if (out == nullptr) {
        return;
    }
    if (data == nullptr || length <= 0) {
        out[0] = '\0';
        return;
    }
    size_t o = 0;
    int i = 0;
    for (; i + 2 < length; i += 3) {
        // Three bytes form one 24-bit number that is cut into four six-bit positions: 77, 97, 110
        // give 19, 22, 5, 46, which is "TWFu".
        const uint32_t v = static_cast<uint32_t>(data[i]) << 16 |
                           static_cast<uint32_t>(data[i + 1]) << 8 | data[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 0x3F];
        out[o++] = kAlphabet[(v >> 12) & 0x3F];
        out[o++] = kAlphabet[(v >> 6) & 0x3F];
        out[o++] = kAlphabet[v & 0x3F];
    }
    const int rest = length - i;
    if (rest > 0) {
        // One or two bytes are left, and the missing low bits count as zero: 77 alone gives
        // "TQ==", 77 and 97 give "TWE=".
        uint32_t v = static_cast<uint32_t>(data[i]) << 16;
        if (rest == 2) {
            v |= static_cast<uint32_t>(data[i + 1]) << 8;
        }
        out[o++] = kAlphabet[(v >> 18) & 0x3F];
        out[o++] = kAlphabet[(v >> 12) & 0x3F];
        out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : kFill;
        out[o++] = kFill;
    }
    out[o] = '\0';
}

uint8_t* Base64_Decode(uint16_t textLength, const char* text) {
    if (text == nullptr || textLength % 4 != 0) {
        return nullptr;
    }
    const size_t groups = textLength / 4;
    // Check the whole text before allocating: "=" may only close the last group, as its
    // fourth character or as its third and fourth.
    for (size_t g = 0; g < groups; ++g) {
        const bool last = g + 1 == groups;
        uint8_t x[4];
        for (size_t k = 0; k < 4; ++k) {
            // The cast keeps the index within 0 to 255 where char is signed.
            x[k] = kPositions[static_cast<uint8_t>(text[g * 4 + k])];
            if (x[k] == kForeign) {
                return nullptr;
            }
        }
        if (x[0] == kFillPosition || x[1] == kFillPosition) {
            return nullptr;
        }
        if ((x[2] == kFillPosition || x[3] == kFillPosition) && !last) {
            return nullptr;
        }
        // "TQ==" passes, while a group such as "TQ=A" is refused.
        if (x[2] == kFillPosition && x[3] != kFillPosition) {
            return nullptr;
        }
    }

    const size_t size = static_cast<size_t>(textLength) * 3 / 4;
    // An empty text still gets one byte, because calloc may return null for size 0 and null means
    // failure here. The decoded length is not reported; the caller has to derive it from the text.
    auto* out = static_cast<uint8_t*>(std::calloc(size > 0 ? size : 1, 1));
    if (out == nullptr) {
        return nullptr;
    }
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t x1 = kPositions[static_cast<uint8_t>(text[g * 4])];
        const uint8_t x2 = kPositions[static_cast<uint8_t>(text[g * 4 + 1])];
        const uint8_t x3 = kPositions[static_cast<uint8_t>(text[g * 4 + 2])];
        const uint8_t x4 = kPositions[static_cast<uint8_t>(text[g * 4 + 3])];
        uint8_t* b = out + g * 3;
        // "TWE=" has positions 19, 22, 4 and the fill: b[0] becomes 76 + 1 = 77, b[1] becomes 96 +
        // 1 = 97, and b[2] keeps its zero.
        b[0] = static_cast<uint8_t>(x1 << 2 | x2 >> 4);
        if (x3 != kFillPosition) {
            b[1] = static_cast<uint8_t>((x2 & 0x0F) << 4 | x3 >> 2);
        }
        if (x4 != kFillPosition) {
            b[2] = static_cast<uint8_t>((x3 & 0x03) << 6 | x4);
        }
    }
    return out;
}
