#pragma once
// Reading the bodies of the region and OSD requests in the camera model: an element's child
// elements in order, its text with CDATA sections joined, and the attribute values by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/camera_model.h"

namespace devsim {

std::string_view XmlName(const ModelXml* node);
// The element's text: its character data and CDATA sections joined.
std::string XmlJoinedText(const ModelXml* node);
// The child elements in document order.
std::vector<const ModelXml*> XmlChildren(const ModelXml* node);
// Whether the child elements carry exactly these names, in this order.
bool XmlChildrenAre(const ModelXml* node, const std::vector<std::string_view>& names);
// The value of the attribute of that name.
std::optional<std::string> XmlAttr(const ModelXml* node, std::string_view name);
// Whether the element has exactly these attributes, in this order.
bool XmlAttrsAre(const ModelXml* node, const std::vector<std::string_view>& names);
// Decimal digits only, at most limit.
bool XmlDecimal(std::string_view text, unsigned long limit);

}  // namespace devsim
