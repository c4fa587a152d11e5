/*
 * Splits INI text into one classified record per call and loads whole files into a string. Each
 * call to Next cuts lines off the front of the remaining text, passing over blanks and comments,
 * until it has a record or the text runs out. Malformed lines come back as kinds of their own and
 * do not end the scan.
 */
#include "compat/ini_reader.h"

#include <fstream>
#include <iterator>

namespace compat {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

bool IniReader::Next(IniLine* line) {
    while (!m_rest.empty()) {
        const size_t end = m_rest.find('\n');
        const std::string_view text = Trim(m_rest.substr(0, end));
        m_rest = end == std::string_view::npos ? std::string_view() : m_rest.substr(end + 1);
        // Skipped lines are counted too, so reported numbers keep step with the text.
        ++m_number;
        if (text.empty() || text.front() == ';' || text.front() == '#') {
            continue;
        }
        *line = IniLine{};
        line->number = m_number;
        if (text.front() == '[') {
            if (text.size() < 2 || text.back() != ']') {
                line->kind = IniLine::Kind::BadSection;
            } else {
                line->kind = IniLine::Kind::Section;
                line->name = Trim(text.substr(1, text.size() - 2));
            }
            return true;
        }
        // The first equals sign splits the line: "a = b=c" gives name "a" and value "b=c", and
        // "=x" gives an empty name.
        const size_t eq = text.find('=');
        if (eq == std::string_view::npos) {
            line->kind = IniLine::Kind::NoEquals;
            return true;
        }
        line->kind = IniLine::Kind::Entry;
        line->name = Trim(text.substr(0, eq));
        line->value = Trim(text.substr(eq + 1));
        return true;
    }
    return false;
}

std::optional<std::string> ReadIniFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace compat
