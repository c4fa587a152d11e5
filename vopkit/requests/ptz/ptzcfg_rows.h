#pragma once
// What the stored-settings exports of the PTZ share beyond their row forms (CallGetRow and
// LengthSetRow of row_forms.h): the call record of a get that returns more than its record, and
// the reading of a capability text.
#include <cstddef>

#include "core/cgixml.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"

namespace ptzcfg {

// Writes the start tag of root's child `name` rebuilt with its attributes (empty when there is
// none) into caps, which holds VYK_PTZ_MODECAPS_BYTES bytes, and its length into *capsLen.
void ModeCaps(const cgixml::XmlNode* root, const char* name, char* caps, int* capsLen);

}  // namespace ptzcfg
