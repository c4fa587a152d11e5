// The nesting depth of an XML text. The scan follows rapidxml's parser step by step (the same
// character classes, the same skipping of declarations, processing instructions, comments, CDATA
// and DOCTYPE), but keeps the depth in a counter instead of on the stack. Where rapidxml would
// stop with an error the scan stops too: rapidxml goes no deeper after it.
#include "compat/xml_depth.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace compat {
namespace {

// Character classes, looked up in one table: the scan spends most of its time in runs of name
// and text characters.
enum : uint8_t {
    kSpace = 1,     // ' ', '\n', '\r', '\t'
    kName = 2,      // element names: anything but white space, '/', '>', '?' and NUL
    kAttrName = 4,  // attribute names: element name characters but '<', '=' and '!'
};

constexpr std::array<uint8_t, 256> MakeClasses() {
    std::array<uint8_t, 256> classes{};
    for (size_t i = 0; i < classes.size(); ++i) {
        const char c = static_cast<char>(i);
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        const bool name = c != '\0' && !space && c != '/' && c != '>' && c != '?';
        const bool attrName = name && c != '<' && c != '=' && c != '!';
        classes[i] = static_cast<uint8_t>((space ? kSpace : 0) | (name ? kName : 0) |
                                          (attrName ? kAttrName : 0));
    }
    return classes;
}

constexpr std::array<uint8_t, 256> kClasses = MakeClasses();

bool Is(char c, uint8_t cls) {
    return (kClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

bool IsSpace(char c) {
    return Is(c, kSpace);
}

void SkipSpace(const char*& p) {
    while (IsSpace(*p)) {
        ++p;
    }
}

void SkipWhile(const char*& p, uint8_t cls) {
    while (Is(*p, cls)) {
        ++p;
    }
}

// The first `stop` or NUL from p on. Runs of text and attribute values in replies are mostly
// short, where a plain loop beats a library search; longer runs are left to strchrnul.
const char* FindStop(const char* p, char stop) {
    for (int i = 0; i < 8; ++i, ++p) {
        if (*p == stop || *p == '\0') {
            return p;
        }
    }
    return ::strchrnul(p, stop);
}

// Moves p past the next `end`; false when the text ends first. The search jumps from one
// occurrence of end's first character to the next.
template <size_t N>
bool SkipPast(const char*& p, const char (&end)[N]) {
    constexpr size_t kLength = N - 1;
    for (;;) {
        p = ::strchrnul(p, end[0]);
        if (*p == '\0') {
            return false;
        }
        // strncmp stops at the text's NUL: `end` holds none.
        if (std::strncmp(p, end, kLength) == 0) {
            p += kLength;
            return true;
        }
        ++p;
    }
}

template <size_t N>
bool StartsWith(const char* p, const char (&prefix)[N]) {
    return std::strncmp(p, prefix, N - 1) == 0;
}

// A DOCTYPE body up to its '>', bracketed internal subsets skipped whole.
bool SkipDoctype(const char*& p) {
    while (*p != '>') {
        if (*p == '\0') {
            return false;
        }
        if (*p != '[') {
            ++p;
            continue;
        }
        ++p;
        for (int depth = 1; depth > 0; ++p) {
            if (*p == '\0') {
                return false;
            }
            depth += *p == '[' ? 1 : *p == ']' ? -1 : 0;
        }
    }
    ++p;
    return true;
}

// A node that begins with "<!" (p at the '!'): comment, CDATA, DOCTYPE or another kind skipped
// to its '>'.
bool SkipBang(const char*& p) {
    if (StartsWith(p, "!--")) {
        p += 3;
        return SkipPast(p, "-->");
    }
    if (StartsWith(p, "![CDATA[")) {
        p += 8;
        return SkipPast(p, "]]>");
    }
    if (StartsWith(p, "!DOCTYPE") && IsSpace(p[8])) {
        p += 9;
        return SkipDoctype(p);
    }
    ++p;
    return SkipPast(p, ">");
}

enum class Tag { kOpen, kEmpty, kError };

// A start tag after its '<': the name, the attributes (quoted values may hold any character but
// their quote) and the end, '>' or "/>".
Tag ReadStartTag(const char*& p) {
    const char* name = p;
    SkipWhile(p, kName);
    if (p == name) {
        return Tag::kError;
    }
    SkipSpace(p);
    while (Is(*p, kAttrName)) {
        SkipWhile(p, kAttrName);
        SkipSpace(p);
        if (*p != '=') {
            return Tag::kError;
        }
        ++p;
        SkipSpace(p);
        const char quote = *p;
        if (quote != '\'' && quote != '"') {
            return Tag::kError;
        }
        p = FindStop(p + 1, quote);
        if (*p != quote) {
            return Tag::kError;
        }
        ++p;
        SkipSpace(p);
    }
    if (*p == '>') {
        ++p;
        return Tag::kOpen;
    }
    if (p[0] == '/' && p[1] == '>') {
        p += 2;
        return Tag::kEmpty;
    }
    return Tag::kError;
}

// An end tag after its "</": the name, blanks and '>'.
bool ReadEndTag(const char*& p) {
    SkipWhile(p, kName);
    SkipSpace(p);
    if (*p != '>') {
        return false;
    }
    ++p;
    return true;
}

}  // namespace

size_t XmlNestingDepth(const char* text, size_t enough) {
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    if (StartsWith(p, "\xEF\xBB\xBF")) {
        p += 3;
    }
    size_t depth = 0;
    size_t deepest = 0;
    for (;;) {
        if (depth > 0) {
            // Inside an element the next node starts at the next '<': white space and character
            // data before it are passed over in one search.
            p = FindStop(p, '<');
        } else {
            SkipSpace(p);  // anything else outside the root element ends the document
        }
        if (*p != '<') {
            return deepest;
        }
        ++p;
        if (depth > 0 && *p == '/') {
            ++p;
            if (!ReadEndTag(p)) {
                return deepest;
            }
            --depth;
            continue;
        }
        if (*p == '?') {
            ++p;
            if (!SkipPast(p, "?>")) {
                return deepest;
            }
            continue;
        }
        if (*p == '!') {
            if (!SkipBang(p)) {
                return deepest;
            }
            continue;
        }
        switch (ReadStartTag(p)) {
            case Tag::kOpen:
                ++depth;
                if (depth > deepest) {
                    deepest = depth;
                    if (deepest > enough) {
                        return deepest;
                    }
                }
                break;
            case Tag::kEmpty:
                if (depth + 1 > deepest) {
                    deepest = depth + 1;
                    if (deepest > enough) {
                        return deepest;
                    }
                }
                break;
            case Tag::kError:
                return deepest;
        }
    }
}

}  // namespace compat
