// The nesting depth of an XML text. The scan follows rapidxml's parser step by step (the same
// character classes, the same skipping of declarations, processing instructions, comments, CDATA
// and DOCTYPE), but keeps the depth in a counter instead of on the stack. Where rapidxml would
// stop with an error the scan stops too: rapidxml goes no deeper after it.
#include "compat/xml_depth.h"

#include <cstring>

namespace compat {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Characters of an element name: anything but white space, '/', '>', '?' and NUL.
bool IsNameChar(char c) {
    return c != '\0' && !IsSpace(c) && c != '/' && c != '>' && c != '?';
}

// Characters of an attribute name: anything but white space, '/', '<', '>', '=', '?', '!' and NUL.
bool IsAttrNameChar(char c) {
    return c != '\0' && !IsSpace(c) && std::strchr("/<>=?!", c) == nullptr;
}

void SkipSpace(const char*& p) {
    while (IsSpace(*p)) {
        ++p;
    }
}

// Moves p past the next `end`; false when the text ends first.
bool SkipPast(const char*& p, const char* end) {
    const size_t len = std::strlen(end);
    for (; *p != '\0'; ++p) {
        if (std::strncmp(p, end, len) == 0) {
            p += len;
            return true;
        }
    }
    return false;
}

bool StartsWith(const char* p, const char* prefix) {
    return std::strncmp(p, prefix, std::strlen(prefix)) == 0;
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
    while (IsNameChar(*p)) {
        ++p;
    }
    if (p == name) {
        return Tag::kError;
    }
    SkipSpace(p);
    while (IsAttrNameChar(*p)) {
        while (IsAttrNameChar(*p)) {
            ++p;
        }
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
        ++p;
        while (*p != quote && *p != '\0') {
            ++p;
        }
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
    while (IsNameChar(*p)) {
        ++p;
    }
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
        SkipSpace(p);
        if (*p == '\0') {
            return deepest;
        }
        if (*p != '<') {
            if (depth == 0) {
                return deepest;  // text outside the root element
            }
            while (*p != '<' && *p != '\0') {
                ++p;  // character data
            }
            continue;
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
