// The library's own XML printer for request bodies.
#include "core/xmlprinter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace cgixml {

namespace {

// Appends to a string.
class StringSink {
public:
    // Keeps a reference, so the string must outlive the sink; new text goes after whatever the
    // string already holds.
    explicit StringSink(std::string& out) : out_(out) {}
    void Put(std::string_view s) { out_.append(s); }
    void Put(char c) { out_.push_back(c); }

private:
    std::string& out_;
};

// Writes into a fixed buffer, keeping one byte for the terminating zero, and counts the length of
// the whole text.
class SpanSink {
public:
    explicit SpanSink(std::span<char> out) : out_(out) {}
    void Put(std::string_view s) {
        // Written as an addition because out_.size() - 1 would wrap around for an empty span. With
        // 8 bytes and 5 used, at most 2 more are copied; after that used_ stays at 7 and later
        // pieces are only counted.
        if (used_ + 1 < out_.size()) {
            const size_t n = std::min(s.size(), out_.size() - 1 - used_);
            std::memcpy(out_.data() + used_, s.data(), n);
            used_ += n;
        }
        total_ += s.size();
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }
    // Returns the length without the terminating zero, so the text fitted only if the result is
    // less than the span's size. A text of 10 characters in 8 bytes leaves 7 and the zero, and
    // returns 10.
    size_t Finish() {
        if (!out_.empty()) {
            out_[used_] = '\0';
        }
        return total_;
    }

private:
    std::span<char> out_;
    size_t used_ = 0;
    size_t total_ = 0;
};

// The stored size is used because RapidXML names and values need not end in a zero.
std::string_view Name(const XmlNode& n) {
    return {n.name(), n.name_size()};
}
std::string_view Value(const XmlNode& n) {
    return {n.value(), n.value_size()};
}

template <typename Sink>
void Indent(Sink& s, int depth) {
    static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    // A depth greater than the length of kTabs is written in several pieces.
    for (auto left = static_cast<size_t>(depth); left > 0;) {
        const size_t n = std::min(left, kTabs.size());
        s.Put(kTabs.substr(0, n));
        left -= n;
    }
}

// Writes a text with '&', '<', '>' (and '"' when `attribute`) as entity references.
template <typename Sink>
void PutEscaped(Sink& s, std::string_view text, bool attribute) {
    // Marks the start of the run not yet written, so plain text goes out in pieces rather than by
    // character. For "a<b" the sink gets "a", "&lt;" and, after the loop, "b".
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        std::string_view ref;
        switch (text[i]) {
            case '&':
                ref = "&amp;";
                break;
            case '<':
                ref = "&lt;";
                break;
            case '>':
                ref = "&gt;";
                break;
            case '"':
                if (attribute) {
                    ref = "&quot;";
                }
                break;
            default:
                break;
        }
        if (!ref.empty()) {
            s.Put(text.substr(start, i - start));
            s.Put(ref);
            start = i + 1;
        }
    }
    s.Put(text.substr(start));
}

// A CDATA section; a "]]>" inside the text ends the section after its "]]" and a new one starts
// with its ">", so the text reads back unchanged.
template <typename Sink>
void PutCData(Sink& s, std::string_view text) {
    s.Put("<![CDATA[");
    // "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>". The rest always begins with the ">", so the
    // same end mark is not found twice.
    for (size_t end = text.find("]]>"); end != std::string_view::npos; end = text.find("]]>")) {
        s.Put(text.substr(0, end + 2));
        s.Put("]]><![CDATA[");
        text.remove_prefix(end + 2);
    }
    s.Put(text);
    s.Put("]]>");
}

template <typename Sink>
void PutAttributes(Sink& s, const XmlNode& n) {
    for (const XmlAttr* a = n.first_attribute(); a != nullptr; a = a->next_attribute()) {
        s.Put(' ');
        s.Put(std::string_view(a->name(), a->name_size()));
        s.Put("=\"");
        PutEscaped(s, std::string_view(a->value(), a->value_size()), true);
        s.Put('"');
    }
}

// Declared ahead because PutElement and PutNode call each other; the recursion goes as deep as the
// elements are nested.
template <typename Sink>
void PutNode(Sink& s, const XmlNode& n, int depth);

template <typename Sink>
void PutElement(Sink& s, const XmlNode& n, int depth) {
    Indent(s, depth);
    s.Put('<');
    s.Put(Name(n));
    PutAttributes(s, n);
    const XmlNode* first = n.first_node();
    if (first == nullptr) {
        // An element without child nodes may still carry a value of its own, which is printed
        // inline; only one with neither is closed as an empty tag.
        if (n.value_size() == 0) {
            s.Put("/>");
            return;
        }
        s.Put('>');
        PutEscaped(s, Value(n), false);
    } else if (first->next_sibling() == nullptr && first->type() == rapidxml::node_data) {
        // A lone text stays on the line of its tags, since line feeds or tabs around it would be
        // read back as part of the text.
        s.Put('>');
        PutEscaped(s, Value(*first), false);
    } else if (first->next_sibling() == nullptr && first->type() == rapidxml::node_cdata) {
        s.Put('>');
        PutCData(s, Value(*first));
    } else {
        // Child elements: the element's own value is not printed.
        s.Put(">\n");
        for (const XmlNode* c = first; c != nullptr; c = c->next_sibling()) {
            PutNode(s, *c, depth + 1);
        }
        // The last child has already ended its line, so the closing tag needs its own indent.
        Indent(s, depth);
    }
    s.Put("</");
    s.Put(Name(n));
    s.Put('>');
}

// Prints one node followed by a line feed.
template <typename Sink>
void PutNode(Sink& s, const XmlNode& n, int depth) {
    switch (n.type()) {
        case rapidxml::node_document:
            // The children keep the document's depth, so top-level nodes are not indented. Each
            // ends its own line and the document adds one more line feed: a lone empty element
            // prints as "<a/>" and two line feeds.
            for (const XmlNode* c = n.first_node(); c != nullptr; c = c->next_sibling()) {
                PutNode(s, *c, depth);
            }
            break;
        case rapidxml::node_element:
            PutElement(s, n, depth);
            break;
        case rapidxml::node_data:
            Indent(s, depth);
            PutEscaped(s, Value(n), false);
            break;
        case rapidxml::node_cdata:
            Indent(s, depth);
            PutCData(s, Value(n));
            break;
        case rapidxml::node_comment:
            Indent(s, depth);
            s.Put("<!--");
            // Not escaped, because entity references are not recognised inside a comment.
            s.Put(Value(n));
            s.Put("-->");
            break;
        case rapidxml::node_declaration:
            Indent(s, depth);
            s.Put("<?xml");
            PutAttributes(s, n);
            s.Put("?>");
            break;
        case rapidxml::node_doctype:
            Indent(s, depth);
            s.Put("<!DOCTYPE ");
            s.Put(Value(n));
            s.Put('>');
            break;
        case rapidxml::node_pi:
            Indent(s, depth);
            s.Put("<?");
            s.Put(Name(n));
            s.Put(' ');
            s.Put(Value(n));
            s.Put("?>");
            break;
    }
    s.Put('\n');
}

}  // namespace

void PrintXml(std::string& out, const XmlNode& node) {
    StringSink sink(out);
    PutNode(sink, node, 0);
}

// An empty span writes nothing and still returns the full length, so a caller can measure first
// and then provide that length plus one byte.
size_t PrintXml(std::span<char> out, const XmlNode& node) {
    SpanSink sink(out);
    PutNode(sink, node, 0);
    return sink.Finish();
}

}  // namespace cgixml
