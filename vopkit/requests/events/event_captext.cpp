// The capability text of the event gets.
#include "requests/events/event_captext.h"

#include <cstring>
#include <string>

namespace events {

void CapabilityText(const cgixml::XmlNode* feature, std::span<const TCapElement> elements,
                    char* text, int* length) {
    std::string joined;
    for (const TCapElement& e : elements) {
        const cgixml::XmlNode* parent =
            e.parent != nullptr ? cgixml::FindChild(feature, e.parent) : feature;
        // The parent is tested first, so the name is never looked up under a null node.
        if (parent == nullptr || cgixml::FindChild(parent, e.name) == nullptr) {
            continue;
        }
        // The fixed size keeps the total within CapTextRoom: three elements give at most 3 * 511 =
        // 1533 characters, plus the NUL.
        char piece[kCapPieceMax + 1];
        cgixml::Analvze_XmlAttrs(parent, e.name, piece);
        joined += piece;
    }
    if (text != nullptr) {
        // The extra byte is the NUL, so when no element is found the caller gets an empty text.
        std::memcpy(text, joined.c_str(), joined.size() + 1);
    }
    if (length != nullptr) {
        *length = static_cast<int>(joined.size());
    }
}

}  // namespace events
