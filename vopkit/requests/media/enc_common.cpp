// The encoder path and the allowed-value texts of the media family's encoder requests.
#include "requests/media/enc_common.h"

#include <cstdio>
#include <cstring>

#include "vopkit/vykvideo.h"

namespace mediaenc {

// Turns an encoder's numbers into its request path, and collects the start tags of a reply in a
// caller's buffer that may already hold text.
bool EncoderPath(const char* kind, uint8_t source, const char* part, uint8_t id, char* out,
                 size_t outSize) {
    const int n = std::snprintf(out, outSize, "//zuvapi//%s//%u//%s//%u", kind,
                                static_cast<unsigned>(source), part, static_cast<unsigned>(id));
    // snprintf returns the length it needed, so n equal to outSize already means that the last
    // character was lost to the NUL.
    return n > 0 && static_cast<size_t>(n) < outSize;
}

bool EncoderGetPath(const char* kind, const char* part, const void* record, char* out,
                    size_t outSize) {
    const auto* get = static_cast<const TEncoderGet*>(record);
    return get->info != nullptr && EncoderPath(kind, get->source, part, get->id, out, outSize);
}

void AppendStartTags(const cgixml::XmlNode* element, std::span<const char* const> names,
                     char* capText, int32_t* capTextLen) {
    if (capText == nullptr) {
        return;
    }
    // The search stops one byte short of the end, so even a buffer without a NUL gets one inside
    // its bounds, at the cost of its last byte.
    size_t used = ::strnlen(capText, VYK_CAPTEXT_BYTES - 1);
    capText[used] = '\0';
    for (const char* name : names) {
        char tag[cgixml::kAttrLimit + 1];
        cgixml::Analvze_XmlAttrs(element, name, tag);
        // used stays below VYK_CAPTEXT_BYTES, so there is room for at least the NUL; once the
        // buffer is full, further tags add nothing.
        cgixml::CopyField(capText + used, VYK_CAPTEXT_BYTES - used, tag);
        used += ::strlen(capText + used);
    }
    if (capTextLen != nullptr) {
        *capTextLen = static_cast<int32_t>(used);
    }
}

}  // namespace mediaenc
