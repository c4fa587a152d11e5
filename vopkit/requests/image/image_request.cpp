// The channel paths and the reading of the image-settings exports.
#include "requests/image/image_request.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "vopkit/vykimage.h"

using namespace cgixml;

// A record that starts with byte 3 and the feature "ircutfilter" give
// "//zuvapi//image//3//ircutfilter". GetImage passes null when its buffers are incomplete, and the
// null test then refuses the path.
bool Path_Image(const void* record, const char* feature, char* out, size_t outSize) {
    if (record == nullptr) {
        return false;
    }
    const unsigned channel = *static_cast<const uint8_t*>(record);
    const size_t size = std::min(outSize, kImagePathBytes);
    const int n = std::snprintf(out, size, "//zuvapi//image//%u//%s", channel, feature);
    // snprintf returns the length the whole text needs, so a result of size or more means the path
    // was cut short and must not be used.
    return n > 0 && static_cast<size_t>(n) < size;
}

bool Path_ImgDef(const void* record, char* out, size_t outSize) {
    if (record == nullptr) {
        return false;
    }
    const auto* def = static_cast<const TImageDefInfo*>(record);
    const size_t size = std::min(outSize, kImagePathBytes);
    // The name is read up to its terminator, which must come before the path's end.
    const char* section = def->section;
    const size_t length = ::strnlen(section, size);
    if (length == 0 || length == size) {
        return false;
    }
    // The section enters the path unescaped: a blank would end the request target, "/" would add a
    // segment and "?" would start a query. The unsigned cast lets bytes from 0x80 up pass where
    // char is signed.
    for (const char c : std::string_view(section, length)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F || c == '/' || c == '?') {
            return false;
        }
    }
    const int n = std::snprintf(out, size, "//zuvapi//image//%u//def//%s",
                                static_cast<unsigned>(def->channel), section);
    return n > 0 && static_cast<size_t>(n) < size;
}

void Analvze_Image(const XmlNode* root, void* record) {
    const auto* out = static_cast<const TImageGetOut*>(record);
    // Cleared before the root test, so a reply without the feature leaves zeros instead of old
    // values; capText and capLen stay untouched then.
    std::memset(out->info, 0, out->read->fields->size);
    if (root == nullptr) {
        return;
    }
    ReadFields(root, *out->read->fields, out->info);
    if (out->read->capability.empty()) {
        return;
    }
    // Each start tag holds at most kAttrLimit characters, so the joined text always fits.
    static_assert(3 * kAttrLimit < VYK_IMAGE_CAPABILITY_BYTES);
    std::string text;
    char tag[kAttrLimit + 1];
    for (const char* name : out->read->capability) {
        Analvze_XmlAttrs(root, name, tag);
        text += tag;
    }
    CopyField(out->capText, VYK_IMAGE_CAPABILITY_BYTES, text);
    *out->capLen = static_cast<int>(std::strlen(out->capText));
}

int GetImage(const TFrameRow& row, const TImageRead& read, int* handle, int channel, void* info,
             char* capText, int* capLen, int* error) {
    // The cast keeps the low byte, so channel 257 asks for channel 1.
    TImageGetOut out{static_cast<uint8_t>(channel), &read, info, capText, capLen};
    const bool complete =
        info != nullptr && (read.capability.empty() || (capText != nullptr && capLen != nullptr));
    return RunFrameExport(row, handle, complete ? &out : nullptr, error);
}
