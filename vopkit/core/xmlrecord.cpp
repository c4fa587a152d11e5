// The one writer and the one reader of records described by tables. Every field is read from
// and stored into the caller's packed record at its offset with memcpy, never through a
// reference into packed memory.
#include "core/xmlrecord.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace cgixml {
namespace {

// The value of item elements; the printer drops it once the element has children.
constexpr char kItemValue[] = "information";

// The tables give offsets in bytes, so the record is walked as unsigned char; the second overload
// serves the reader, which stores.
const unsigned char* Bytes(const void* item) {
    return static_cast<const unsigned char*>(item);
}
unsigned char* Bytes(void* item) {
    return static_cast<unsigned char*>(item);
}

template <typename T>
T Load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// T alone decides how many bytes are written, and it is deduced where the call does not name it. A
// caller must hand over a value of exactly the field's width: a uint32_t stored into a kU8 field
// would also overwrite the three bytes after it.
template <typename T>
void Store(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// The number a numeric field holds, widened (a signed field as its bits).
uint32_t NumberOf(const XmlField& f, const unsigned char* at) {
    switch (f.kind) {
        case XmlKind::kU8:
        case XmlKind::kBool:
        case XmlKind::kOne:
        case XmlKind::kNotFalse:
            return Load<uint8_t>(at);
        case XmlKind::kU16:
            return Load<uint16_t>(at);
        // kU32 ends here; any further kind routed to this function is read as 4 bytes, so a new
        // narrower kind needs its own case.
        default:
            return Load<uint32_t>(at);
    }
}

// ---------------------------------------------------------------------------------------------
// Writer

// An element named `name` appended to parent, its value referred to (a text that outlives the
// document) or empty. Sizes are given: the document would count them a character at a time.
XmlNode* AppendElement(XmlDocument& doc, XmlNode* parent, const char* name, size_t nameSize,
                       std::string_view value = {}) {
    XmlNode* node = doc.allocate_node(rapidxml::node_element);
    node->name(name, nameSize);
    // An empty view leaves the node's value unset, which is how elements that only hold children
    // are made.
    if (!value.empty()) {
        node->value(value.data(), value.size());
    }
    parent->append_node(node);
    return node;
}

std::string_view DottedText(XmlDocument& doc, uint32_t ip) {
    char buf[16];
    char* p = buf;
    for (int shift = 24; shift >= 0; shift -= 8) {
        p = std::to_chars(p, buf + sizeof(buf), (ip >> shift) & 0xFFu).ptr;
        if (shift > 0) {
            *p++ = '.';
        }
    }
    return CopyToDoc(doc, {buf, static_cast<size_t>(p - buf)});
}

// Appends a text to the element as the named child element or attribute.
void Put(XmlDocument& doc, XmlNode* element, const XmlField& f, std::string_view text) {
    if (f.attribute) {
        XmlAttr* attr = doc.allocate_attribute();
        attr->name(f.name, f.nameSize);
        // An empty view may hold a null pointer; the literal gives the attribute a valid address
        // with length 0.
        attr->value(text.empty() ? "" : text.data(), text.size());
        element->append_attribute(attr);
        return;
    }
    AppendElement(doc, element, f.name, f.nameSize, text);
}

// Asked by both WriteFields and CountsFit, so the check before a request covers the same fields
// the writer will put into it. A new condition on writing belongs here, not in one of the two.
bool WriteWanted(const XmlField& f, const unsigned char* item) {
    if (f.way == XmlWay::kReadOnly) {
        return false;
    }
    // The deciding text is read from the same record as the field, at its own offset, and must
    // match whole: a longer text that merely starts with whenText does not count.
    if (f.whenText != nullptr &&
        FieldText(reinterpret_cast<const char*>(item + f.whenOffset), f.whenWidth) != f.whenText) {
        return false;
    }
    return true;
}

// An attribute named `name` with a decimal value appended to the element.
void PutCount(XmlDocument& doc, XmlNode* element, const char* name, int32_t value) {
    // A field made up only to reuse Put, which looks at no more than the name, its length and the
    // attribute flag. The name is referred to, not copied, so it must outlive the document; the
    // callers pass literals and table texts.
    XmlField attr;
    attr.name = name;
    attr.nameSize = static_cast<uint32_t>(std::strlen(name));
    attr.attribute = true;
    Put(doc, element, attr, CopyToDoc(doc, DecimalText(value).view()));
}

// A selection list: max and select, then the selected item alone (none when the selection is
// outside the array; CountsFit refuses such a request before it is written).
void WriteSelected(XmlDocument& doc, XmlNode* element, const XmlField& f,
                   const unsigned char* item) {
    const uint32_t select = Load<uint32_t>(item + f.countOffset);
    XmlNode* list = AppendElement(doc, element, f.name, f.nameSize);
    // max goes first and the selection second, the same position (countAttr 1) at which the reader
    // looks for a selection list's number.
    PutCount(doc, list, "max", static_cast<int32_t>(f.capacity));
    PutCount(doc, list, f.text, static_cast<int32_t>(select));
    // The selection counts from 1, the array from 0: select 3 with a stride of 40 lies 80 bytes
    // past the list's offset. The lower bound also keeps select - 1 from wrapping round at 0.
    if (select >= 1 && select <= f.capacity) {
        WriteRecord(doc, list, *f.record, item + f.offset + (select - 1) * f.stride);
    }
}

void WriteList(XmlDocument& doc, XmlNode* element, const XmlField& f, const unsigned char* item) {
    if (f.selectOne) {
        WriteSelected(doc, element, f, item);
        return;
    }
    // Without a count member every slot of the array is written, filled or not.
    uint32_t count = f.capacity;
    if (f.countOffset >= 0) {
        // The caller's count, kept within the array.
        count = std::min(Load<uint32_t>(item + f.countOffset), f.capacity);
    }
    XmlNode* list = element;
    // A list without a name puts its items straight into the current element and gets no count
    // attribute, yet a count member would still limit how many are written.
    if (f.name != nullptr) {
        list = AppendElement(doc, element, f.name, f.nameSize);
        if (f.countOffset >= 0) {
            PutCount(doc, list, f.text, static_cast<int32_t>(count));
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        WriteRecord(doc, list, *f.record, item + f.offset + i * f.stride);
    }
}

// Cases that break leave their text for the one Put at the end; cases that return have built their
// own nodes or write nothing. An empty text is still written, as an empty element or attribute.
// Lists get the whole item instead of `at`, because their count lies elsewhere in the record.
void WriteField(XmlDocument& doc, XmlNode* element, const XmlField& f, const unsigned char* item,
                std::string_view index) {
    const unsigned char* at = item + f.offset;
    std::string_view text;
    switch (f.kind) {
        case XmlKind::kU8:
        case XmlKind::kU16:
        case XmlKind::kU32: {
            const uint32_t value = NumberOf(f, at);
            if (value == 0 && f.omitZero) {
                return;
            }
            text = CopyToDoc(doc, DecimalText(value).view());
            break;
        }
        // Kept apart from the unsigned kinds so that the sign survives: the bytes FF FF FF FF are
        // written as -1, not as 4294967295.
        case XmlKind::kI32: {
            const auto value = Load<int32_t>(at);
            if (value == 0 && f.omitZero) {
                return;
            }
            text = CopyToDoc(doc, DecimalText(value).view());
            break;
        }
        case XmlKind::kBool:
            // Literals outlive the document and need no copy, unlike the texts taken from the
            // caller's record.
            text = Load<uint8_t>(at) != 0 ? "true" : "false";
            break;
        case XmlKind::kOne:
            text = Load<uint8_t>(at) == 1 ? "true" : "false";
            break;
        case XmlKind::kText:
            text = CopyToDoc(doc, FieldText(reinterpret_cast<const char*>(at), f.width));
            break;
        case XmlKind::kIpv4:
            text = DottedText(doc, Load<uint32_t>(at));
            break;
        case XmlKind::kIndex:
            text = CopyToDoc(doc, index);
            break;
        case XmlKind::kConst:
            text = f.text;
            break;
        case XmlKind::kCData:
            // The section is built in the document's memory; the caller's record stays as it is.
            AddNode_CData(FieldText(reinterpret_cast<const char*>(at), f.width), doc, element,
                          f.name);
            return;
        case XmlKind::kGroup:
            // The nested record's offsets count from its own start, hence `at` as its base. The
            // index text is not handed down, so Index fields of a nested record get an empty one.
            WriteFields(
                doc, f.name != nullptr ? AppendElement(doc, element, f.name, f.nameSize) : element,
                *f.record, at);
            return;
        case XmlKind::kList:
            WriteList(doc, element, f, item);
            return;
        // Returns before Put, which would otherwise add an empty element.
        case XmlKind::kNotFalse:
            return;
    }
    Put(doc, element, f, text);
}

// ---------------------------------------------------------------------------------------------
// Reader

// The element's attribute at position pos (0 = first), or null.
const XmlAttr* AttributeAt(const XmlNode& element, size_t pos) {
    // Steps along the attributes and stops early when they run out, so a position past the last
    // one gives null, as does an element without attributes.
    const XmlAttr* a = element.first_attribute();
    for (; a != nullptr && pos > 0; --pos) {
        a = a->next_attribute();
    }
    return a;
}

std::string_view AttrText(const XmlAttr& a, size_t limit) {
    return {a.value(), std::min(a.value_size(), limit)};
}

// A field read from an attribute.
void ReadAttribute(const XmlNode& element, const XmlField& f, size_t pos, unsigned char* item) {
    // Works in two passes: the first switch settles the kinds for which a missing attribute still
    // changes the record, the second parses the text of an attribute that is there.
    unsigned char* at = item + f.offset;
    const XmlAttr* a = AttributeAt(element, pos);
    switch (f.kind) {
        case XmlKind::kText:
        case XmlKind::kCData:
            CopyField(reinterpret_cast<char*>(at), f.width,
                      a != nullptr ? AttrText(*a, kAttrLimit) : std::string_view());
            return;
        case XmlKind::kU8:
            // Cleared before the null test below, so a missing attribute leaves 0 here while the
            // wider numbers keep their old value.
            Store<uint8_t>(at, 0);
            break;
        case XmlKind::kNotFalse:
            // The whole "or" is the condition of the ?:, so a missing attribute stores 1.
            Store<uint8_t>(at, a == nullptr || AttrText(*a, kStrLimit) != "false" ? 1 : 0);
            return;
        default:
            break;
    }
    if (a == nullptr) {
        return;
    }
    const std::string_view text = AttrText(*a, kStrLimit);
    const uint32_t value = DecimalValue(text);
    switch (f.kind) {
        case XmlKind::kU8:
            // The cast keeps the low byte: "300" is stored as 44.
            Store(at, static_cast<uint8_t>(value));
            break;
        case XmlKind::kU16:
            Store(at, static_cast<uint16_t>(value));
            break;
        case XmlKind::kU32:
        case XmlKind::kI32:
            Store(at, value);
            break;
        case XmlKind::kBool:
        case XmlKind::kOne:
            Store<uint8_t>(at, TrueText(text) ? 1 : 0);
            break;
        case XmlKind::kIpv4:
            Store(at, DottedValue(text));
            break;
        default:
            break;
    }
}

// The text of an element's data and CDATA children, joined, cut to `size` - 1 characters.
void ReadSections(const XmlNode* child, char* out, size_t size) {
    // Joining the sections restores a "]]>" that the printer split over two of them. The loop
    // stops once size - 1 characters are gathered; the last section may overshoot that, and
    // CopyField does the exact cut. The sum text.size() + 1 avoids size - 1, which would wrap at
    // 0. A missing child leaves the text empty, so the field is emptied.
    std::string text;
    if (child != nullptr) {
        for (const XmlNode* n = child->first_node(); n != nullptr && text.size() + 1 < size;
             n = n->next_sibling()) {
            if (n->type() == rapidxml::node_data || n->type() == rapidxml::node_cdata) {
                text.append(n->value(), n->value_size());
            }
        }
    }
    CopyField(out, size, text);
}

void ReadList(const XmlNode* list, const XmlField& f, unsigned char* item) {
    // Leaves before the count is touched: a missing list keeps both the old count and the old
    // items.
    if (list == nullptr) {
        return;
    }
    uint32_t count = f.capacity;
    if (f.countOffset >= 0) {
        // The device's count is its list's first attribute (a selection list's second),
        // whatever its name; the record never holds more than its array does.
        const XmlAttr* a = AttributeAt(*list, f.countAttr);
        const uint32_t sent = a != nullptr ? DecimalValue(AttrText(*a, kStrLimit)) : 0;
        // The stored count is the announced number after clamping, not the number of items found:
        // with a capacity of 4 and 6 announced, 4 is stored even if only 2 items follow, and the
        // other slots keep their bytes.
        count = std::min(sent, f.capacity);
        Store(item + f.countOffset, count);
    }
    // XmlRecordFits insists on an element name for list records; it is what tells the items from
    // other children of the list.
    const char* itemName = f.record->element;
    uint32_t filled = 0;
    for (const XmlNode* n = FindChild(list, itemName); n != nullptr && filled < count;
         n = n->next_sibling(itemName)) {
        ReadFields(n, *f.record, item + f.offset + filled * f.stride);
        ++filled;
    }
}

// A field read from a child element, looked up with the name's known length.
void ReadElement(const XmlNode& element, const XmlField& f, unsigned char* item) {
    unsigned char* at = item + f.offset;
    // A lambda, so that the lookup runs only in the cases that use it; unnamed groups and lists
    // and the kinds without bytes never search.
    const auto child = [&] { return FindChild(&element, std::string_view(f.name, f.nameSize)); };
    switch (f.kind) {
        case XmlKind::kU8:
            Child_XmlU8(child(), f.name, at);
            break;
        case XmlKind::kU16:
            Child_XmlU16(child(), f.name, at);
            break;
        case XmlKind::kU32:
        case XmlKind::kI32:
            Child_XmlU32(child(), f.name, at);
            break;
        case XmlKind::kBool:
        case XmlKind::kOne:
            Child_XmlBool(child(), at);
            break;
        case XmlKind::kText:
            Child_XmlStr(child(), f.name, reinterpret_cast<char*>(at), f.width);
            break;
        case XmlKind::kCData:
            ReadSections(child(), reinterpret_cast<char*>(at), f.width);
            break;
        // The text goes through a local buffer, as the record has room for the 4-byte number only.
        // It is stored only when Child_XmlStr reports success; otherwise the old address stays.
        case XmlKind::kIpv4: {
            char dotted[kStrLimit + 1];
            if (Child_XmlStr(child(), f.name, dotted, sizeof dotted)) {
                Store(at, DottedValue(dotted));
            }
            break;
        }
        case XmlKind::kGroup:
            // A group without a name is read from the element itself.
            if (const XmlNode* group = f.name != nullptr ? child() : &element) {
                ReadFields(group, *f.record, at);
            }
            break;
        case XmlKind::kList:
            ReadList(f.name != nullptr ? child() : &element, f, item);
            break;
        case XmlKind::kNotFalse:
            // Unlike the attribute form, a missing element leaves the flag as it was, so a caller
            // who needs a default sets it before reading.
            if (const XmlNode* c = child()) {
                Store<uint8_t>(at,
                               std::string_view(c->value(), c->value_size()) != "false" ? 1 : 0);
            }
            break;
        case XmlKind::kIndex:
        case XmlKind::kConst:
            break;
    }
}

// Checks items first to first + count - 1 by recursion into CountsFit, so lists nested in items
// are covered too. The caller keeps the range within the array; nothing here compares it with the
// capacity.
bool ItemsFit(const XmlField& f, const unsigned char* item, uint32_t first, uint32_t count) {
    for (uint32_t i = first; i < first + count; ++i) {
        if (!CountsFit(*f.record, item + f.offset + i * f.stride)) {
            return false;
        }
    }
    return true;
}

}  // namespace

XmlNode* WriteRecord(XmlDocument& doc, XmlNode* parent, const XmlRecord& record, const void* item,
                     std::string_view index) {
    // A null item is accepted only for a record of size 0, whose fields (Const, Index) take
    // nothing from it.
    if (parent == nullptr || (item == nullptr && record.size > 0)) {
        return nullptr;
    }
    XmlNode* element = parent;
    if (record.element != nullptr) {
        // The element is appended before its fields are written, and children follow in table
        // order, so the table alone fixes the order in the request.
        element = AppendElement(doc, parent, record.element, std::strlen(record.element),
                                record.item ? std::string_view(kItemValue) : std::string_view());
    }
    WriteFields(doc, element, record, item, index);
    return element;
}

void WriteFields(XmlDocument& doc, XmlNode* element, const XmlRecord& record, const void* item,
                 std::string_view index) {
    if (element == nullptr || (item == nullptr && record.size > 0)) {
        return;
    }
    const unsigned char* bytes = Bytes(item);
    for (const XmlField& f : record.fields) {
        if (WriteWanted(f, bytes)) {
            WriteField(doc, element, f, bytes, index);
        }
    }
}

bool CountsFit(const XmlRecord& record, const void* item) {
    if (item == nullptr) {
        return true;
    }
    const unsigned char* bytes = Bytes(item);
    for (const XmlField& f : record.fields) {
        // A field that will not be written cannot refuse the request, whatever its count holds.
        if (!WriteWanted(f, bytes)) {
            continue;
        }
        if (f.kind == XmlKind::kGroup && !CountsFit(*f.record, bytes + f.offset)) {
            return false;
        }
        if (f.kind != XmlKind::kList) {
            continue;
        }
        if (f.countOffset < 0) {
            if (!ItemsFit(f, bytes, 0, f.capacity)) {
                return false;
            }
            continue;
        }
        // For a capacity of 8 and a count of 12, a strict list refuses, while a plain one has its
        // first 8 items checked, the same 8 that WriteList writes. A selection list checks just
        // the selected item; testing for less than 1 first keeps count - 1 from wrapping.
        const uint32_t count = Load<uint32_t>(bytes + f.countOffset);
        if (f.selectOne) {
            if (count < 1 || count > f.capacity || !ItemsFit(f, bytes, count - 1, 1)) {
                return false;
            }
        } else if ((f.strict && count > f.capacity) ||
                   !ItemsFit(f, bytes, 0, std::min(count, f.capacity))) {
            return false;
        }
    }
    return true;
}

void ReadFields(const XmlNode* element, const XmlRecord& record, void* item) {
    if (element == nullptr || item == nullptr) {
        return;
    }
    unsigned char* bytes = Bytes(item);
    size_t attributePos = 0;
    for (const XmlField& f : record.fields) {
        // Counted before any field is skipped, because a write-only or Index attribute still takes
        // up its position: in a table of Index, then U32 as an attribute, the number is read from
        // the second attribute. Moving this below the test for kWriteOnly would shift every later
        // attribute.
        const size_t pos = f.attribute ? attributePos++ : 0;
        if (f.way == XmlWay::kWriteOnly) {
            continue;
        }
        if (!f.attribute) {
            ReadElement(*element, f, bytes);
        } else if (f.kind != XmlKind::kIndex && f.kind != XmlKind::kConst) {
            ReadAttribute(*element, f, pos, bytes);
        }
    }
}

}  // namespace cgixml
