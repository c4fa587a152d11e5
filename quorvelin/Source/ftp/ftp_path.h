#pragma once
// Path texts of the FTP server: normalising, joining a virtual path to the working directory and
// to an account's start directory.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ftp {

// Longest path (virtual or real) the server accepts, in characters.
constexpr size_t kMaxPathLength = 260;

// Normalises a path: backslashes become slashes, runs of slashes one slash, "." components
// vanish and each ".." removes the component before it without ever climbing above the root
// (a leading "/" or a drive prefix such as "C:/"). A trailing slash is removed except from the
// root; an empty result, "." or ".." becomes "/".
std::string SimplifyPath(std::string_view path);

// The virtual path an argument names: none gives the working directory, an absolute argument is
// normalised alone, a relative one is joined to the working directory. Empty when the result is
// longer than kMaxPathLength.
std::optional<std::string> BuildVirtualPath(std::string_view workingDir, std::string_view arg);

// Removes an alias prefix (such as "/VTL Update Files") from a normalised virtual path when the
// path is that prefix or lies below it. An empty alias changes nothing.
std::string StripAlias(const std::string& virtualPath, std::string_view alias);

// The start directory and the virtual path joined and normalised, for reports; empty when it
// would be longer than kMaxPathLength.
std::optional<std::string> BuildRealPathText(std::string_view startDir,
                                             std::string_view virtualPath);

}  // namespace ftp
