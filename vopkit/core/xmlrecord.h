#pragma once
// Records and their XML as data. A caller's packed record and the XML element that carries it
// are described once, by a table of fields (XmlRecord); one writer (WriteRecord, WriteFields)
// turns a record into request elements and one reader (ReadFields) fills a record from a reply,
// both driven by the table. A field names its element (or attribute), says where its bytes are
// in the record, how wide they are and how they are written and read. Groups nest: a field may
// hold a whole record at an offset, or an array of records with its item count.
//
// Adding a record (an export's request or reply, or an element group used by several):
//  1. Describe its fields in order, with the helpers below and the record's members (constexpr;
//     inline constexpr in a header, so that other tables can nest it):
//         using T = TUpnpPortMap;
//         constexpr XmlField kPortMapFields[] = {
//             Bool("enabled", XML_AT(T, enabled)),
//             Text("protocolname", XML_AT(T, protocolname)),
//             Text("state", XML_AT(T, state)).ReadOnly(),
//             Ipv4("ip", XML_AT(T, ip)),
//             U16("port", XML_AT(T, port)),
//         };
//     Element names are written byte for byte (a trailing blank included); the reader looks
//     them up without trailing blanks. Attributes come first in their element, in table order.
//  2. Make the record: {element, item, size, fields}: its element's name (nullptr when its
//     fields go into the element they are written to), whether that element carries the item
//     value "information", and the record's size:
//         constexpr XmlRecord kPortMapRecord{"portmap", true, sizeof(T), kPortMapFields};
//  3. static_assert(XmlRecordFits(kPortMapRecord)) beside it: every field, nested record and
//     count lies inside the record. A member whose width does not suit its kind (U16 on a 4-byte
//     member) does not compile.
//  4. Hand it to a frame row (request and reply, frame.h) or to WriteRecord / ReadFields.
// A rule no kind expresses stays a code hook of the row.
//
// Rules of the reader (the defaults of every family): elements are the first direct child of that
// name; attributes are taken by their position among the element's attributes, which is their
// order in the table; texts are cut to the reader's limit (63 characters for elements, 511 for
// attributes) and to the field's width less one, and always end in a NUL; numbers are decimal
// (leading blanks, a sign, digits up to the first non-digit), the low bytes of the field's width
// stored; truth values are 1 when the text is "true" in any case, else 0. A missing element or
// attribute empties a text, zeroes a U8 and leaves every other field as it was. A list's count is
// its first attribute (a selection list's: its second), stored clamped to the array's capacity;
// its items are read in document order until that many are read or no further item exists.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/cgixml.h"

namespace cgixml {

// How a field's bytes become XML text.
enum class XmlKind : uint8_t {
    kU8,        // 1 byte, unsigned, "%lu"
    kU16,       // 2 bytes, unsigned, "%lu"
    kU32,       // 4 bytes, unsigned, "%lu"
    kI32,       // 4 bytes, signed, "%d"
    kBool,      // 1 byte: "true" when not 0, else "false"
    kOne,       // 1 byte: "true" only when exactly 1, else "false"; read as kBool
    kText,      // char[width]: the text up to its first NUL, never beyond the width
    kCData,     // char[width] sent as a CDATA section; read back from the element's text and
                // CDATA children joined, cut only to the width
    kIpv4,      // 4-byte IPv4 number in host byte order, as dotted text; a text that is no dotted
                // address reads as 0
    kIndex,     // no bytes: the writer's index text (the item number of a list); not read
    kConst,     // no bytes: a fixed text; not read
    kGroup,     // a nested record at the offset: an element holding its fields, or (without a
                // name) its fields in the current element
    kList,      // an array of nested records: a list element (or, without a name, the current
                // element) holding one item element per record
    kNotFalse,  // 1 byte, only read: 0 when the text is exactly "false", else 1 (also when an
                // attribute is missing from an element that is present)
};

// Whether a field goes both ways, only into requests or only out of replies.
enum class XmlWay : uint8_t { kBoth, kWriteOnly, kReadOnly };

struct XmlRecord;

// One field of a record; made with the helpers below, not by hand.
struct XmlField {
    const char* name = nullptr;  // element or attribute name, written byte for byte
    uint32_t nameSize = 0;       // its length
    XmlKind kind = XmlKind::kText;
    bool attribute = false;  // an attribute of the record's element, not a child element
    XmlWay way = XmlWay::kBoth;
    bool omitZero = false;              // a number written only when it is not 0
    uint32_t offset = 0;                // first byte in the record
    uint32_t width = 0;                 // bytes of the field (of the whole array for a list)
    const char* text = nullptr;         // kConst: the text; kList: the count attribute's name
    const XmlRecord* record = nullptr;  // kGroup, kList: the nested record
    uint32_t stride = 0;                // kList: bytes from one item to the next
    uint32_t capacity = 0;              // kList: items the array holds
    int32_t countOffset = -1;           // kList: the 32-bit item count, or -1 for `capacity`
    uint8_t countAttr = 0;              // kList: position of the count among the attributes
    bool selectOne = false;             // kList: a selection list (Selected below)
    bool strict = false;  // kList: a count beyond the capacity refuses the request (CountsFit)
    // Written only when the text at whenOffset (whenWidth bytes) equals whenText.
    const char* whenText = nullptr;
    uint32_t whenOffset = 0;
    uint32_t whenWidth = 0;

    constexpr XmlField Attr() const {
        XmlField f = *this;
        f.attribute = true;
        return f;
    }
    constexpr XmlField ReadOnly() const {
        XmlField f = *this;
        f.way = XmlWay::kReadOnly;
        return f;
    }
    constexpr XmlField WriteOnly() const {
        XmlField f = *this;
        f.way = XmlWay::kWriteOnly;
        return f;
    }
    constexpr XmlField OmitZero() const {
        XmlField f = *this;
        f.omitZero = true;
        return f;
    }
    // A list whose count beyond its capacity makes the request fail rather than be cut.
    constexpr XmlField Strict() const {
        XmlField f = *this;
        f.strict = true;
        return f;
    }
    constexpr XmlField When(size_t textOffset, size_t textWidth, const char* equals) const {
        XmlField f = *this;
        f.whenText = equals;
        f.whenOffset = static_cast<uint32_t>(textOffset);
        f.whenWidth = static_cast<uint32_t>(textWidth);
        return f;
    }
};

// A record: its element and its fields.
struct XmlRecord {
    const char* element;  // the record's element; nullptr: its fields go into the element it is
                          // written to or read from
    bool item;            // the element carries the value "information", which the printer
                          // drops once the element has children
    size_t size;          // bytes of the record (0: a record that holds no bytes)
    std::span<const XmlField> fields;
};

// The offset and width of a member of a record type, for the helpers.
#define XML_AT(Type, member) offsetof(Type, member), sizeof(Type::member)

namespace xmlfield {
constexpr uint32_t Length(const char* text) {
    uint32_t n = 0;
    while (text != nullptr && text[n] != '\0') {
        ++n;
    }
    return n;
}
constexpr XmlField Named(const char* name, XmlKind kind) {
    XmlField f;
    f.name = name;
    f.nameSize = Length(name);
    f.kind = kind;
    return f;
}
// Stops the compilation of a table whose member does not suit the field's kind.
constexpr void Require(bool ok, const char* why) {
    if (!ok) {
        throw why;
    }
}
constexpr XmlField Make(const char* name, XmlKind kind, size_t offset, size_t width,
                        size_t wanted) {
    Require(wanted == 0 ? width > 0 : width == wanted, "the member's width does not suit the kind");
    XmlField f = Named(name, kind);
    f.offset = static_cast<uint32_t>(offset);
    f.width = static_cast<uint32_t>(width);
    return f;
}
}  // namespace xmlfield

constexpr XmlField U8(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kU8, offset, width, 1);
}
constexpr XmlField U16(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kU16, offset, width, 2);
}
constexpr XmlField U32(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kU32, offset, width, 4);
}
constexpr XmlField I32(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kI32, offset, width, 4);
}
constexpr XmlField Bool(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kBool, offset, width, 1);
}
constexpr XmlField One(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kOne, offset, width, 1);
}
constexpr XmlField Text(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kText, offset, width, 0);
}
constexpr XmlField CData(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kCData, offset, width, 0);
}
constexpr XmlField Ipv4(const char* name, size_t offset, size_t width) {
    return xmlfield::Make(name, XmlKind::kIpv4, offset, width, 4);
}
// A flag read as "not false": 0 only when the text is exactly "false"; never written.
constexpr XmlField NotFalse(const char* name, size_t offset, size_t width) {
    XmlField f = xmlfield::Make(name, XmlKind::kNotFalse, offset, width, 1);
    f.way = XmlWay::kReadOnly;
    return f;
}
// The writer's index text as an attribute.
constexpr XmlField Index(const char* name) {
    XmlField f = xmlfield::Named(name, XmlKind::kIndex);
    f.attribute = true;
    return f;
}
// A fixed text (an element; .Attr() makes it an attribute).
constexpr XmlField Const(const char* name, const char* text) {
    XmlField f = xmlfield::Named(name, XmlKind::kConst);
    f.text = text;
    return f;
}
// The nested record at offset, under the element `name` (nullptr: in the current element).
constexpr XmlField Group(const char* name, size_t offset, const XmlRecord& record) {
    XmlField f = xmlfield::Named(name, XmlKind::kGroup);
    f.offset = static_cast<uint32_t>(offset);
    f.width = static_cast<uint32_t>(record.size);
    f.record = &record;
    return f;
}
// The array member (offset, width) of `item` records under the list element `name`, whose
// attribute "size" is the item count held at countOffset; that many items are written.
constexpr XmlField List(const char* name, size_t offset, size_t width, const XmlRecord& item,
                        size_t countOffset) {
    xmlfield::Require(item.size > 0 && width % item.size == 0 && width >= item.size,
                      "the member is no array of the item record");
    XmlField f = xmlfield::Named(name, XmlKind::kList);
    f.offset = static_cast<uint32_t>(offset);
    f.width = static_cast<uint32_t>(width);
    f.text = "size";
    f.record = &item;
    f.stride = static_cast<uint32_t>(item.size);
    f.capacity = static_cast<uint32_t>(width / item.size);
    f.countOffset = static_cast<int32_t>(countOffset);
    return f;
}
// A selection list: the array member (offset, width) of `item` records under the list element
// `name`, and the 32-bit number at selectOffset that selects one item (from 1). Written as the
// list element with the attributes max (the capacity) and select, holding only the selected
// item; read with the second attribute as the count (stored clamped, as every list count) and
// that many items. A selection outside 1 to the capacity refuses the request (CountsFit).
constexpr XmlField Selected(const char* name, size_t offset, size_t width, const XmlRecord& item,
                            size_t selectOffset) {
    XmlField f = List(name, offset, width, item, selectOffset);
    f.text = "select";
    f.countAttr = 1;
    f.selectOne = true;
    f.strict = true;
    return f;
}
// `count` item records `stride` bytes apart from offset, straight in the current element (no
// list element, no count): all of them are written, the first `count` items are read.
constexpr XmlField Items(size_t offset, size_t count, size_t stride, const XmlRecord& item) {
    xmlfield::Require(count > 0 && stride > 0, "no items");
    XmlField f = xmlfield::Named(nullptr, XmlKind::kList);
    f.offset = static_cast<uint32_t>(offset);
    f.width = static_cast<uint32_t>((count - 1) * stride + item.size);
    f.record = &item;
    f.stride = static_cast<uint32_t>(stride);
    f.capacity = static_cast<uint32_t>(count);
    return f;
}

// Whether every field, nested record, item array, count and condition of the record lies inside
// it, for a static_assert beside each table. Evaluated only at compile time, where following a
// missing nested record is itself an error; the nested records are therefore not compared with
// null, which g++ cannot evaluate for inline tables once null-pointer checks are kept (as UBSan
// builds do).
consteval bool XmlRecordFits(const XmlRecord& record) {
    for (const XmlField& f : record.fields) {
        if (f.offset + f.width > record.size) {
            return false;
        }
        if (f.whenText != nullptr && f.whenOffset + f.whenWidth > record.size) {
            return false;
        }
        if (f.kind == XmlKind::kGroup && !XmlRecordFits(*f.record)) {
            return false;
        }
        if (f.kind == XmlKind::kList) {
            if (f.record->element == nullptr || !XmlRecordFits(*f.record) ||
                (f.countOffset >= 0 && static_cast<size_t>(f.countOffset) + 4 > record.size)) {
                return false;
            }
        }
    }
    return true;
}

// Appends the record's element to parent and writes the item's fields into it; a record without
// an element writes its fields into parent itself. index is the text of Index fields. Returns the
// record's element (parent for a record without one); nullptr when parent is null, or when the
// record holds bytes and item is null. Texts are copied into the document, so the item may
// change once this returns.
XmlNode* WriteRecord(XmlDocument& doc, XmlNode* parent, const XmlRecord& record, const void* item,
                     std::string_view index = {});

// Writes the item's fields into an existing element (a frame's feature element). Nothing when
// element or item is null.
void WriteFields(XmlDocument& doc, XmlNode* element, const XmlRecord& record, const void* item,
                 std::string_view index = {});

// Whether every count of the item that a request would carry keeps within its array: the strict
// lists' counts (a1Count, pointCount) and the selections of selection lists, in nested records
// and in the items that would be written too. A request whose record fails is not sent (8).
bool CountsFit(const XmlRecord& record, const void* item);

// Fills the item's fields from the record's element (see the rules of the reader above). The
// item is not cleared first. Nothing when element or item is null.
void ReadFields(const XmlNode* element, const XmlRecord& record, void* item);

}  // namespace cgixml
