#pragma once
// The capability text some event gets return beside their record: the start tags of chosen
// reply elements rebuilt with all their attributes, joined.
#include <cstddef>
#include <span>

#include "core/cgixml.h"

namespace events {

// An element of the capability text: `name` under `parent`, a child of the reply's feature
// element (or, with parent null, the child `name` of the feature element itself).
struct TCapElement {
    const char* parent;
    const char* name;
};

// Longest piece: a start tag is cut to this many characters.
inline constexpr size_t kCapPieceMax = 511;

// Room a caller provides for the text of `pieces` elements, NUL included.
constexpr size_t CapTextRoom(size_t pieces) {
    return pieces * kCapPieceMax + 1;
}

// Writes the joined start tags of the elements (each "<name a=\"1\" >", an element without
// attributes "<name >", a missing one nothing) into text, replacing its content, and the
// joined length into *length. The caller's buffer is not sized by the caller; it is written
// up to CapTextRoom(elements.size()) bytes and never more. Null text or length: not written.
void CapabilityText(const cgixml::XmlNode* feature, std::span<const TCapElement> elements,
                    char* text, int* length);

}  // namespace events
