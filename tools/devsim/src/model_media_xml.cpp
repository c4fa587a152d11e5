// Reading request bodies of the region and OSD paths.
#include "model_media_xml.h"

#include "devsim/xml_text.h"

namespace devsim {

// The view points into the parsed document and is valid only as long as that document. The size is
// passed because rapidxml does not promise a terminated name.
std::string_view XmlName(const ModelXml* node) {
    return {node->name(), node->name_size()};
}

// An element's own value() holds just its first run of character data and no CDATA, so the child
// nodes are walked instead.
std::string XmlJoinedText(const ModelXml* node) {
    std::string text;
    for (const ModelXml* c = node->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rapidxml::node_data || c->type() == rapidxml::node_cdata) {
            text.append(c->value(), c->value_size());
        }
    }
    return text;
}

std::vector<const ModelXml*> XmlChildren(const ModelXml* node) {
    std::vector<const ModelXml*> out;
    for (const ModelXml* c = node->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rapidxml::node_element) {
            out.push_back(c);
        }
    }
    return out;
}

bool XmlChildrenAre(const ModelXml* node, const std::vector<std::string_view>& names) {
    const std::vector<const ModelXml*> children = XmlChildren(node);
    if (children.size() != names.size()) {
        return false;
    }
    // The sizes are equal here, so one index serves both lists; font before time fails where time,
    // font is asked.
    for (size_t i = 0; i < names.size(); ++i) {
        if (XmlName(children[i]) != names[i]) {
            return false;
        }
    }
    return true;
}

// A missing attribute gives nullopt, a present but empty one gives an empty string.
std::optional<std::string> XmlAttr(const ModelXml* node, std::string_view name) {
    for (const auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        if (std::string_view(a->name(), a->name_size()) == name) {
            return std::string(a->value(), a->value_size());
        }
    }
    return std::nullopt;
}

bool XmlAttrsAre(const ModelXml* node, const std::vector<std::string_view>& names) {
    size_t i = 0;
    for (const auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute(), ++i) {
        // The bound is tested before names[i] is read, so a surplus attribute ends in false; the
        // final comparison catches missing ones.
        if (i == names.size() || std::string_view(a->name(), a->name_size()) != names[i]) {
            return false;
        }
    }
    return i == names.size();
}

// Only the verdict is kept; a caller that needs the number converts the text again.
bool XmlDecimal(std::string_view text, unsigned long limit) {
    return Decimal(text, limit).has_value();
}

}  // namespace devsim
