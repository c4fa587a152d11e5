#pragma once
// Reading the header lines of an HTTP request head or of a multipart part head.
#include <optional>
#include <string>
#include <string_view>

namespace devsim {

// The text in lower case (ASCII letters only).
std::string Lower(std::string_view text);

// The text without leading blanks and without trailing blanks and carriage returns.
std::string_view Trim(std::string_view text);

// The value of the first header of that (lower-case) name, looked for in each line of the head;
// nothing when no line names it.
std::optional<std::string> HeaderValue(std::string_view head, std::string_view name);

// The request line's method and target (what lies between the method and " HTTP/", blanks and
// all); empty when the head has no such line.
std::string_view RequestMethod(std::string_view head);
std::string_view RequestTarget(std::string_view head);

// The path with surrounding blanks dropped and each run of slashes folded into one, so that
// "//zuvapi//a//b " and "/zuvapi/a/b" name the same path.
std::string NormalizePath(std::string_view path);

// The value of a parameter (name=value or name="value") of a header value; nothing when absent.
std::optional<std::string> HeaderParam(std::string_view value, std::string_view name);

}  // namespace devsim
