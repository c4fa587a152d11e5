#pragma once
// cgixml: the small XML documents of the camera interface. Request bodies are documents rooted at
// "contentroot" whose first child is the login's "authenticationinfo"; reply bodies are parsed in
// place in the receive slot. This module holds the readers that copy reply elements into the
// caller's fixed-width fields, the writers that append request elements, the schedule readers,
// the judgement of a reply's status and the document helpers. The printer is xmlprinter.h.
//
// Elements are looked up among the direct children of their parent by exact, case-sensitive
// name, first match. A null element counts as an element without children.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <rapidxml/rapidxml.hpp>

#include "vopkit/vykschedule.h"

namespace cgixml {

using XmlDocument = rapidxml::xml_document<char>;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttr = rapidxml::xml_attribute<char>;

// The two namespace URIs of request documents: the feature namespace (written by AddNode_First)
// and the login namespace (on "loginparam" and on feature elements that builders add themselves).
inline constexpr char kFeatureNamespace[] = "http://www.vopkit.org/ver10/XMLSchema";
inline constexpr char kLoginNamespace[] = "http://www.vopkit.org/security/ver10/XMLSchema";

// The readers' working copies: texts beyond these lengths are cut.
inline constexpr size_t kStrLimit = 63;       // Analvze_XmlStr, Analvze_XmlBool, number readers
inline constexpr size_t kExpandLimit = 1023;  // Analvze_XmlExpand
inline constexpr size_t kAttrLimit = 511;     // Analvze_XmlAttrs, Analvze_XmlAttr

// ---------------------------------------------------------------------------------------------
// Document helpers

// Parses a NUL-terminated writable text in place (the text is changed: terminating zeros,
// translated references) with the default flags. False, with the document left empty, when the
// text is not well-formed XML or nests its elements deeper than compat::kXmlMaxNesting.
bool ParseXml(XmlDocument& doc, char* text);

// Releases the document's nodes and memory.
void Free_XmlDoc(XmlDocument& doc);

// The body of a NUL-terminated reply: the text after its first empty line (CR LF CR LF);
// nullptr when the reply has no empty line.
char* ReplyBody(char* reply);

// Parses the body of a reply in place. False when there is no empty line or the body is not
// well-formed XML.
bool ParseReplyBody(XmlDocument& doc, char* reply);

// The first direct child element of `element` named `name` (exact, case-sensitive); nullptr when
// there is none or `element` is null. Trailing blanks of `name` are not compared: requests carry
// some element names with a blank after them, and no parsed element name holds one.
XmlNode* FindChild(const XmlNode* element, const char* name);
XmlNode* FindChild(const XmlNode* element, std::string_view name);

// The next sibling element of node, whatever its name (text and other nodes between are
// passed over); nullptr when there is none.
const XmlNode* NextElement(const XmlNode* node);

// A document together with the writable copy of the text it was parsed from (for builders that
// start from the login's authentication text). Not copyable, not movable.
class XmlTextDoc {
public:
    XmlTextDoc() = default;
    XmlTextDoc(const XmlTextDoc&) = delete;
    XmlTextDoc& operator=(const XmlTextDoc&) = delete;

    // Copies the text and parses the copy; false when it is not well-formed XML.
    bool Parse(std::string_view text);
    XmlDocument& doc() { return doc_; }
    const XmlDocument& doc() const { return doc_; }

private:
    std::vector<char> text_;
    XmlDocument doc_;
};

// A copy of the text in the document's memory (an empty view for an empty text), alive as long
// as the document.
std::string_view CopyToDoc(XmlDocument& doc, std::string_view text);

// The decimal text of a number, "%lu" for an unsigned and "%d" for a signed one, held in place.
class DecimalText {
public:
    explicit DecimalText(uint32_t value) { End(std::to_chars(buf_, buf_ + sizeof buf_, value)); }
    explicit DecimalText(int32_t value) { End(std::to_chars(buf_, buf_ + sizeof buf_, value)); }
    std::string_view view() const { return {buf_, size_}; }

private:
    void End(std::to_chars_result res) { size_ = static_cast<size_t>(res.ptr - buf_); }
    char buf_[12];
    size_t size_ = 0;
};

// The text of a fixed-width record field: up to its first NUL, never beyond the field.
inline std::string_view FieldText(const char* field, size_t width) {
    return {field, ::strnlen(field, width)};
}
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// ---------------------------------------------------------------------------------------------
// Value rules shared by the readers.

// Copies `text` into a field of `size` bytes, cut to size - 1 characters and NUL-terminated;
// nothing when size is 0.
void CopyField(char* out, size_t size, std::string_view text);
// A decimal number as the C library reads one: leading white space, an optional sign, digits up
// to the first non-digit (0 when none). The magnitude saturates at 2^32 - 1; a minus sign negates
// modulo 2^32, so "-1" gives all bits set.
uint32_t DecimalValue(std::string_view text);
// Whether a truth value's text is "true" in any case.
bool TrueText(std::string_view text);
// The IPv4 number (host byte order) of a dotted text; 0 when the text is no dotted address.
uint32_t DottedValue(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Readers. Each looks for the first child of `element` named `name`. Text destinations take
// their width in bytes: the text is cut to the reader's limit and to width - 1 characters and is
// always NUL-terminated; a width of 0 writes nothing. Number destinations may point into a packed
// record: the value is stored with memcpy, 2 bytes for U16, 4 bytes for U32.

// out emptied; the child's text (at most 63 characters). False with an error trace when missing.
bool Analvze_XmlStr(const XmlNode* element, const char* name, char* out, size_t outSize);
// out emptied; the text of the child "expand" (at most 1023 characters).
bool Analvze_XmlExpand(const XmlNode* element, char* out, size_t outSize);
// out emptied; the whole text of the child "data" (cut only to the width).
bool Analvze_XmlData(const XmlNode* element, char* out, size_t outSize);
// *out = 1 when the child's text, lower-cased, is "true", else 0. False without a trace and *out
// untouched when missing.
bool Analvze_XmlBool(const XmlNode* element, uint8_t* out, const char* name);
// Decimal numbers: leading blanks skipped, an optional sign, digits up to the first non-digit
// (0 when none); the low 8, 16 or 32 bits are stored. U8 zeroes *out first; U16 and U32 leave it
// untouched when the child is missing. False with an error trace when missing.
bool Analvze_XmlU8(const XmlNode* element, uint8_t* out, const char* name);
bool Analvze_XmlU16(const XmlNode* element, void* out, const char* name);
bool Analvze_XmlU32(const XmlNode* element, void* out, const char* name);
// out emptied; the child's start tag rebuilt: "<name a=\"1\" b=\"2\" >" (at most 511 characters).
bool Analvze_XmlAttrs(const XmlNode* element, const char* name, char* out, size_t outSize);
// out emptied; the value of the child's first attribute (at most 511 characters), empty when the
// child has none.
bool Analvze_XmlAttr(const XmlNode* element, const char* name, char* out, size_t outSize);

// The same conversions of a child the caller found already (null: missing, with the reader's
// trace naming `name`).
bool Child_XmlStr(const XmlNode* child, const char* name, char* out, size_t outSize);
bool Child_XmlBool(const XmlNode* child, uint8_t* out);
bool Child_XmlU8(const XmlNode* child, const char* name, uint8_t* out);
bool Child_XmlU16(const XmlNode* child, const char* name, void* out);
bool Child_XmlU32(const XmlNode* child, const char* name, void* out);

template <size_t N>
bool Analvze_XmlStr(const XmlNode* element, const char* name, char (&out)[N]) {
    return Analvze_XmlStr(element, name, out, N);
}
template <size_t N>
bool Analvze_XmlExpand(const XmlNode* element, char (&out)[N]) {
    return Analvze_XmlExpand(element, out, N);
}
template <size_t N>
bool Analvze_XmlData(const XmlNode* element, char (&out)[N]) {
    return Analvze_XmlData(element, out, N);
}
template <size_t N>
bool Analvze_XmlAttrs(const XmlNode* element, const char* name, char (&out)[N]) {
    return Analvze_XmlAttrs(element, name, out, N);
}
template <size_t N>
bool Analvze_XmlAttr(const XmlNode* element, const char* name, char (&out)[N]) {
    return Analvze_XmlAttr(element, name, out, N);
}

// The status of a NUL-terminated reply in the receive slot: 1 when it starts with
// "HTTP/1.1 200 OK" (the body is not read); otherwise the "statuscode" of the body's top-level
// "responsestatus" (the body is parsed in place), 0 when there is none or the body is not
// well-formed. Only 1 is success.
uint32_t Analvze_ResponseStatus(char* reply);

// ---------------------------------------------------------------------------------------------
// Schedule readers. `slotCount` is the number of slots at `out`; at most seven are ever filled.

// Finds the child "fixedtime"; when `name` contains "all" reads one slot with Analvze_XmlTimeAll,
// otherwise up to seven with Analvze_XmlTimeList. True unless "fixedtime" is missing.
bool Analvze_XmlFixedTime(const char* name, const XmlNode* element, TTimeSlot* out,
                          size_t slotCount);
// Clears the slot, then fills it from the child `name`: enable = 1 when the child's first
// attribute value contains "true"; starttime and endtime from its children. False when missing.
bool Analvze_XmlTimeAll(TTimeSlot* out, const XmlNode* element, const char* name);
// Clears the slots (up to seven), then walks from the first child `name` through all following
// sibling elements; every attribute whose name contains "enable" fills the next slot from its
// element. True.
bool Analvze_XmlTimeList(const XmlNode* element, const char* name, TTimeSlot* out,
                         size_t slotCount);

// ---------------------------------------------------------------------------------------------
// Writers. Each creates an element in the document's memory and appends it as the last child of
// `parent`, returning it (nullptr when `parent` is null). Names and texts are referred to and must
// stay alive until the document is printed; number texts are copied into the document.

// The feature element: " version"="1.0" (the name begins with a blank) and xmlns = the feature
// namespace, appended to the document's "contentroot". Nullptr, with an error trace, when the
// document has no "contentroot".
XmlNode* AddNode_First(XmlDocument& doc, const char* name);
// The value printed "%lu".
XmlNode* AddNode_U32(uint32_t value, XmlDocument& doc, XmlNode* parent, const char* name);
// The value printed "%d".
XmlNode* AddNode_Int(int32_t value, XmlDocument& doc, XmlNode* parent, const char* name);
// "true" when flag is non-zero, else "false".
XmlNode* AddNode_Bool(XmlDocument& doc, const char* name, XmlNode* parent, uint8_t flag);
// The text itself as the element's value (the printer escapes markup characters).
XmlNode* AddNode_Text(std::string_view text, XmlDocument& doc, XmlNode* parent, const char* name);
// The text wrapped in a CDATA section: printed "<name><![CDATA[text]]></name>", with any "]]>"
// in the text split across two sections.
XmlNode* AddNode_CData(std::string_view text, XmlDocument& doc, XmlNode* parent, const char* name);

// Attributes, appended after the node's existing attributes. Names and texts are referred to;
// number texts are copied into the document.
XmlAttr* AddAttr_Text(XmlDocument& doc, XmlNode* node, const char* name, std::string_view value);
// The value printed "%d".
XmlAttr* AddAttr_Int(XmlDocument& doc, XmlNode* node, const char* name, int32_t value);

}  // namespace cgixml
