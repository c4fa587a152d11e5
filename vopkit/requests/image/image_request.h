#pragma once
// What the image-settings exports share: the channel in the request path, the channel-prefixed
// form of a feature record, the reading of a feature record with its capability text, and the
// get and set rows of a feature on its channel path.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/cgixml.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"

// The request paths are held in buffers of this many bytes, the terminator included.
inline constexpr size_t kImagePathBytes = 512;

// Writes "//zuvapi//image//<channel>//<feature>" for a record whose first byte is the channel
// (the channel-prefixed write record, or a TImageGetOut).
bool Path_Image(const void* record, const char* feature, char* out, size_t outSize);

// The frame's path hook of one feature.
template <const char* Feature>
bool Path_ImageOf(const void* record, char* out, size_t outSize) {
    return Path_Image(record, Feature, out, outSize);
}

// The path of VYK_Img_Def, "//zuvapi//image//<channel>//def//<section>" (a frame's path hook;
// the record is a TImageDefInfo). False when the section is empty of a terminator within the
// path's buffer, holds a blank, a control character, "/" or "?", or the path does not fit.
bool Path_ImgDef(const void* record, char* out, size_t outSize);

// The channel-prefixed write record of a feature record: the channel byte, then the feature's
// fields one byte further on.
template <const cgixml::XmlRecord& Feature>
inline constexpr cgixml::XmlField kPrefixedFields[] = {cgixml::Group(nullptr, 1, Feature)};
template <const cgixml::XmlRecord& Feature>
inline constexpr cgixml::XmlRecord kPrefixed{nullptr, false, Feature.size + 1,
                                             kPrefixedFields<Feature>};

// The feature record of a channel-prefixed write record (a build hook's record).
template <typename T>
const T* PrefixedInfo(const void* record) {
    return reinterpret_cast<const T*>(static_cast<const uint8_t*>(record) + 1);
}

// Whether a mode or type text holds part: the features pick what they send and read by it.
inline bool Holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// How a get reads its feature record: the fields, and the elements whose start tags make the
// capability text (none: the get has no capability text).
struct TImageRead {
    const cgixml::XmlRecord* fields;
    std::span<const char* const> capability;
};

// Where a get writes; the channel first, as the path hook reads it.
struct TImageGetOut {
    uint8_t channel;
    const TImageRead* read;
    void* info;
    char* capText;  // VYK_IMAGE_CAPABILITY_BYTES bytes
    int* capLen;
};
static_assert(offsetof(TImageGetOut, channel) == 0);

// Clears the feature record and, when the reply holds the feature element, fills it and the
// capability text (a frame's parse hook; the record is a TImageGetOut).
void Analvze_Image(const cgixml::XmlNode* root, void* record);

// The rows of a feature on its channel path (the slot class 3 unless given): a get posts the
// login's document and reads the reply with parse, a set posts the feature element holding the
// request table's fields (a channel-prefixed record, or null for a set built by build alone).
template <const char* Feature>
constexpr TFrameRow ImageGetRow(const char* trace, const char* root,
                                FrameParseFn parse = Analvze_Image, int slotClass = 3) {
    TFrameRow row = AskRow(trace, nullptr, slotClass, root, nullptr);
    row.makePath = Path_ImageOf<Feature>;
    row.parse = parse;
    return row;
}

template <const char* Feature>
constexpr TFrameRow ImageSetRow(const char* trace, const char* root,
                                const cgixml::XmlRecord* request, FrameBuildFn build = nullptr,
                                int slotClass = 3) {
    TFrameRow row = SetRow(trace, nullptr, slotClass, root, request);
    row.makePath = Path_ImageOf<Feature>;
    row.build = build;
    return row;
}

// A get's whole call: the row run for the channel's low 8 bits; a null record, or for a get with
// a capability text a null text or length, fails with 8 and sends nothing.
int GetImage(const TFrameRow& row, const TImageRead& read, int* handle, int channel, void* info,
             char* capText, int* capLen, int* error);
