/*
 * Picks single values out of the text of an HTTP request head without building a parsed form.
 * HeaderValue finds a header line, and HeaderParam can then take one parameter from its value;
 * both compare names through Lower and Trim. The request line functions return views into the
 * caller's text, which must stay alive while they are used.
 */
#include "devsim/http_head.h"

#include <cctype>

namespace devsim {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // tolower is undefined for negative values other than EOF, hence the cast for bytes above
        // 127.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    // Lines are split at LF, so the CR of a CRLF is still at the end and is dropped here.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Only the head's side is lowercased, so name must be given in lower case. The first matching line
// wins; an empty value is returned as an empty string, unlike a missing header.
std::optional<std::string> HeaderValue(std::string_view head, std::string_view name) {
    size_t pos = 0;
    while (pos < head.size()) {
        size_t end = head.find('\n', pos);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        const std::string_view line = head.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && Lower(Trim(line.substr(0, colon))) == name) {
            return std::string(Trim(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

std::optional<std::string> HeaderParam(std::string_view value, std::string_view name) {
    size_t pos = 0;
    while (pos < value.size()) {
        size_t end = value.find(';', pos);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        const std::string_view item = Trim(value.substr(pos, end - pos));
        pos = end + 1;
        const size_t eq = item.find('=');
        // Items without "=", such as the leading "form-data" in "form-data; name=x", are passed
        // over.
        if (eq == std::string_view::npos || Lower(Trim(item.substr(0, eq))) != name) {
            continue;
        }
        std::string_view v = Trim(item.substr(eq + 1));
        // The length check keeps a lone quote from being taken as both the opening and the closing
        // one.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            v = v.substr(1, v.size() - 2);
        }
        return std::string(v);
    }
    return std::nullopt;
}

std::string_view RequestMethod(std::string_view head) {
    const std::string_view line = head.substr(0, head.find('\n'));
    const size_t end = line.find(' ');
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end);
}

std::string_view RequestTarget(std::string_view head) {
    std::string_view line = head.substr(0, head.find('\n'));
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const size_t methodEnd = line.find(' ');
    if (methodEnd == std::string_view::npos) {
        return {};
    }
    // Searched from the end so that spaces within the target survive: "GET /a b HTTP/1.1" gives
    // "/a b". Without a version, the rest of the line is the target.
    const size_t version = line.rfind(" HTTP/");
    if (version == std::string_view::npos || version < methodEnd) {
        return line.substr(methodEnd + 1);
    }
    return line.substr(methodEnd + 1, version - methodEnd - 1);
}

std::string NormalizePath(std::string_view path) {
    std::string out;
    for (char c : Trim(path)) {
        // Runs of slashes shrink to one and a trailing slash stays: "//a///b/" becomes "/a/b/".
        if (c == '/' && !out.empty() && out.back() == '/') {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace devsim
