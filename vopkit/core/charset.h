#pragma once
// Conversion of texts between GBK (code page 936), UTF-8 and UTF-16: the Wi-Fi probe texts
// travel as GBK on one side and UTF-8 on the other.
#include <cstdint>
#include <string>

// One character set: how long its characters are, how they decode, map to and come from
// UTF-16 units.
struct TCharsetCodec {
    int32_t codeCount;
    int32_t maxBytesPerChar;
    // Bytes of the character at the start of bytes, of which remaining are readable; 0 when
    // they do not start a valid character.
    int (*charLength)(const uint8_t* bytes, int remaining);
    // The code of the valid character at the start of bytes.
    uint32_t (*decode)(const uint8_t* bytes);
    // The UTF-16 unit of a code; null when codes are Unicode values already.
    uint16_t (*mapToUnicode)(uint32_t code);
    // Writes the character of a UTF-16 unit into out (room for maxBytesPerChar bytes) and
    // returns its byte count; 0 when the set has no such character.
    int (*encode)(uint16_t unit, uint8_t* out);
};

// The UTF-8, ASCII and GBK codecs. The GBK tables are built from the C library's code page
// 936 converter on first use, once, whichever thread comes first. A well-formed GBK pair that
// has no character there decodes to "?".
extern const TCharsetCodec g_charsetUtf8;
extern const TCharsetCodec g_charsetAscii;
extern const TCharsetCodec g_charsetGbk;

// Results of the two conversion steps.
enum : int {
    kCharconvBadArgs = -1,          // null source or destination, or no room at all
    kCharconvUnencodable = -2,      // a unit that neither the codec nor ASCII can write
    kCharconvIllegalByte = -3,      // to UTF-16: a byte no codec accepts
    kCharconvDestinationFull = -3,  // from UTF-16: the next character does not fit
    kCharconvNotAllConverted = -4,  // to UTF-16: source bytes remain
};

// Converts up to srcLength bytes of src (stopping early at a zero byte) into UTF-16 units in
// dst, at most dstBytes / 2 of them, without a terminator. A byte the codec rejects is taken
// as an ASCII byte, so a byte of 128 or above becomes "?"; a value above 0xFFFF becomes
// 0xFEFF. Returns the bytes written to dst or a negative result; *consumed = source bytes used.
int CharconvUtilsConvertToUnicode(const char* src, const TCharsetCodec* codec, uint16_t* dst,
                                  int srcLength, int dstBytes, int* consumed);

// Converts the units of src (srcBytes bytes, stopping early at a 0 unit) into the codec's
// bytes in dst, falling back to ASCII for units the codec cannot write, and terminates dst.
// Returns the bytes written (terminator not counted) or a negative result; *consumed = source
// bytes used. dst always ends with a terminator, also after a failure.
int CharconvUtilsConvertFromUnicode(const uint16_t* src, int* consumed, const TCharsetCodec* codec,
                                    char* dst, int srcBytes, int dstCapacity);

// Convert a whole zero-terminated text to UTF-16. *dstBytes is dst's capacity in bytes on entry
// and the bytes written on success. 0 success; 1 failure, with a message on standard output.
int CharConvConvertUtf8toUnicode(const char* src, int* dstBytes, uint16_t* dst);
int CharConvConvertGbktoUnicode(const char* src, int* dstBytes, uint16_t* dst);

// Convert srcBytes bytes of UTF-16 into a terminated text of at most dstCapacity bytes with its
// terminator. 0 success; 1 failure (also when not every source unit was converted), with a
// message on standard output.
int CharConvConvertUnicodetoUtf8(int dstCapacity, char* dst, int srcBytes, const uint16_t* src);
int CharConvConvertUnicodetoGbk(int dstCapacity, char* dst, int srcBytes, const uint16_t* src);

// Convert a text in place. 1 success, also for an empty text; 0 failure with the text left as
// it was: a step failed, a buffer could not be had, or the text holds a zero byte.
int Convert_GbkToUtf8(std::string& text);
int Convert_Utf8ToGbk(std::string& text);
