#pragma once
// What the encoder requests of the media family share: the path of one encoder
// ("//zuvapi//<kind>//<source>//<enc or dec>//<id>"), the call record of a get with the clearing
// of its record and the storing of its length, and the allowed-value texts an encoder get
// appends to its caller's buffer (the video-source gets use the same call record).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/cgixml.h"

namespace mediaenc {

// The call of an encoder get: the path's numbers and the caller's outputs (info is the family's
// record).
struct TEncoderGet {
    uint8_t source;
    uint8_t id;
    void* info;
    int32_t* infoLen;
    char* capText;  // null for a get without allowed-value texts
    int32_t* capTextLen;
};

// The call record of an encoder get, the source and id cut to their low 8 bits.
inline TEncoderGet EncoderGet(int source, int id, void* info, int32_t* infoLen, char* capText,
                              int32_t* capTextLen) {
    return {static_cast<uint8_t>(source & 0xFF),
            static_cast<uint8_t>(id & 0xFF),
            info,
            infoLen,
            capText,
            capTextLen};
}

// The caller's record behind a get's call record (a TEncoderGet), cleared; null when the reply
// lacks its element (root), which leaves the other outputs alone.
template <typename T>
T* ClearedInfo(const cgixml::XmlNode* root, void* record) {
    auto* info = static_cast<T*>(static_cast<TEncoderGet*>(record)->info);
    std::memset(info, 0, sizeof(T));
    return root != nullptr ? info : nullptr;
}

// Stores the record's size in the get's *infoLen (skipped when null).
inline void SetInfoLen(void* record, size_t size) {
    if (int32_t* len = static_cast<TEncoderGet*>(record)->infoLen) {
        *len = static_cast<int32_t>(size);
    }
}

// Writes "//zuvapi//<kind>//<source>//<part>//<id>" into out (outSize bytes); false when it does
// not fit.
bool EncoderPath(const char* kind, uint8_t source, const char* part, uint8_t id, char* out,
                 size_t outSize);

// The path of a get's encoder (a TEncoderGet); false for a null info, which fails the build.
bool EncoderGetPath(const char* kind, const char* part, const void* record, char* out,
                    size_t outSize);

// Appends the start tag of each named child of element, rebuilt with its attributes (an empty
// text for a missing child), to the text in capText, a buffer of VYK_CAPTEXT_BYTES bytes: what
// does not fit is cut, the text always ends in a NUL. *capTextLen receives the length of the whole
// text. Null outputs are skipped.
void AppendStartTags(const cgixml::XmlNode* element, std::span<const char* const> names,
                     char* capText, int32_t* capTextLen);

}  // namespace mediaenc
