#pragma once
// Printing element groups under a parent element "list", and expected texts written with two
// blanks per indentation level, for golden tests of the request writers.
#include <functional>
#include <string>

#include "core/cgixml.h"
#include "core/xmlprinter.h"

namespace testsupport {

// The expected text written with two blanks per indentation level; the printer indents with tabs
// and ends the document with one more line feed.
inline std::string Doc(const char* text) {
    std::string out;
    bool lineStart = true;
    for (const char* p = text; *p != '\0'; ++p) {
        if (lineStart && p[0] == ' ' && p[1] == ' ') {
            out.push_back('\t');
            ++p;
            continue;
        }
        lineStart = *p == '\n';
        out.push_back(*p);
    }
    return out + "\n";
}

// Prints a document whose root element "list" received the writer's elements.
inline std::string PrintWith(
    const std::function<void(cgixml::XmlDocument&, cgixml::XmlNode*)>& write) {
    cgixml::XmlDocument doc;
    cgixml::XmlNode* list = doc.allocate_node(rapidxml::node_element, "list");
    doc.append_node(list);
    write(doc, list);
    std::string out;
    cgixml::PrintXml(out, doc);
    return out;
}

}  // namespace testsupport
