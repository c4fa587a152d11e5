#pragma once
// The library's own XML printer for request bodies: tabs for indentation, one node per line, a
// line feed after every node (a printed document ends with two line feeds), empty elements as
// "<name/>", attributes in their order as " name=\"value\"". Names are written unchanged (an
// attribute name that begins with a blank gives two blanks before it); values and texts escape
// '&', '<' and '>' (and '"' in attribute values); CDATA sections are written as such, a "]]>" in
// their text split across two sections. An element whose only child is one text or CDATA node is
// printed on one line with that child as its value.
#include <cstddef>
#include <span>
#include <string>

#include "core/cgixml.h"

namespace cgixml {

// Appends the printed node (a document or any node below it) to `out`.
void PrintXml(std::string& out, const XmlNode& node);

// Prints the node into `out` and returns the length of the whole printed text. When that length
// is below out.size() the text is complete and NUL-terminated; otherwise `out` holds a
// NUL-terminated prefix (nothing when out is empty) and the caller treats it as not fitting.
size_t PrintXml(std::span<char> out, const XmlNode& node);

}  // namespace cgixml
