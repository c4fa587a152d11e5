// The capability text of the PTZ settings' gets.
#include "requests/ptz/ptzcfg_rows.h"

#include <cstring>

#include "vopkit/vykptzcfg.h"

namespace ptzcfg {

void ModeCaps(const cgixml::XmlNode* root, const char* name, char* caps, int* capsLen) {
    static_assert(VYK_PTZ_MODECAPS_BYTES == cgixml::kAttrLimit + 1);
    cgixml::Analvze_XmlAttrs(root, name, caps, VYK_PTZ_MODECAPS_BYTES);
    *capsLen = static_cast<int>(::strnlen(caps, VYK_PTZ_MODECAPS_BYTES));
}

}  // namespace ptzcfg
