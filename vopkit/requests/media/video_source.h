#pragma once
// What the region and OSD requests of a video source share: the path under one video source
// ("//zuvapi//video//<source>//<feature>"), the call record of a get, the start tag that
// replaces a get's caller text, and the attributes found by a part of their name. Their rows
// are the path-made forms of requests/management/row_forms.h.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/cgixml.h"
#include "core/frame.h"
#include "requests/media/enc_common.h"

namespace mediasrc {

// Writes "//zuvapi//video//<source>//<feature>" into out (outSize bytes); false when it does
// not fit.
bool VideoSourcePath(uint8_t source, const char* feature, char* out, size_t outSize);

// The path of a get whose record is a mediaenc::TEncoderGet (its id not used); false for a null
// info, which fails the build.
bool VideoGetPath(const char* feature, const void* record, char* out, size_t outSize);

// The call record of a get on a video source (a TEncoderGet without an encoder id).
inline mediaenc::TEncoderGet SourceGet(int source, void* info, int32_t* infoLen,
                                       char* capText = nullptr, int32_t* capTextLen = nullptr) {
    return mediaenc::EncoderGet(source, 0, info, infoLen, capText, capTextLen);
}

// Replaces the text in capText, a buffer of VYK_CAPTEXT_BYTES bytes, with the start tag of the
// child `name` of element rebuilt with its attributes (empty when there is none); *capTextLen
// receives its length. Null outputs are skipped.
void PutStartTag(const cgixml::XmlNode* element, const char* name, char* capText,
                 int32_t* capTextLen);

// The value of the element's first attribute whose name contains part, cut to the readers'
// attribute limit; empty when there is none (or no element).
std::string_view AttrContaining(const cgixml::XmlNode* element, std::string_view part);

// The next sibling element named name after node; nullptr when there is none.
const cgixml::XmlNode* NextNamed(const cgixml::XmlNode* node, const char* name);

}  // namespace mediasrc
