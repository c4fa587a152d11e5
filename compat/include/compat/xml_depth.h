#pragma once
// The nesting depth of an XML text, found without recursion, so that a document nested deeper
// than any real one is refused before a recursive parser (rapidxml) walks it on a caller's
// stack.
#include <cstddef>

namespace compat {

// Element nesting that no document of the cameras or of our language files comes near; deeper
// documents are refused.
inline constexpr size_t kXmlMaxNesting = 64;

// The deepest element nesting in the NUL-terminated text as rapidxml's parser (default flags)
// meets it before it stops at the end or at the first error; the root element is depth 1.
// Counting ends as soon as the depth exceeds `enough`, so the result is then enough + 1.
size_t XmlNestingDepth(const char* text, size_t enough);

// True when no element of the text lies deeper than kXmlMaxNesting (a null text is within).
inline bool XmlNestingWithin(const char* text) {
    return text == nullptr || XmlNestingDepth(text, kXmlMaxNesting) <= kXmlMaxNesting;
}

}  // namespace compat
