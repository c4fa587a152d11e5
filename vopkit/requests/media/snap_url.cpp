// The picture path of a snapshot address.
#include "requests/media/snap_url.h"

#include <cstdio>

namespace snapurl {

namespace {

// Whether the text may follow the method in a request line: no blank, no control character.
bool SafePath(std::string_view path) {
    // The empty test comes first because front() on an empty view is undefined.
    if (path.empty() || path.front() != '/') {
        return false;
    }
    for (const char c : path) {
        // Where char is signed, bytes from 0x80 up would be negative and fall under the 0x20 test;
        // the cast lets UTF-8 bytes pass.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) {
            return false;
        }
    }
    return true;
}

// Folds ASCII capitals in a only, so b must be given in lower case: "HTTP" matches "http", but
// nothing with a capital in b can match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) {
            return false;
        }
    }
    return true;
}

// Whether authority ("host" or "host:port") names the camera.
bool NamesCamera(std::string_view authority, uint32_t cameraIp) {
    const size_t colon = authority.find(':');
    // Without a colon, colon is npos and substr takes the whole authority as the host.
    const std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
    }
    char dotted[16];
    std::snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", (cameraIp >> 24) & 0xFF,
                  (cameraIp >> 16) & 0xFF, (cameraIp >> 8) & 0xFF, cameraIp & 0xFF);
    return host == dotted;
}

}  // namespace

bool PicturePath(std::string_view url, uint32_t cameraIp, std::string* path) {
    url = url.substr(0, url.find('#'));
    std::string_view rest;
    // "//host/a.jpg" names a host, so it is no bare path; it goes to the branch below and fails
    // there for want of a scheme.
    if (url.starts_with("/") && !url.starts_with("//")) {
        rest = url;
    } else {
        const size_t mark = url.find("://");
        if (mark == std::string_view::npos || !(EqualsNoCase(url.substr(0, mark), "http") ||
                                                EqualsNoCase(url.substr(0, mark), "https"))) {
            return false;
        }
        const std::string_view after = url.substr(mark + 3);
        const size_t slash = after.find_first_of("/?");
        const std::string_view authority = after.substr(0, slash);
        // The npos test must stay first, since after[slash] is read next.
        if (slash == std::string_view::npos || after[slash] != '/' ||
            !NamesCamera(authority, cameraIp)) {
            return false;
        }
        rest = after.substr(slash);
    }
    if (!SafePath(rest)) {
        return false;
    }
    // Reached only on success; a refused address leaves *path as it was.
    path->assign(rest);
    return true;
}

}  // namespace snapurl
