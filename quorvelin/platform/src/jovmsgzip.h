#pragma once
// Compressed message contents (event JOV_COMPRESS_MSG): a 4-byte prefix (event and length
// before compression, little-endian) followed by the zlib stream of the original content.
#include <cstdint>

#include "src/jovblockptr.h"

// Size of the prefix before the zlib stream.
constexpr uint32_t kJovZipPrefix = 4;

// Whether the content of a compressed message carries its whole prefix and an original length
// within the message limit.
bool JovZipPrefixValid(const uint8_t* content, uint32_t length);

// Room a compressed content of n bytes may need (prefix and zlib's bound).
uint32_t JovZipRoom(uint32_t n);

// Writes the compressed content of a message (event, n content bytes) into out, which has room
// for JovZipRoom(n) bytes, compressing at the zlib level given. Returns the length of the
// compressed content, prefix included, or 0 when compressing failed or would not make it at
// least 4 bytes shorter than n (the message then travels as it is).
uint32_t JovZipContent(int level, uint16_t event, const uint8_t* content, uint32_t n, uint8_t* out);

// Expands a compressed message in its owner (msg holds a message; any other than a compressed
// one stays as it is). False when it cannot be expanded; msg then still holds it as it was.
bool JovMsgExpand(JovMsgPtr& msg);
