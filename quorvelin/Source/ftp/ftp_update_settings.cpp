/*
 * Builds the default package folder path from the environment; a relative XDG_DATA_HOME counts as
 * unset, and without HOME the path begins at /.local/share.
 */
#include "ftp/ftp_update_settings.h"

#include <cstdlib>

namespace ftp {

std::string DefaultUpgradeFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.local/share";
    }
    return base + "/quorvelin/VTL Update Files";
}

}  // namespace ftp
