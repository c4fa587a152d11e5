/*
 * Works on path text alone, so links and the existence of files play no part. BuildVirtualPath and
 * BuildRealPathText join their pieces with a slash, let SimplifyPath collapse the result and then
 * refuse one that is too long. StripAlias compares characters exactly, including case, and
 * therefore relies on input that is already normalised.
 */
#include "ftp/ftp_path.h"

#include <vector>

namespace ftp {

namespace {

// Length of a root prefix at the start of a slash-only path: "/" or a drive "X:/". A letter and
// colon without the slash are an ordinary name, so a normalised relative path that begins with
// such a name reads the same when it is normalised again.
size_t RootPrefixLength(const std::string& p) {
    if (!p.empty() && p[0] == '/') {
        return 1;
    }
    if (p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
        p[1] == ':' && p[2] == '/') {
        return 3;
    }
    return 0;
}

}  // namespace

std::string SimplifyPath(std::string_view path) {
    std::string p(path);
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    // A leading "./" or "../" stands for the root.
    if (p.rfind("./", 0) == 0) {
        // One character less than the prefix is erased, so its slash remains as the root: "./a"
        // becomes "/a".
        p.erase(0, 1);
    } else if (p.rfind("../", 0) == 0) {
        p.erase(0, 2);
    }
    const size_t rootLen = RootPrefixLength(p);
    const std::string root = p.substr(0, rootLen);
    // The parts are views into p, so p must stay unchanged until out has been assembled.
    std::vector<std::string_view> parts;
    std::string_view rest(p);
    rest.remove_prefix(rootLen);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Without a further slash the whole remainder is consumed, which ends the loop.
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // With nothing left to remove, ".." is simply dropped: "/a/../../b" gives "/b".
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += parts[i];
    }
    // A relative path can cancel out completely, as "a/.." does.
    if (out.empty() || out == "." || out == "..") {
        return "/";
    }
    return out;
}

std::optional<std::string> BuildVirtualPath(std::string_view workingDir, std::string_view arg) {
    std::string result;
    if (arg.empty()) {
        // The working directory is taken as it stands here; it is normalised below only if it
        // lacks a leading slash.
        result = std::string(workingDir);
    } else if (arg[0] == '/' || arg[0] == '\\') {
        result = SimplifyPath(arg);
    } else {
        std::string joined(workingDir);
        joined += '/';
        joined += arg;
        result = SimplifyPath(joined);
    }
    // A relative working directory leaves the result unrooted: "a" with argument "b" gives "a/b",
    // which becomes "/a/b" here.
    if (result.empty() || result[0] != '/') {
        result.insert(result.begin(), '/');
        result = SimplifyPath(result);
    }
    if (result.size() > kMaxPathLength) {
        return std::nullopt;
    }
    return result;
}

std::string StripAlias(const std::string& virtualPath, std::string_view alias) {
    if (alias.empty() || alias == "/") {
        return virtualPath;
    }
    if (virtualPath.size() >= alias.size() && virtualPath.compare(0, alias.size(), alias) == 0) {
        if (virtualPath.size() == alias.size()) {
            return "/";
        }
        // The alias must end at a component boundary, or "/pub" would also match "/public". The
        // slash is kept, so "/pub/a" yields "/a".
        if (virtualPath[alias.size()] == '/') {
            return virtualPath.substr(alias.size());
        }
    }
    return virtualPath;
}

std::optional<std::string> BuildRealPathText(std::string_view startDir,
                                             std::string_view virtualPath) {
    std::string joined(startDir);
    // A doubled slash does no harm: "C:/data" and "/a" join to "C:/data//a", which is reduced to
    // "C:/data/a".
    joined += '/';
    joined += virtualPath;
    std::string result = SimplifyPath(joined);
    if (result.size() > kMaxPathLength) {
        return std::nullopt;
    }
    return result;
}

}  // namespace ftp
