// The UTF-8, ASCII and GBK codecs and the conversions through UTF-16 built on them.
#include "core/charset.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Converts text between byte encodings by way of 16-bit units, with one table of functions per
// encoding. Towards UTF-16, a codec measures a character, decodes it to a code and, where it has a
// map, turns that code into Unicode; the way back is a single encode call. Whatever the chosen
// codec refuses is tried as ASCII. The GBK tables are shared, built from iconv on first use and
// constant afterwards. The in-place conversions at the end chain both directions and replace the
// caller's string only when both succeed.
constexpr uint16_t kQuestionMark = 0x3F;
constexpr uint16_t kNoBmpUnit = 0xFEFF;  // stands for a value UTF-16 units cannot hold alone

// ---- UTF-8 (RFC 2279: up to six bytes) ----

// Byte count announced by a lead byte, 0 for a continuation byte or 0xFE/0xFF.
int Utf8LeadLength(uint8_t lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xC0) {
        return 0;
    }
    if (lead < 0xE0) {
        return 2;
    }
    if (lead < 0xF0) {
        return 3;
    }
    if (lead < 0xF8) {
        return 4;
    }
    if (lead < 0xFC) {
        return 5;
    }
    if (lead < 0xFE) {
        return 6;
    }
    return 0;
}

// Returns the length only for a complete sequence: with E4 B8 and two bytes remaining, the lead
// announces three, so the result is 0. The check against `remaining` must come before the loop,
// which would otherwise read past the input.
int Utf8CharLength(const uint8_t* bytes, int remaining) {
    if (remaining < 1) {
        return 0;
    }
    const int n = Utf8LeadLength(bytes[0]);
    if (n == 0 || n > remaining) {
        return 0;
    }
    for (int i = 1; i < n; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

// Expects bytes that Utf8CharLength has accepted, since neither the length nor the continuation
// marks are checked again.
uint32_t Utf8Decode(const uint8_t* bytes) {
    const int n = Utf8LeadLength(bytes[0]);
    if (n <= 1) {
        return bytes[0];
    }
    // The lead byte keeps 7 - n value bits, each continuation byte 6.
    uint32_t code = bytes[0] & (0x7Fu >> n);
    // For E4 B8 AD the lead leaves 4, the second byte makes it 0x138 and the third 0x4E2D.
    for (int i = 1; i < n; ++i) {
        code = code << 6 | (bytes[i] & 0x3Fu);
    }
    return code;
}

// One 16-bit unit never needs more than three bytes. 0x4E2D gives E4 B8 AD, the reverse of the
// decoding.
int Utf8Encode(uint16_t unit, uint8_t* out) {
    const uint32_t code = unit;
    if (code < 0x80) {
        out[0] = static_cast<uint8_t>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | code >> 6);
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 2;
    }
    out[0] = static_cast<uint8_t>(0xE0 | code >> 12);
    out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 3;
}

// ---- ASCII ----

int AsciiCharLength(const uint8_t* bytes, int remaining) {
    // Bytes of 0x80 and above are accepted here too; AsciiMap later turns them into a question
    // mark. Only a zero byte or the end of the input gives 0.
    return remaining >= 1 && bytes[0] != 0 ? 1 : 0;
}

uint32_t AsciiDecode(const uint8_t* bytes) {
    return bytes[0];
}

uint16_t AsciiMap(uint32_t code) {
    return code < 0x80 ? static_cast<uint16_t>(code) : kQuestionMark;
}

// Unlike AsciiMap, this substitutes nothing: a unit outside ASCII gives 0, and the caller treats
// that as unencodable.
int AsciiEncode(uint16_t unit, uint8_t* out) {
    if (unit >= 0x80) {
        return 0;
    }
    out[0] = static_cast<uint8_t>(unit);
    return 1;
}

// ---- GBK (the double-byte part of code page 936) ----

constexpr int kGbkCodes = 23940;  // 126 lead bytes times 190 trail bytes
constexpr int kGbkTrails = 190;
// GbkEncode refuses units outside these two bounds, and the reverse table is filled only between
// them.
constexpr uint16_t kGbkFirstUnit = 0xA4;
constexpr uint16_t kGbkLastUnit = 0xFFE5;

bool GbkLead(uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
bool GbkTrail(uint8_t b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

// Numbers the pairs densely, closing the gap at trail 0x7F. B0 A1 gives 47 * 190 + 97 - 1 = 9026.
int GbkIndex(uint8_t lead, uint8_t trail) {
    return (lead - 0x81) * kGbkTrails + (trail - 0x40) - (trail >= 0x80 ? 1 : 0);
}

// Inverse of GbkIndex. Index 9026 splits into lead 0x81 + 47 = B0 and t = 96, which lies past the
// gap and gives 0x41 + 96 = A1. The gap shows at t = 62, giving 7E, and t = 63, giving 80.
void GbkPair(int index, uint8_t* out) {
    const int t = index % kGbkTrails;
    out[0] = static_cast<uint8_t>(0x81 + index / kGbkTrails);
    out[1] = static_cast<uint8_t>(t < 0x3F ? 0x40 + t : 0x41 + t);
}

// Consecutive Unicode values first..last whose pairs have consecutive indexes from firstIndex.
struct GbkRange {
    uint16_t first;
    uint16_t last;
    // A unit u in the range has the index firstIndex + (u - first).
    uint16_t firstIndex;
};

struct GbkTables {
    std::array<uint16_t, kGbkCodes> decode{};  // "?" where the pair has no character
    std::vector<GbkRange> encode;              // ascending, not overlapping
};

// The character of one GBK pair from the C library's converter; 0 when it has none or when
// it lies outside the 16-bit range.
uint16_t ConvertPair(iconv_t cd, uint8_t lead, uint8_t trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    // Room for two characters, so that a pair converting to more than one is noticed by its output
    // size and rejected below.
    wchar_t out[2] = {};
    char* inPtr = in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = sizeof(in);
    size_t outLeft = sizeof(out);
    // Returns the shared descriptor to its initial state, so nothing left by an earlier pair
    // affects this one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
        sizeof(out) - outLeft != sizeof(wchar_t)) {
        return 0;
    }
    const auto code = static_cast<uint32_t>(out[0]);
    return code <= 0xFFFF ? static_cast<uint16_t>(code) : 0;
}

GbkTables BuildGbkTables() {
    static_assert(sizeof(wchar_t) == 4, "the C library's wide characters hold Unicode values");
    GbkTables tables;
    tables.decode.fill(kQuestionMark);

    iconv_t cd = iconv_open("WCHAR_T", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        cd = iconv_open("WCHAR_T", "GBK");
    }
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // With no converter available, each GBK pair decodes to a question mark, and with no
        // ranges only ASCII units can be encoded.
        return tables;
    }
    // For each Unicode value the index of its pair plus 1; the first pair wins should two
    // pairs share a character.
    std::vector<uint16_t> reverse(0x10000, 0);
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const uint16_t unit =
                ConvertPair(cd, static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            if (unit == 0) {
                continue;
            }
            const int index = GbkIndex(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
            tables.decode[index] = unit;
            if (unit >= kGbkFirstUnit && unit <= kGbkLastUnit && reverse[unit] == 0) {
                // The offset of 1 keeps index 0, the pair 81 40, distinct from an empty entry. The
                // largest value, 23940, still fits 16 bits.
                reverse[unit] = static_cast<uint16_t>(index + 1);
            }
        }
    }
    iconv_close(cd);

    // Walking the units upwards is what leaves the ranges sorted, as the binary search in
    // GbkEncode requires.
    for (uint32_t u = kGbkFirstUnit; u <= kGbkLastUnit; ++u) {
        if (reverse[u] == 0) {
            continue;
        }
        const auto index = static_cast<uint16_t>(reverse[u] - 1);
        if (!tables.encode.empty()) {
            GbkRange& back = tables.encode.back();
            // A range grows only if unit and index both advance by one. With first 0x4E00, last
            // 0x4E01 and firstIndex 100, unit 0x4E02 joins only with index 102; otherwise it
            // starts a new range.
            if (back.last + 1u == u && back.firstIndex + (back.last - back.first) + 1u == index) {
                back.last = static_cast<uint16_t>(u);
                continue;
            }
        }
        tables.encode.push_back({static_cast<uint16_t>(u), static_cast<uint16_t>(u), index});
    }
    return tables;
}

const GbkTables& Tables() {
    // Built once by the first call that needs it, which therefore pays for converting all the
    // pairs. The language makes this initialization safe across threads.
    static const GbkTables tables = BuildGbkTables();
    return tables;
}

// A single byte gives 0, even plain ASCII; the converter then falls back to the ASCII codec. The
// same happens to a lead byte at the very end of the input.
int GbkCharLength(const uint8_t* bytes, int remaining) {
    return remaining >= 2 && GbkLead(bytes[0]) && GbkTrail(bytes[1]) ? 2 : 0;
}

// The result is a table index, not a Unicode value; GbkMap has to follow.
uint32_t GbkDecode(const uint8_t* bytes) {
    return static_cast<uint32_t>(GbkIndex(bytes[0], bytes[1]));
}

uint16_t GbkMap(uint32_t code) {
    return code < kGbkCodes ? Tables().decode[code] : kQuestionMark;
}

int GbkEncode(uint16_t unit, uint8_t* out) {
    if (unit < kGbkFirstUnit || unit > kGbkLastUnit) {
        return 0;
    }
    const std::vector<GbkRange>& ranges = Tables().encode;
    // The first range that ends at or after the unit; it holds the unit if it starts before.
    const auto it = std::lower_bound(ranges.begin(), ranges.end(), unit,
                                     [](const GbkRange& r, uint16_t u) { return r.last < u; });
    if (it == ranges.end() || it->first > unit) {
        return 0;
    }
    GbkPair(it->firstIndex + (unit - it->first), out);
    return 2;
}

void Report(const char* wrapper, const char* step, int result) {
    std::printf("[CHARCONV]%s:%s err!%d\n", wrapper, step, result);
    std::fflush(stdout);
}

void ReportIncomplete(const char* wrapper, const char* step, int consumed, int total) {
    std::printf("[CHARCONV]%s:%s consumed %d of %d bytes!\n", wrapper, step, consumed, total);
    std::fflush(stdout);
}

// `dstBytes` carries the capacity in bytes on entry and the bytes written on success; a failure
// leaves it unchanged. Returns 0 on success and 1 on failure.
int ToUnicode(const char* wrapper, const TCharsetCodec& codec, const char* src, int* dstBytes,
              uint16_t* dst) {
    static constexpr char kStep[] = "CharconvUtilsConvertToUnicode";
    if (src == nullptr || dstBytes == nullptr) {
        Report(wrapper, kStep, kCharconvBadArgs);
        return 1;
    }
    const size_t length = std::strlen(src);
    // The converter takes its length as an int, so longer text is refused before the cast.
    if (length > INT_MAX) {
        Report(wrapper, kStep, kCharconvBadArgs);
        return 1;
    }
    int consumed = 0;
    const int result = CharconvUtilsConvertToUnicode(src, &codec, dst, static_cast<int>(length),
                                                     *dstBytes, &consumed);
    if (result < 0) {
        Report(wrapper, kStep, result);
        return 1;
    }
    if (consumed != static_cast<int>(length)) {
        ReportIncomplete(wrapper, kStep, consumed, static_cast<int>(length));
        return 1;
    }
    *dstBytes = result;
    return 0;
}

int FromUnicode(const char* wrapper, const TCharsetCodec& codec, int dstCapacity, char* dst,
                int srcBytes, const uint16_t* src) {
    static constexpr char kStep[] = "CharconvUtilsConvertFromUnicode";
    int consumed = 0;
    const int result =
        CharconvUtilsConvertFromUnicode(src, &consumed, &codec, dst, srcBytes, dstCapacity);
    if (result < 0) {
        Report(wrapper, kStep, result);
        return 1;
    }
    // Catches input that ended early without an error code: a zero unit before the end, or an odd
    // size. With srcBytes = 5 only two units are read, so 4 is not 5 and the call fails.
    if (consumed != srcBytes) {
        ReportIncomplete(wrapper, kStep, consumed, srcBytes);
        return 1;
    }
    return 0;
}

}  // namespace

// No map is needed because Utf8Decode already yields Unicode values.
const TCharsetCodec g_charsetUtf8 = {INT32_MAX, 6, Utf8CharLength, Utf8Decode, nullptr, Utf8Encode};
const TCharsetCodec g_charsetAscii = {128, 1, AsciiCharLength, AsciiDecode, AsciiMap, AsciiEncode};
const TCharsetCodec g_charsetGbk = {kGbkCodes, 2, GbkCharLength, GbkDecode, GbkMap, GbkEncode};

// Returns the number of bytes written, or a negative code. No terminating unit is added, so
// callers must use the returned size.
int CharconvUtilsConvertToUnicode(const char* src, const TCharsetCodec* codec, uint16_t* dst,
                                  int srcLength, int dstBytes, int* consumed) {
    if (src == nullptr || dst == nullptr || codec == nullptr || dstBytes <= 0 || srcLength < 0) {
        return kCharconvBadArgs;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    // An odd last byte is left unused: 7 bytes hold 3 units.
    const int maxUnits = dstBytes / 2;
    int pos = 0;
    int units = 0;
    int result = 0;
    while (pos < srcLength && bytes[pos] != 0 && units < maxUnits) {
        const TCharsetCodec* accepted = codec;
        int n = codec->charLength(bytes + pos, srcLength - pos);
        if (n <= 0) {
            // Whatever the codec rejects passes as single bytes.
            accepted = &g_charsetAscii;
            n = accepted->charLength(bytes + pos, srcLength - pos);
        }
        if (n <= 0) {
            result = kCharconvIllegalByte;
            break;
        }
        uint32_t code = accepted->decode(bytes + pos);
        if (accepted->mapToUnicode != nullptr) {
            code = accepted->mapToUnicode(code);
        }
        // A code above 0xFFFF is not split into a surrogate pair; 0x1F600, for example, is stored
        // as the single unit 0xFEFF.
        dst[units++] = code > 0xFFFF ? kNoBmpUnit : static_cast<uint16_t>(code);
        pos += n;
    }
    if (consumed != nullptr) {
        *consumed = pos;
    }
    if (result < 0) {
        return result;
    }
    // Input left over here means the destination filled up. Stopping at a zero byte counts as a
    // normal end.
    if (pos < srcLength && bytes[pos] != 0) {
        return kCharconvNotAllConverted;
    }
    return units * 2;
}

int CharconvUtilsConvertFromUnicode(const uint16_t* src, int* consumed, const TCharsetCodec* codec,
                                    char* dst, int srcBytes, int dstCapacity) {
    if (src == nullptr || dst == nullptr || codec == nullptr || dstCapacity <= 0 || srcBytes < 0) {
        return kCharconvBadArgs;
    }
    const int units = srcBytes / 2;
    int written = 0;
    int result = 0;
    int i = 0;
    for (; i < units && src[i] != 0; ++i) {
        uint8_t character[6];
        int n = codec->encode(src[i], character);
        // Needed for GBK, whose encoder refuses ASCII units.
        if (n <= 0) {
            n = g_charsetAscii.encode(src[i], character);
        }
        if (n <= 0) {
            result = kCharconvUnencodable;
            break;
        }
        // One byte stays free for the terminator.
        if (written + n >= dstCapacity) {
            result = kCharconvDestinationFull;
            break;
        }
        std::memcpy(dst + written, character, static_cast<size_t>(n));
        written += n;
    }
    // Within bounds even after an error, since the check in the loop keeps `written` below
    // dstCapacity. Once the arguments are accepted, the output is always terminated.
    dst[written] = '\0';
    if (consumed != nullptr) {
        *consumed = i * 2;
    }
    return result < 0 ? result : written;
}

int CharConvConvertUtf8toUnicode(const char* src, int* dstBytes, uint16_t* dst) {
    return ToUnicode("CharConvConvertUtf8toUnicode", g_charsetUtf8, src, dstBytes, dst);
}

int CharConvConvertGbktoUnicode(const char* src, int* dstBytes, uint16_t* dst) {
    return ToUnicode("CharConvConvertGbktoUnicode", g_charsetGbk, src, dstBytes, dst);
}

int CharConvConvertUnicodetoUtf8(int dstCapacity, char* dst, int srcBytes, const uint16_t* src) {
    return FromUnicode("CharConvConvertUnicodetoUtf8", g_charsetUtf8, dstCapacity, dst, srcBytes,
                       src);
}

int CharConvConvertUnicodetoGbk(int dstCapacity, char* dst, int srcBytes, const uint16_t* src) {
    return FromUnicode("CharConvConvertUnicodetoGbk", g_charsetGbk, dstCapacity, dst, srcBytes,
                       src);
}

namespace {

// The two steps of an in-place conversion with the buffer sizes the conversions need: the
// UTF-16 form of n bytes holds at most n units, and the second step's output at most
// secondBytes - 1 bytes before its terminator.
using ToUnicodeStep = int (*)(const char*, int*, uint16_t*);
using FromUnicodeStep = int (*)(int, char*, int, const uint16_t*);

// Returns 1 on success and 0 on failure, the opposite of the two steps it calls. On failure `text`
// keeps its old content.
int ConvertInPlace(std::string& text, ToUnicodeStep first, FromUnicodeStep second,
                   size_t secondBytes) {
    // Must precede the conversion: Convert_GbkToUtf8 would pass a size of 0 here, and a zero
    // capacity is rejected as a bad argument.
    if (text.empty()) {
        return 1;
    }
    // A zero byte would end the conversion early and drop the rest of the text.
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    const size_t length = text.size();
    // Keeps 2 * length + 1 within an int.
    if (length > (INT_MAX - 1) / 2) {
        return 0;
    }
    try {
        std::vector<uint16_t> wide(length + 1, 0);
        // Integer halving turns this into exactly `length` units, enough because each unit uses up
        // at least one input byte.
        int wideBytes = static_cast<int>(2 * length + 1);
        if (first(text.c_str(), &wideBytes, wide.data()) != 0) {
            return 0;
        }
        std::vector<char> out(secondBytes, '\0');
        if (second(static_cast<int>(out.size()), out.data(), wideBytes, wide.data()) != 0) {
            return 0;
        }
        text.assign(out.data());
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

}  // namespace

// The doubled size includes the terminator even in the tightest case: one pair is 2 bytes and
// needs 3 + 1 = 4.
int Convert_GbkToUtf8(std::string& text) {
    // A GBK pair becomes at most three UTF-8 bytes, a single byte one.
    return ConvertInPlace(text, CharConvConvertGbktoUnicode, CharConvConvertUnicodetoUtf8,
                          2 * text.size());
}

// Fails, leaving the text as it was, if a character has neither a GBK pair nor an ASCII form.
int Convert_Utf8ToGbk(std::string& text) {
    // No character is longer in GBK than in UTF-8.
    return ConvertInPlace(text, CharConvConvertUtf8toUnicode, CharConvConvertUnicodetoGbk,
                          text.size() + 1);
}
