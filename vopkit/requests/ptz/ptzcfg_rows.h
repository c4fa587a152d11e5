#pragma once
// What the stored-settings exports of the PTZ share: the row form of their gets (their sets are
// LengthSetRow of row_forms.h), the call record of a get that returns more than its record, and the
// reading of a capability text.
#include <cstddef>

#include "core/cgixml.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"

namespace ptzcfg {

// A get whose caller passes more than the record (a capability text, a count, a number for the
// path): the frame's record is a call record, read and filled by the parse hook alone.
constexpr TFrameRow CallGetRow(const char* trace, const char* path, int slotClass, const char* root,
                               FrameParseFn parse) {
    TFrameRow row = ::GetRow(trace, path, slotClass, root, nullptr);
    row.parse = parse;
    row.clearBytes = 0;
    return row;
}

// The element after `node` among its siblings, whatever its name; null when there is none.
const cgixml::XmlNode* NextElement(const cgixml::XmlNode* node);

// Writes the start tag of root's child `name` rebuilt with its attributes (empty when there is
// none) into caps, which holds VYK_PTZ_MODECAPS_BYTES bytes, and its length into *capsLen.
void ModeCaps(const cgixml::XmlNode* root, const char* name, char* caps, int* capsLen);

}  // namespace ptzcfg
