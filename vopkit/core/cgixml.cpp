// cgixml: reading reply elements into fixed-width fields, appending request elements, the schedule
// readers and the judgement of a reply's status.
#include "core/cgixml.h"

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <exception>
#include <string>

#include "compat/xml_depth.h"
#include "vopkit/osapi.h"

namespace cgixml {

namespace {

constexpr char kNodeMissing[] = "Node not find --- Analvze_XmlStr node :%s";
constexpr char kAttrMissing[] = "Node not find --- Analvze_XmlStr Attribute :%s";
constexpr char kStatusOk[] = "HTTP/1.1 200 OK";
// Leaves out the terminating NUL, so the comparison is a prefix test over 15 characters and
// whatever follows "OK" is ignored.
constexpr size_t kStatusOkLen = sizeof(kStatusOk) - 1;

// An element's text as a C string would hold it (up to an embedded NUL), cut to `limit`.
std::string_view NodeText(const XmlNode& node, size_t limit) {
    // The length is bounded by value_size() as well as the limit, so the scan for a NUL never
    // leaves the node's own text.
    const char* v = node.value();
    return {v, ::strnlen(v, std::min(node.value_size(), limit))};
}

std::string_view AttrName(const XmlAttr& attr) {
    // The stored size is used rather than a NUL, because values added through CopyToDoc carry no
    // terminator.
    return {attr.name(), attr.name_size()};
}
std::string_view AttrValue(const XmlAttr& attr) {
    return {attr.value(), attr.value_size()};
}

void EmptyText(char* out, size_t size) {
    if (out != nullptr && size > 0) {
        out[0] = '\0';
    }
}

// The first child element named `name`, its trailing blanks not compared.
inline XmlNode* FindNamed(const XmlNode* element, std::string_view name) {
    if (element == nullptr) {
        return nullptr;
    }
    // A request name such as "mode " therefore finds the element "mode"; leading blanks still
    // count.
    while (!name.empty() && name.back() == ' ') {
        name.remove_suffix(1);
    }
    // Names of one length are told apart by their first character before they are compared.
    for (XmlNode* child = element->first_node(); child != nullptr; child = child->next_sibling()) {
        // The length test comes first, so the first-character and memcmp reads stay inside both
        // names.
        if (child->type() == rapidxml::node_element && child->name_size() == name.size() &&
            (name.empty() || child->name()[0] == name[0]) &&
            std::memcmp(child->name(), name.data(), name.size()) == 0) {
            return child;
        }
    }
    return nullptr;
}

// Traces the miss of the child `name` of the number reader named `reader`.
void TraceNumberMiss(const char* reader, const char* name) {
    TraceError("Node not find %s --- node :%s", reader, name != nullptr ? name : "");
}

// Fills one time slot from an element: its enable attribute and its starttime/endtime children.
void FillSlot(TTimeSlot* slot, const XmlNode& node, const XmlAttr& enable) {
    // A case-sensitive substring test, unlike TrueText: "True" gives 0 here.
    slot->enable = AttrValue(enable).find("true") != std::string_view::npos ? 1 : 0;
    // The results are not needed: a missing time child leaves its field as an empty text, and the
    // slot still counts as filled.
    Analvze_XmlStr(&node, "starttime", slot->starttime);
    Analvze_XmlStr(&node, "endtime", slot->endtime);
}

// Shared by the element writers. The name is kept by pointer and must outlive the document, while
// the value is copied, so callers may pass temporary buffers. The node belongs to the document's
// memory and is not freed separately.
XmlNode* NewElement(XmlDocument& doc, XmlNode* parent, const char* name, std::string_view value) {
    if (parent == nullptr || name == nullptr) {
        return nullptr;
    }
    XmlNode* node = doc.allocate_node(rapidxml::node_element);
    node->name(name, std::strlen(name));
    if (!value.empty()) {
        // The document keeps its own copy, so it never points into a caller's record.
        const std::string_view copy = CopyToDoc(doc, value);
        node->value(copy.data(), copy.size());
    }
    parent->append_node(node);
    return node;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Document helpers

bool ParseXml(XmlDocument& doc, char* text) {
    // Clearing first means that every false return leaves an empty document, never the nodes of an
    // earlier parse.
    doc.clear();
    // A document nested deeper than any real one is refused before the recursive parser could
    // exhaust the caller's stack.
    if (text == nullptr || !compat::XmlNestingWithin(text)) {
        return false;
    }
    try {
        // Nodes point into `text` instead of holding copies, so the buffer must stay alive and
        // unchanged while the document is used.
        doc.parse<0>(text);
        return true;
    } catch (const std::exception&) {
        // Not well-formed (or out of memory): the document is dropped, the caller sees false.
        doc.clear();
        // The parser reports malformed input by throwing; turning that into false keeps callers
        // free of exception handling.
        return false;
    }
}

void Free_XmlDoc(XmlDocument& doc) {
    doc.clear();
}

char* ReplyBody(char* reply) {
    if (reply == nullptr) {
        return nullptr;
    }
    // The search relies on the reply being NUL-terminated. The result points into the same buffer,
    // four characters past the start of the empty line's CR LF CR LF, and is an empty string when
    // nothing follows.
    char* blank = std::strstr(reply, "\r\n\r\n");
    return blank != nullptr ? blank + 4 : nullptr;
}

bool ParseReplyBody(XmlDocument& doc, char* reply) {
    char* body = ReplyBody(reply);
    if (body == nullptr) {
        // Needed because ParseXml, which would have cleared the document, is not reached on this
        // path.
        doc.clear();
        return false;
    }
    return ParseXml(doc, body);
}

XmlNode* FindChild(const XmlNode* element, const char* name) {
    // A string_view must not be built from a null pointer, so a null name is answered here as not
    // found.
    return name != nullptr ? FindNamed(element, name) : nullptr;
}

XmlNode* FindChild(const XmlNode* element, std::string_view name) {
    return FindNamed(element, name);
}

const XmlNode* NextElement(const XmlNode* node) {
    // Starts at the sibling after `node`, so `node` itself must not be null and is never returned.
    for (node = node->next_sibling(); node != nullptr; node = node->next_sibling()) {
        if (node->type() == rapidxml::node_element) {
            return node;
        }
    }
    return nullptr;
}

std::string_view CopyToDoc(XmlDocument& doc, std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Allocated without the document's character-by-character copy, then copied at once.
    char* copy = doc.allocate_string(nullptr, text.size());
    std::memcpy(copy, text.data(), text.size());
    return {copy, text.size()};
}

bool XmlTextDoc::Parse(std::string_view text) {
    // The old nodes point into text_, so they are dropped before the assignment overwrites or
    // moves that buffer.
    doc_.clear();
    text_.assign(text.begin(), text.end());
    // ParseXml expects a NUL-terminated text, which a string_view does not promise.
    text_.push_back('\0');
    return ParseXml(doc_, text_.data());
}

// ---------------------------------------------------------------------------------------------
// Value rules

void CopyField(char* out, size_t size, std::string_view text) {
    if (out == nullptr || size == 0) {
        return;
    }
    // An empty view may have no data at all, which memcpy must not be given.
    const size_t n = text.copy(out, size - 1);
    out[n] = '\0';
}

uint32_t DecimalValue(std::string_view text) {
    size_t i = 0;
    // Accepts the blank and the characters from tab to carriage return, the white space of the C
    // locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Clamping at every digit keeps the 64-bit product from overflowing however long the text
        // is: 4294967295 * 10 + 9 still fits.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(text[i] - '0'), UINT32_MAX);
    }
    const auto v = static_cast<uint32_t>(value);
    // Unsigned subtraction wraps by definition, so "-5" gives 4294967291. Callers storing fewer
    // bits keep its low part.
    return negative ? 0u - v : v;
}

bool TrueText(std::string_view text) {
    // The size is tested first, so strncasecmp reads only characters that exist. Surrounding
    // blanks make the text untrue.
    return text.size() == 4 && ::strncasecmp(text.data(), "true", 4) == 0;
}

uint32_t DottedValue(std::string_view text) {
    char dotted[INET_ADDRSTRLEN] = {};
    // The longest dotted address has 15 characters. Refusing longer texts also keeps a zero at the
    // end of the buffer, which inet_pton needs.
    if (text.size() >= sizeof(dotted)) {
        return 0;
    }
    text.copy(dotted, text.size());
    in_addr addr{};
    return ::inet_pton(AF_INET, dotted, &addr) == 1 ? ntohl(addr.s_addr) : 0;
}

// ---------------------------------------------------------------------------------------------
// Readers

bool Child_XmlStr(const XmlNode* child, const char* name, char* out, size_t outSize) {
    // Emptied before the missing check, so a caller that ignores the result reads an empty text
    // rather than old content.
    EmptyText(out, outSize);
    if (child == nullptr) {
        TraceError(kNodeMissing, name != nullptr ? name : "");
        return false;
    }
    CopyField(out, outSize, NodeText(*child, kStrLimit));
    return true;
}

bool Analvze_XmlStr(const XmlNode* element, const char* name, char* out, size_t outSize) {
    // The Analvze_ readers of this kind only do the lookup and leave conversion and tracing to
    // their Child_ counterpart, so both routes give the same result.
    return Child_XmlStr(FindChild(element, name), name, out, outSize);
}

bool Analvze_XmlExpand(const XmlNode* element, char* out, size_t outSize) {
    EmptyText(out, outSize);
    const XmlNode* child = FindChild(element, "expand");
    if (child == nullptr) {
        TraceError(kNodeMissing, "expand");
        return false;
    }
    // Has its own copy step because Child_XmlStr would cut the text at kStrLimit.
    CopyField(out, outSize, NodeText(*child, kExpandLimit));
    return true;
}

bool Analvze_XmlData(const XmlNode* element, char* out, size_t outSize) {
    EmptyText(out, outSize);
    const XmlNode* child = FindChild(element, "data");
    if (child == nullptr) {
        TraceError(kNodeMissing, "data");
        return false;
    }
    // Passing the node's own size as the limit leaves the destination width as the only length
    // cut.
    CopyField(out, outSize, NodeText(*child, child->value_size()));
    return true;
}

bool Child_XmlBool(const XmlNode* child, uint8_t* out) {
    // Returning before the write keeps the caller's preset value as the default when the element
    // is absent.
    if (child == nullptr || out == nullptr) {
        return false;
    }
    *out = TrueText(NodeText(*child, kStrLimit)) ? 1 : 0;
    return true;
}

bool Child_XmlU8(const XmlNode* child, const char* name, uint8_t* out) {
    // Unlike the 16-bit and 32-bit readers, this one overwrites a preset value even when the child
    // is missing.
    if (out != nullptr) {
        *out = 0;
    }
    if (child == nullptr) {
        TraceNumberMiss("Analvze_XmlU8", name);
        return false;
    }
    if (out == nullptr) {
        return false;
    }
    *out = static_cast<uint8_t>(DecimalValue(NodeText(*child, kStrLimit)));
    return true;
}

bool Child_XmlU16(const XmlNode* child, const char* name, void* out) {
    if (child == nullptr) {
        TraceNumberMiss("Analvze_XmlU16", name);
        return false;
    }
    if (out == nullptr) {
        return false;
    }
    const auto v = static_cast<uint16_t>(DecimalValue(NodeText(*child, kStrLimit)));
    // `out` may be an unaligned address inside a packed record, where a plain 16-bit store would
    // be undefined. The low 16 bits are kept, so "65537" becomes 1.
    std::memcpy(out, &v, sizeof(v));
    return true;
}

bool Child_XmlU32(const XmlNode* child, const char* name, void* out) {
    if (child == nullptr) {
        TraceNumberMiss("Analvze_XmlU32", name);
        return false;
    }
    if (out == nullptr) {
        return false;
    }
    const uint32_t v = DecimalValue(NodeText(*child, kStrLimit));
    // Copied bytewise for the same alignment reason as in Child_XmlU16; exactly four bytes must be
    // writable at `out`.
    std::memcpy(out, &v, sizeof(v));
    return true;
}

bool Analvze_XmlBool(const XmlNode* element, uint8_t* out, const char* name) {
    return Child_XmlBool(FindChild(element, name), out);
}

bool Analvze_XmlU8(const XmlNode* element, uint8_t* out, const char* name) {
    return Child_XmlU8(FindChild(element, name), name, out);
}

bool Analvze_XmlU16(const XmlNode* element, void* out, const char* name) {
    return Child_XmlU16(FindChild(element, name), name, out);
}

bool Analvze_XmlU32(const XmlNode* element, void* out, const char* name) {
    // The name is passed twice on purpose: once to find the child and once so that the trace can
    // say which one was missing.
    return Child_XmlU32(FindChild(element, name), name, out);
}

bool Analvze_XmlAttrs(const XmlNode* element, const char* name, char* out, size_t outSize) {
    EmptyText(out, outSize);
    const XmlNode* child = FindChild(element, name);
    if (child == nullptr) {
        TraceError(kAttrMissing, name != nullptr ? name : "");
        return false;
    }
    std::string tag;
    tag.reserve(64);
    tag += '<';
    tag.append(child->name(), child->name_size());
    tag += ' ';
    // Attributes are written in document order, each followed by a blank, so a child without
    // attributes gives "<name >".
    for (const XmlAttr* a = child->first_attribute(); a != nullptr; a = a->next_attribute()) {
        tag.append(AttrName(*a));
        tag += "=\"";
        tag.append(AttrValue(*a));
        tag += "\" ";
    }
    tag += '>';
    // Cut first to the limit and then to the width, so a long tag may end without its closing ">".
    CopyField(out, outSize, std::string_view(tag).substr(0, kAttrLimit));
    return true;
}

bool Analvze_XmlAttr(const XmlNode* element, const char* name, char* out, size_t outSize) {
    EmptyText(out, outSize);
    const XmlNode* child = FindChild(element, name);
    if (child == nullptr) {
        TraceError(kAttrMissing, name != nullptr ? name : "");
        return false;
    }
    // Takes the first attribute whatever its name, so the result depends on the order in the
    // document. A child without attributes still counts as found.
    if (const XmlAttr* a = child->first_attribute()) {
        CopyField(out, outSize, AttrValue(*a).substr(0, kAttrLimit));
    }
    return true;
}

uint32_t Analvze_ResponseStatus(char* reply) {
    if (reply == nullptr) {
        return 0;
    }
    // Tested before any parsing, so a successful reply keeps its body unchanged for the caller to
    // parse afterwards.
    if (std::strncmp(reply, kStatusOk, kStatusOkLen) == 0) {
        return 1;
    }
    XmlDocument doc;
    if (!ParseReplyBody(doc, reply)) {
        // No body, or one that is not well-formed: no status.
        return 0;
    }
    // Stays 0 when "responsestatus" or "statuscode" is missing, since Analvze_XmlU32 does not
    // write on a miss.
    uint32_t status = 0;
    if (const XmlNode* rs = FindChild(&doc, "responsestatus")) {
        Analvze_XmlU32(rs, &status, "statuscode");
    }
    Free_XmlDoc(doc);
    return status;
}

// ---------------------------------------------------------------------------------------------
// Schedule readers

bool Analvze_XmlFixedTime(const char* name, const XmlNode* element, TTimeSlot* out,
                          size_t slotCount) {
    const XmlNode* fixed = FindChild(element, "fixedtime");
    if (fixed == nullptr) {
        TraceError(kAttrMissing, "fixedtime");
        return false;
    }
    // The name picks the layout: one containing "all" describes a single slot, any other a list.
    // The result of the chosen reader is dropped, so a missing `name` child still returns true.
    if (name != nullptr && std::strstr(name, "all") != nullptr) {
        // Analvze_XmlTimeAll has no slot count and always clears one slot, so an empty destination
        // must be held back here.
        if (slotCount > 0) {
            Analvze_XmlTimeAll(out, fixed, name);
        }
    } else {
        Analvze_XmlTimeList(fixed, name, out, slotCount);
    }
    return true;
}

bool Analvze_XmlTimeAll(TTimeSlot* out, const XmlNode* element, const char* name) {
    if (out == nullptr) {
        return false;
    }
    // Cleared before the lookup, so a missing child leaves a disabled slot with empty times.
    std::memset(out, 0, sizeof(*out));
    const XmlNode* child = FindChild(element, name);
    if (child == nullptr) {
        TraceError(kAttrMissing, name != nullptr ? name : "");
        return false;
    }
    if (const XmlAttr* a = child->first_attribute()) {
        out->enable = AttrValue(*a).find("true") != std::string_view::npos ? 1 : 0;
    }
    Analvze_XmlStr(child, "starttime", out->starttime);
    Analvze_XmlStr(child, "endtime", out->endtime);
    return true;
}

bool Analvze_XmlTimeList(const XmlNode* element, const char* name, TTimeSlot* out,
                         size_t slotCount) {
    // A null destination counts as zero slots, and a larger array is used only up to
    // VYK_WEEK_SLOTS; slots beyond that are not even cleared.
    const size_t slots = out != nullptr ? std::min<size_t>(slotCount, VYK_WEEK_SLOTS) : 0;
    if (slots == 0) {
        return true;
    }
    std::memset(out, 0, slots * sizeof(TTimeSlot));
    size_t filled = 0;
    // The name only finds the starting element; the siblings after it are taken under any name.
    for (const XmlNode* node = FindChild(element, name); node != nullptr && filled < slots;
         node = node->next_sibling()) {
        if (node->type() != rapidxml::node_element) {
            continue;
        }
        // Slots are counted by enable attributes, not by elements. If the second of three elements
        // has none, the third fills slot 1; an element with two such attributes fills two slots
        // with the same times.
        for (const XmlAttr* a = node->first_attribute(); a != nullptr && filled < slots;
             a = a->next_attribute()) {
            if (AttrName(*a).find("enable") != std::string_view::npos) {
                FillSlot(&out[filled++], *node, *a);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writers

XmlNode* AddNode_First(XmlDocument& doc, const char* name) {
    // The root must exist already, as this writer never creates it.
    XmlNode* root = FindChild(&doc, "contentroot");
    if (root == nullptr) {
        TraceError("AddNode_First faild --- node :%s", name != nullptr ? name : "");
        return nullptr;
    }
    XmlNode* node = NewElement(doc, root, name, {});
    if (node != nullptr) {
        AddAttr_Text(doc, node, " version", "1.0");
        AddAttr_Text(doc, node, "xmlns", kFeatureNamespace);
    }
    return node;
}

XmlNode* AddNode_U32(uint32_t value, XmlDocument& doc, XmlNode* parent, const char* name) {
    if (parent == nullptr) {
        return nullptr;
    }
    // The DecimalText buffer lives only until the end of this statement, which is enough because
    // NewElement copies the digits.
    return NewElement(doc, parent, name, DecimalText(value).view());
}

XmlNode* AddNode_Int(int32_t value, XmlDocument& doc, XmlNode* parent, const char* name) {
    if (parent == nullptr) {
        return nullptr;
    }
    // The signed overload of DecimalText is chosen here, so -1 is written as "-1" and not as
    // 4294967295.
    return NewElement(doc, parent, name, DecimalText(value).view());
}

XmlNode* AddNode_Bool(XmlDocument& doc, const char* name, XmlNode* parent, uint8_t flag) {
    // Any non-zero flag is written as "true", so 2 and 1 give the same document.
    return NewElement(doc, parent, name, flag != 0 ? "true" : "false");
}

XmlNode* AddNode_Text(std::string_view text, XmlDocument& doc, XmlNode* parent, const char* name) {
    return NewElement(doc, parent, name, text);
}

XmlNode* AddNode_CData(std::string_view text, XmlDocument& doc, XmlNode* parent, const char* name) {
    // The element starts without a value because its text goes into a CDATA child. The element is
    // returned, not that child, so callers can still add attributes to it.
    XmlNode* node = NewElement(doc, parent, name, {});
    if (node != nullptr) {
        XmlNode* cdata = doc.allocate_node(rapidxml::node_cdata);
        const std::string_view copy = CopyToDoc(doc, text);
        // CopyToDoc gives a null pointer for an empty text; the literal keeps the node's value a
        // real string.
        cdata->value(copy.empty() ? "" : copy.data(), copy.size());
        node->append_node(cdata);
    }
    return node;
}

XmlAttr* AddAttr_Text(XmlDocument& doc, XmlNode* node, const char* name, std::string_view value) {
    if (node == nullptr || name == nullptr) {
        return nullptr;
    }
    XmlAttr* attr = doc.allocate_attribute();
    // Only the pointer is stored, so the name must outlive the document; string literals do. The
    // value below is copied and may be temporary.
    attr->name(name, std::strlen(name));
    const std::string_view copy = CopyToDoc(doc, value);
    attr->value(copy.empty() ? "" : copy.data(), copy.size());
    node->append_attribute(attr);
    return attr;
}

XmlAttr* AddAttr_Int(XmlDocument& doc, XmlNode* node, const char* name, int32_t value) {
    if (node == nullptr) {
        return nullptr;
    }
    // The temporary digits are copied by AddAttr_Text before this statement ends.
    return AddAttr_Text(doc, node, name, DecimalText(value).view());
}

}  // namespace cgixml
