#pragma once
// Standard Base64 (alphabet "A" to "Z", "a" to "z", "0" to "9", "+", "/", fill "="), without
// line breaks: the login proof, the configuration file chunks and the upgrade check text.
#include <cstdint>

// Writes the Base64 text of length bytes and a terminating zero into out, which holds
// 4 * ceil(length / 3) + 1 bytes. A negative length or null data writes an empty text.
void Base64_Encode(char* out, const uint8_t* data, int length);

// Decodes textLength characters of text into a new zero-filled buffer of
// (textLength * 3) / 4 bytes (at least 1), allocated with malloc; the caller frees it. A group
// of four characters yields three bytes, one fewer for each "=" at its end; bytes not produced
// stay 0. Null when text is null, when textLength is not a multiple of 4, when a character lies
// outside the alphabet, when "=" stands anywhere but at the end of the last group, or when the
// buffer cannot be allocated.
uint8_t* Base64_Decode(uint16_t textLength, const char* text);
