// The path under a video source and the reply helpers of its region and OSD requests.
#include "requests/media/video_source.h"

#include <cstdio>
#include <cstring>

#include "requests/media/enc_common.h"
#include "vopkit/vykvideo.h"

namespace mediasrc {

using namespace cgixml;

bool VideoSourcePath(uint8_t source, const char* feature, char* out, size_t outSize) {
    const int n = std::snprintf(out, outSize, "//zuvapi//video//%u//%s",
                                static_cast<unsigned>(source), feature);
    // snprintf returns the length the full text needs, without its terminator, so n equal to
    // outSize already means a cut path. Source 1 with "roi" needs 24 characters and thus a buffer
    // of 25 bytes.
    return n > 0 && static_cast<size_t>(n) < outSize;
}

bool VideoGetPath(const char* feature, const void* record, char* out, size_t outSize) {
    const auto* get = static_cast<const mediaenc::TEncoderGet*>(record);
    // The reply hooks write through info, so a null one is stopped here, before a path exists.
    return get->info != nullptr && VideoSourcePath(get->source, feature, out, outSize);
}

void PutStartTag(const XmlNode* element, const char* name, char* capText, int32_t* capTextLen) {
    if (capText == nullptr) {
        return;
    }
    Analvze_XmlAttrs(element, name, capText, VYK_CAPTEXT_BYTES);
    // The length is measured on the finished text and bounded by the buffer size, so the scan
    // cannot run past the buffer.
    if (capTextLen != nullptr) {
        *capTextLen = static_cast<int32_t>(::strnlen(capText, VYK_CAPTEXT_BYTES));
    }
}

std::string_view AttrContaining(const XmlNode* element, std::string_view part) {
    if (element == nullptr) {
        return {};
    }
    for (const XmlAttr* a = element->first_attribute(); a != nullptr; a = a->next_attribute()) {
        // Document order decides between several matches: with part "size", an attribute "maxsize"
        // standing before "size" wins. rapidxml names carry a length, hence the sized view.
        if (std::string_view(a->name(), a->name_size()).find(part) != std::string_view::npos) {
            return std::string_view(a->value(), a->value_size()).substr(0, kAttrLimit);
        }
    }
    return {};
}

const XmlNode* NextNamed(const XmlNode* node, const char* name) {
    // The search starts after node, which must not be null; text, comments and elements of other
    // names in between are skipped.
    for (node = node->next_sibling(); node != nullptr; node = node->next_sibling()) {
        if (node->type() == rapidxml::node_element &&
            std::string_view(node->name(), node->name_size()) == name) {
            return node;
        }
    }
    return nullptr;
}

}  // namespace mediasrc
