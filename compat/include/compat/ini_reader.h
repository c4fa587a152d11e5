#pragma once
// The one reader of the INI files of both deliverables and the simulator: "[section]" headers
// and "key = value" entries, line by line, in the order they stand.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace compat {

// One line of INI text that says something.
struct IniLine {
    enum class Kind {
        Section,     // "[name]": name (may be empty)
        Entry,       // "key = value": name is the key, value what follows the first '='
        BadSection,  // opens with '[' but does not close with ']'
        NoEquals,    // any other line without '='
    };
    Kind kind = Kind::Entry;
    size_t number = 0;  // line number, from 1
    std::string_view name;
    std::string_view value;
};

// Reads INI text. Lines end with "\n" or "\r\n"; blanks around a line, a section name, a key
// and a value are dropped. Blank lines and comments (a line whose first character is ';' or
// '#') are passed over. Everything else is kept as written: quotes, a ';' after a value, and
// every line of a repeated section or key, in order; what they mean is the caller's.
class IniReader {
public:
    explicit IniReader(std::string_view text) : m_rest(text) {}

    // The next line that says something; false at the end of the text.
    bool Next(IniLine* line);

private:
    std::string_view m_rest;
    size_t m_number = 0;
};

// The text of the file at path; nothing when it cannot be opened for reading.
std::optional<std::string> ReadIniFile(const std::string& path);

}  // namespace compat
