// Readers, writers, schedule readers and the reply status of the cgixml module.
#include "core/cgixml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/xmlprinter.h"
#include "xml_wellformed.h"

using namespace cgixml;

namespace {

// A parsed reply body, kept alive with its text.
struct Parsed {
    // root points into doc, so it is good only as long as this object lives. It is null when the
    // document has no top element of the given name, and tests check ok before they use it.
    explicit Parsed(const std::string& xml, const char* rootName = "r") {
        ok = doc.Parse(xml);
        root = FindChild(&doc.doc(), rootName);
    }
    XmlTextDoc doc;
    bool ok = false;
    XmlNode* root = nullptr;
};

// The body begins after the first empty line and runs to the end of the buffer, trailing line ends
// included. That is why only the eight characters of the element are compared, and it shows that
// the parser accepts the blank lines after the root.
TEST(CgiXmlDoc, ReplyBodyAndParsing) {
    char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n<r>1</r>\r\n\r\n";
    char* body = ReplyBody(reply);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(std::string(body, 8), "<r>1</r>");
    XmlDocument doc;
    ASSERT_TRUE(ParseReplyBody(doc, reply));
    EXPECT_NE(FindChild(&doc, "r"), nullptr);
    // Freeing empties the document but leaves it usable: the same object goes into the next two
    // parses.
    Free_XmlDoc(doc);
    EXPECT_EQ(doc.first_node(), nullptr);

    // Without an empty line there is no body, even though a complete element follows the status
    // line.
    char noBlank[] = "HTTP/1.1 200 OK\r\n<r/>";
    EXPECT_EQ(ReplyBody(noBlank), nullptr);
    EXPECT_FALSE(ParseReplyBody(doc, noBlank));

    char broken[] = "<r><a></r>";
    EXPECT_FALSE(ParseXml(doc, broken));
    // A failed parse leaves no half-built tree behind, so a caller who looks up a child afterwards
    // finds nothing.
    EXPECT_EQ(doc.first_node(), nullptr);

    XmlTextDoc t;
    // A failed parse does not spoil the object: the next call on it starts afresh and succeeds.
    EXPECT_FALSE(t.Parse("<r>"));
    EXPECT_TRUE(t.Parse("<r/>"));
}

// The nested x stands first in the text but is not a direct child, so it is passed over. X is a
// different name, and of the two direct x elements the earlier one wins.
TEST(CgiXmlDoc, FindChildIsFirstDirectExactMatch) {
    Parsed p("<r><n><x>deep</x></n><X>upper</X><x>first</x><x>second</x></r>");
    ASSERT_TRUE(p.ok);
    const XmlNode* x = FindChild(p.root, "x");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->value(), "first");
    EXPECT_STREQ(FindChild(p.root, "X")->value(), "upper");
    EXPECT_EQ(FindChild(p.root, "missing"), nullptr);
    // A null parent gives null, so lookups can be nested and checked once at the end.
    EXPECT_EQ(FindChild(nullptr, "x"), nullptr);
    // A name that is a prefix of an element's name does not match it.
    EXPECT_EQ(FindChild(p.root, "n2"), nullptr);
    // An empty name is no wildcard: it matches none of the children.
    EXPECT_EQ(FindChild(p.root, ""), nullptr);
}

TEST(CgiXmlDoc, NextElementPassesOverTextBetweenElements) {
    // The lists the readers walk: text between items is no item, and the last item ends the walk.
    Parsed p("<r><a>1</a>loose text<b>2</b><c>3</c></r>");
    ASSERT_TRUE(p.ok);
    std::string names;
    for (const XmlNode* n = FindChild(p.root, "a"); n != nullptr; n = NextElement(n)) {
        names.append(n->name(), n->name_size());
    }
    EXPECT_EQ(names, "abc");
}

// Two limits apply and the smaller one wins: the reader's own 63 characters, and the field's width
// less one for the terminating zero. So 63 characters fit whole into a field of 64, but are cut to
// 16 in a field of 17.
TEST(CgiXmlReaders, StrCutsToLimitAndField) {
    const std::string s63(63, 'a');
    const std::string s100(100, 'b');
    Parsed p("<r><short>abc</short><amp>a&amp;b</amp><l63>" + s63 + "</l63><l100>" + s100 +
             "</l100><empty></empty></r>");
    ASSERT_TRUE(p.ok);

    struct Case {
        // The result tells whether the element exists, not whether its text fitted. A cut text and
        // an empty one both count as found.
        const char* name;
        size_t width;
        bool found;
        std::string expected;
    };
    const Case cases[] = {
        {"short", 64, true, "abc"},
        {"amp", 64, true, "a&b"},
        {"l63", 64, true, s63},
        {"l100", 64, true, std::string(63, 'b')},   // the reader's limit
        {"l100", 200, true, std::string(63, 'b')},  // still the reader's limit
        {"short", 3, true, "ab"},                   // the field's width
        {"l63", 17, true, std::string(16, 'a')},    // a time field
        {"short", 1, true, ""},                     // room for the zero only
        {"empty", 64, true, ""},
        {"missing", 64, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.width));
        // The fill also shows what happens to a missing element: the expected empty string can
        // only be there if the reader wrote a zero over the first mark.
        std::vector<char> buf(c.width + 1, '#');  // a guard byte after the field
        EXPECT_EQ(Analvze_XmlStr(p.root, c.name, buf.data(), c.width), c.found);
        EXPECT_EQ(std::string(buf.data()), c.expected);
        EXPECT_EQ(buf[c.width], '#');
    }

    // A width of 0 writes nothing.
    char guard = '#';
    // The element is there, so the answer is still true although there is no room even for the
    // terminating zero.
    EXPECT_TRUE(Analvze_XmlStr(p.root, "short", &guard, 0));
    EXPECT_EQ(guard, '#');
    // The array form takes the field's width.
    char field[4];
    // The width of 4 comes from the array's type, which leaves three characters and the zero. A
    // pointer would carry no width, so such calls must pass it themselves.
    EXPECT_TRUE(Analvze_XmlStr(p.root, "l100", field));
    EXPECT_STREQ(field, "bbb");
    // A null element reads as missing.
    EXPECT_FALSE(Analvze_XmlStr(nullptr, "short", field));
    // The field held "bbb" from the call before. Reading from a null element clears it, as for a
    // missing one, so no old text survives.
    EXPECT_STREQ(field, "");
}

// The expand reader has a limit of its own at 1023 characters, well inside the 4096 bytes offered.
// The data reader has none at this size: all 3000 characters arrive, and only the buffer's width
// cuts them.
TEST(CgiXmlReaders, ExpandAndDataLimits) {
    const std::string e1100(1100, 'e');
    const std::string d3000(3000, 'd');
    Parsed p("<r><expand>" + e1100 + "</expand><data>" + d3000 + "</data></r>");
    ASSERT_TRUE(p.ok);

    std::vector<char> big(4096, '#');
    EXPECT_TRUE(Analvze_XmlExpand(p.root, big.data(), big.size()));
    EXPECT_EQ(std::string(big.data()), std::string(1023, 'e'));
    EXPECT_TRUE(Analvze_XmlData(p.root, big.data(), big.size()));
    EXPECT_EQ(std::string(big.data()), d3000);

    char small[11];
    std::memset(small, '#', sizeof(small));
    // The width passed is one less than the array, which keeps the last byte as a guard. Nine
    // characters and the zero fill the ten bytes.
    EXPECT_TRUE(Analvze_XmlData(p.root, small, 10));
    EXPECT_EQ(std::string(small), std::string(9, 'd'));
    EXPECT_EQ(small[10], '#');
    // The array form sees all 11 bytes, so it stores ten characters and overwrites the former
    // guard with the zero.
    EXPECT_TRUE(Analvze_XmlExpand(p.root, small));
    EXPECT_EQ(std::string(small), std::string(10, 'e'));

    Parsed none("<r/>");
    EXPECT_FALSE(Analvze_XmlExpand(none.root, small));
    EXPECT_STREQ(small, "");
    // The old text is put back first, otherwise the empty string left by the call above would hide
    // a reader that does not clear its field.
    std::strcpy(small, "old");
    EXPECT_FALSE(Analvze_XmlData(none.root, small));
    EXPECT_STREQ(small, "");
}

TEST(CgiXmlReaders, BoolIsTrueCaseInsensitively) {
    struct Case {
        const char* text;
        uint8_t expected;
    };
    // The whole text has to be the word, in either case of its letters. A leading blank or a
    // further letter makes it 0, and so does the digit 1.
    const Case cases[] = {{"true", 1},  {"TRUE", 1},  {"True", 1}, {"1", 0},   {"false", 0},
                          {" true", 0}, {"truex", 0}, {"", 0},     {"tRuE", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p(std::string("<r><b>") + c.text + "</b></r>");
        ASSERT_TRUE(p.ok);
        // The start value 7 is neither of the two results, so it shows whether the reader stored
        // anything.
        uint8_t out = 7;
        // The return value says that the element was found and the value goes to the destination,
        // so it is true for "false" as well.
        EXPECT_TRUE(Analvze_XmlBool(p.root, &out, "b"));
        EXPECT_EQ(out, c.expected);
    }
    Parsed p("<r/>");
    uint8_t out = 7;
    EXPECT_FALSE(Analvze_XmlBool(p.root, &out, "b"));
    // A missing element leaves the flag alone. The caller must give it a sensible value before the
    // call.
    EXPECT_EQ(out, 7);
}

TEST(CgiXmlReaders, NumbersKeepTheirLowBits) {
    struct Case {
        const char* text;
        uint8_t u8;
        uint16_t u16;
        uint32_t u32;
    };
    // The text is read as a 32-bit number first and then cut to the width of the destination. 300
    // is 256 + 44, so 8 bits keep 44; 70000 is 65536 + 4464, so 16 bits keep 4464. A number beyond
    // 32 bits stops at the largest value instead of wrapping, and the narrow readers take their
    // low bits from that.
    const Case cases[] = {
        {"300", 44, 300, 300},
        {"0", 0, 0, 0},
        {"  42abc", 42, 42, 42},
        {"\t\n7", 7, 7, 7},
        {"abc", 0, 0, 0},
        {"", 0, 0, 0},
        {"70000", 112, 4464, 70000},
        {"4294967295", 255, 65535, 4294967295u},
        {"99999999999", 255, 65535, 4294967295u},  // beyond 32 bits: the largest value
        {"-1", 255, 65535, 4294967295u},
        {"+12", 12, 12, 12},
        {"007", 7, 7, 7},
        {"1 2", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p(std::string("<r><n>") + c.text + "</n></r>");
        ASSERT_TRUE(p.ok);
        // The start value 9 is expected in none of the cases, so a text without digits must really
        // store 0 to pass.
        uint8_t u8 = 9;
        uint16_t u16 = 9;
        uint32_t u32 = 9;
        EXPECT_TRUE(Analvze_XmlU8(p.root, &u8, "n"));
        EXPECT_TRUE(Analvze_XmlU16(p.root, &u16, "n"));
        EXPECT_TRUE(Analvze_XmlU32(p.root, &u32, "n"));
        EXPECT_EQ(u8, c.u8);
        EXPECT_EQ(u16, c.u16);
        EXPECT_EQ(u32, c.u32);
    }
}

// The destinations need no alignment, so the readers can fill members of a packed record in place.
TEST(CgiXmlReaders, MissingNumbersAndPackedDestinations) {
    Parsed p("<r><a>258</a><b>16909060</b></r>");
    ASSERT_TRUE(p.ok);
    // Missing: U8 stores 0, U16 and U32 leave the field as it was.
    uint8_t u8 = 9;
    uint16_t u16 = 9;
    uint32_t u32 = 9;
    // The three readers differ for a missing element. A caller who keeps a default in the field
    // has it wiped by the 8-bit reader but not by the wider two.
    EXPECT_FALSE(Analvze_XmlU8(p.root, &u8, "x"));
    EXPECT_FALSE(Analvze_XmlU16(p.root, &u16, "x"));
    EXPECT_FALSE(Analvze_XmlU32(p.root, &u32, "x"));
    EXPECT_EQ(u8, 0);
    EXPECT_EQ(u16, 9);
    EXPECT_EQ(u32, 9u);

    // Fields at odd offsets of a packed record, written without touching their neighbours.
    unsigned char rec[8];
    std::memset(rec, 0xEE, sizeof(rec));
    EXPECT_TRUE(Analvze_XmlU16(p.root, rec + 1, "a"));
    EXPECT_TRUE(Analvze_XmlU32(p.root, rec + 3, "b"));
    // The bytes are in little-endian order. 258 is 0x0102 and appears as 02 01 from offset 1;
    // 16909060 is 0x01020304 and appears as 04 03 02 01 from offset 3. The first and last bytes
    // still hold the fill.
    const unsigned char expected[8] = {0xEE, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0xEE};
    EXPECT_EQ(std::memcmp(rec, expected, sizeof(rec)), 0);
}

// One reader rebuilds the opening tag with its attributes, the other gives just the value of the
// first attribute, whatever that is called. Both stop at 511 characters or at the field's width,
// and both clear the field when the element is missing.
TEST(CgiXmlReaders, AttributeReaders) {
    const std::string longValue(600, 'v');
    Parsed p("<r><chn a=\"1\" b=\"2\">x</chn><bare/><q k='say \"x\"'/><long v=\"" + longValue +
             "\"/></r>");
    ASSERT_TRUE(p.ok);

    char out[600];
    EXPECT_TRUE(Analvze_XmlAttrs(p.root, "chn", out));
    // The rebuilt tag has a blank before its closing bracket, with or without attributes. Code
    // that compares this text has to allow for it.
    EXPECT_STREQ(out, "<chn a=\"1\" b=\"2\" >");
    EXPECT_TRUE(Analvze_XmlAttrs(p.root, "bare", out));
    EXPECT_STREQ(out, "<bare >");
    EXPECT_TRUE(Analvze_XmlAttrs(p.root, "long", out));
    // The array has 600 bytes, so the cut at 511 comes from the reader and not from the field. The
    // end of the tag is lost with it.
    EXPECT_EQ(std::strlen(out), 511u);
    EXPECT_EQ(std::string(out, 9), "<long v=\"");
    char narrow[8];
    EXPECT_TRUE(Analvze_XmlAttrs(p.root, "chn", narrow));
    // Eight bytes hold seven characters and the zero, so the text ends right after the equals
    // sign.
    EXPECT_STREQ(narrow, "<chn a=");
    std::strcpy(out, "old");
    EXPECT_FALSE(Analvze_XmlAttrs(p.root, "none", out));
    EXPECT_STREQ(out, "");

    EXPECT_TRUE(Analvze_XmlAttr(p.root, "chn", out));
    EXPECT_STREQ(out, "1");
    EXPECT_TRUE(Analvze_XmlAttr(p.root, "q", out));
    // The value comes without the quotes around it, and the double quotes inside a value written
    // in single quotes are kept.
    EXPECT_STREQ(out, "say \"x\"");
    std::strcpy(out, "old");
    // An element without attributes counts as found and gives an empty string. Only the return
    // value sets it apart from a missing element.
    EXPECT_TRUE(Analvze_XmlAttr(p.root, "bare", out));
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(Analvze_XmlAttr(p.root, "long", out));
    EXPECT_EQ(std::string(out), std::string(511, 'v'));
    EXPECT_TRUE(Analvze_XmlAttr(p.root, "long", narrow));
    EXPECT_STREQ(narrow, "vvvvvvv");
    std::strcpy(out, "old");
    EXPECT_FALSE(Analvze_XmlAttr(p.root, "none", out));
    EXPECT_STREQ(out, "");
}

TEST(CgiXmlStatus, ReplyStatusTable) {
    // The shared start of a device status, with another element ahead of the code, so the code is
    // found by its name and not by its place.
    const std::string rs = "<responsestatus><requesturl>/x</requesturl><statuscode>";
    struct Case {
        // A reply that begins with exactly "HTTP/1.1 200 OK" gives 1 and its body is not parsed.
        // In other replies the number comes from statuscode in a top-level responsestatus, even
        // when it is 1 under a 500. Whatever keeps that number from being found gives 0.
        const char* what;
        std::string reply;
        uint32_t expected;
    };
    const Case cases[] = {
        {"200 OK, body not read", "HTTP/1.1 200 OK\r\n\r\n<broken", 1},
        {"200 OK followed by anything", "HTTP/1.1 200 OKAY", 1},
        {"200 OK without body", "HTTP/1.1 200 OK", 1},
        {"one letter in another case",
         "HTTP/1.1 200 Ok\r\n\r\n" + rs + "3</statuscode></responsestatus>", 3},
        {"device status",
         "HTTP/1.1 400 Bad Request\r\nA: b\r\n\r\n" + rs + "3</statuscode></responsestatus>", 3},
        {"status 1 from the body",
         "HTTP/1.1 500 Error\r\n\r\n" + rs + "1</statuscode></responsestatus>", 1},
        {"no statuscode", "HTTP/1.1 400 Bad\r\n\r\n<responsestatus><x>5</x></responsestatus>", 0},
        {"no responsestatus", "HTTP/1.1 400 Bad\r\n\r\n<other><statuscode>5</statuscode></other>",
         0},
        {"responsestatus not at the top",
         "HTTP/1.1 400 Bad\r\n\r\n<a>" + rs + "5</statuscode></responsestatus></a>", 0},
        {"body not well-formed",
         "HTTP/1.1 400 Bad\r\n\r\n<responsestatus><statuscode>5</statuscode>", 0},
        {"no empty line", "HTTP/1.1 400 Bad\r\n<responsestatus/>", 0},
        {"empty reply", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The vector takes the characters without the string's terminating zero, so one is added
        // for a reader that is given no length.
        std::vector<char> slot(c.reply.begin(), c.reply.end());
        slot.push_back('\0');
        EXPECT_EQ(Analvze_ResponseStatus(slot.data()), c.expected);
    }
    EXPECT_EQ(Analvze_ResponseStatus(nullptr), 0u);
}

// Eight siblings with enable attributes; the walk takes every following sibling element.
const char kWeek[] =
    "<r><fixedtime>"
    "<head>ignored</head>"
    "<day enable=\"true\"><starttime>00:00:01</starttime><endtime>01:00:00</endtime></day>"
    "<day enable=\"false\"><starttime>00:00:02</starttime><endtime>02:00:00</endtime></day>"
    "<other enabled=\"true\"><starttime>00:00:03</starttime><endtime>03:00:00</endtime></other>"
    "<day enable=\"istrue\"><starttime>00:00:04</starttime><endtime>04:00:00</endtime></day>"
    "<day index=\"5\"><starttime>nope</starttime></day>"
    "<day enable=\"true\"><starttime>00:00:05</starttime><endtime>05:00:00</endtime></day>"
    "<day enable=\"true\"><starttime>00:00:06</starttime></day>"
    "<day enable=\"true\"><starttime>00:00:07</starttime><endtime>07:00:00</endtime></day>"
    "<day enable=\"true\"><starttime>00:00:08</starttime><endtime>08:00:00</endtime></day>"
    "</fixedtime></r>";

// The walk starts at the first element with the given name and then takes the later siblings
// whatever their names, so head is left out and other is read. The element that has only an index,
// with neither true nor false in it, uses up no slot; the one after it lands in slot 4.
TEST(CgiXmlSchedule, TimeListFillsAtMostSevenSlots) {
    Parsed p(kWeek);
    ASSERT_TRUE(p.ok);
    const XmlNode* fixed = FindChild(p.root, "fixedtime");
    TTimeSlot slots[8];
    std::memset(slots, 0x5A, sizeof(slots));
    // Eight slots are offered, but the reader stops at seven. The eighth sibling with an enable
    // attribute is therefore dropped.
    EXPECT_TRUE(Analvze_XmlTimeList(fixed, "day", slots, 8));

    const struct {
        const char* start;
        const char* end;
        // The flag does not depend on the exact attribute: enabled="true" and enable="istrue" both
        // give 1. A missing endtime leaves an empty string, and the slot still counts.
        uint8_t enable;
    } expected[7] = {{"00:00:01", "01:00:00", 1}, {"00:00:02", "02:00:00", 0},
                     {"00:00:03", "03:00:00", 1}, {"00:00:04", "04:00:00", 1},
                     {"00:00:05", "05:00:00", 1}, {"00:00:06", "", 1},
                     {"00:00:07", "07:00:00", 1}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(slots[i].starttime, expected[i].start);
        EXPECT_STREQ(slots[i].endtime, expected[i].end);
        EXPECT_EQ(slots[i].enable, expected[i].enable);
    }
    // The eighth slot is beyond a week: neither cleared nor filled.
    EXPECT_EQ(slots[7].enable, 0x5A);

    // A shorter array is cleared and filled only as far as it goes.
    TTimeSlot three[4];
    std::memset(three, 0x5A, sizeof(three));
    EXPECT_TRUE(Analvze_XmlTimeList(fixed, "day", three, 3));
    // The third slot comes from the element named other, which shows that the shorter list is
    // walked by the same rule.
    EXPECT_STREQ(three[2].starttime, "00:00:03");
    EXPECT_EQ(three[3].enable, 0x5A);

    // No element of that name: the slots are cleared.
    TTimeSlot week[7];
    std::memset(week, 0x5A, sizeof(week));
    // The list reader reports success even when it finds nothing, so a caller sees an absent
    // schedule only by its zeroed slots.
    EXPECT_TRUE(Analvze_XmlTimeList(fixed, "none", week, 7));
    const TTimeSlot zero{};
    for (const TTimeSlot& s : week) {
        EXPECT_EQ(std::memcmp(&s, &zero, sizeof(s)), 0);
    }
}

TEST(CgiXmlSchedule, TimeAllAndFixedTime) {
    // Longer than the time field, to show that the cut at 16 characters keeps the neighbouring
    // members intact.
    const std::string longTime(40, '9');
    Parsed p("<r><fixedtime><alltime enable=\"true\"><starttime>" + longTime +
             "</starttime><endtime>23:59:59</endtime></alltime>"
             "<off x=\"false\"><starttime>1</starttime><endtime>2</endtime></off>"
             "<day enable=\"true\"><starttime>s</starttime><endtime>e</endtime></day>"
             "</fixedtime></r>");
    ASSERT_TRUE(p.ok);
    const XmlNode* fixed = FindChild(p.root, "fixedtime");

    TTimeSlot slot;
    std::memset(&slot, 0x5A, sizeof(slot));
    EXPECT_TRUE(Analvze_XmlTimeAll(&slot, fixed, "alltime"));
    EXPECT_EQ(slot.enable, 1);
    EXPECT_EQ(std::string(slot.starttime), std::string(16, '9'));  // cut to the field
    EXPECT_STREQ(slot.endtime, "23:59:59");
    // The attribute is called x here, yet its "false" sets the flag. The slot still holds 1 from
    // the call before, so the change can be seen.
    EXPECT_TRUE(Analvze_XmlTimeAll(&slot, fixed, "off"));
    EXPECT_EQ(slot.enable, 0);
    EXPECT_STREQ(slot.starttime, "1");
    std::memset(&slot, 0x5A, sizeof(slot));
    // Unlike the list reader, the reader of a single slot returns false for a missing element. It
    // clears the slot all the same.
    EXPECT_FALSE(Analvze_XmlTimeAll(&slot, fixed, "none"));
    const TTimeSlot zero{};
    EXPECT_EQ(std::memcmp(&slot, &zero, sizeof(slot)), 0);

    // A name holding "all" reads one slot, any other name the list.
    TTimeSlot week[7];
    std::memset(week, 0x5A, sizeof(week));
    // This reader is given the parent and looks up fixedtime itself. In the branch for one slot it
    // writes only the first entry, so the second keeps its fill.
    EXPECT_TRUE(Analvze_XmlFixedTime("alltime", p.root, week, 7));
    EXPECT_EQ(week[0].enable, 1);
    EXPECT_STREQ(week[0].endtime, "23:59:59");
    EXPECT_EQ(week[1].enable, 0x5A);
    EXPECT_TRUE(Analvze_XmlFixedTime("day", p.root, week, 7));
    EXPECT_STREQ(week[0].starttime, "s");
    // The list branch clears the slots before filling them. There is a single day element, so the
    // second slot changes from the fill to zero.
    EXPECT_EQ(week[1].enable, 0);
    EXPECT_FALSE(Analvze_XmlFixedTime("day", fixed, week, 7));  // no fixedtime below it
}

// The feature element can only be added below an existing contentroot. An empty document and one
// with another root both give null, so the login document must be built before this call.
TEST(CgiXmlWriters, FirstNeedsContentRoot) {
    XmlDocument doc;
    EXPECT_EQ(AddNode_First(doc, "feature"), nullptr);
    AddNode_Text("", doc, &doc, "other");
    EXPECT_EQ(AddNode_First(doc, "feature"), nullptr);

    XmlDocument ok;
    XmlNode* root = AddNode_Text("", ok, &ok, "contentroot");
    AddNode_Text("x", ok, root, "authenticationinfo");
    XmlNode* f = AddNode_First(ok, "feature");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->parent(), root);
    // The new element goes in behind the children that are already there, which keeps
    // authenticationinfo in front of it.
    EXPECT_EQ(root->last_node(), f);
    const XmlAttr* a = f->first_attribute();
    ASSERT_NE(a, nullptr);
    // Texts copied into the document carry no terminating zero: compare them by their size.
    EXPECT_EQ(std::string_view(a->name(), a->name_size()), " version");
    EXPECT_EQ(std::string_view(a->value(), a->value_size()), "1.0");
    ASSERT_NE(a->next_attribute(), nullptr);
    const XmlAttr* xmlns = a->next_attribute();
    EXPECT_EQ(std::string_view(xmlns->name(), xmlns->name_size()), "xmlns");
    EXPECT_EQ(std::string_view(xmlns->value(), xmlns->value_size()), kFeatureNamespace);
    // Only the last 16 characters, the length of the expected ending, are compared for the two
    // namespaces.
    EXPECT_EQ(std::string(kFeatureNamespace).substr(std::strlen(kFeatureNamespace) - 16),
              "/ver10/XMLSchema");
    EXPECT_EQ(std::string(kLoginNamespace).substr(std::strlen(kLoginNamespace) - 16),
              "/ver10/XMLSchema");
}

TEST(CgiXmlWriters, ValuesAndNullParents) {
    XmlDocument doc;
    XmlNode* root = AddNode_Text("", doc, &doc, "r");
    const struct {
        XmlNode* node;
        const char* text;
    } cases[] = {
        {AddNode_U32(0, doc, root, "a"), "0"},
        {AddNode_U32(4294967295u, doc, root, "b"), "4294967295"},
        {AddNode_Int(-2147483647 - 1, doc, root, "c"), "-2147483648"},
        {AddNode_Int(17, doc, root, "d"), "17"},
        {AddNode_Bool(doc, "e", root, 1), "true"},
        {AddNode_Bool(doc, "f", root, 255), "true"},
        {AddNode_Bool(doc, "g", root, 0), "false"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.node, nullptr);
        EXPECT_EQ(std::string(c.node->value(), c.node->value_size()), c.text);
    }
    // A null parent adds nothing and gives null back. A builder can therefore go on after a failed
    // AddNode_First without checking each step; its further elements just do not appear.
    EXPECT_EQ(AddNode_U32(1, doc, nullptr, "x"), nullptr);
    EXPECT_EQ(AddNode_Int(1, doc, nullptr, "x"), nullptr);
    EXPECT_EQ(AddNode_Bool(doc, "x", nullptr, 1), nullptr);
    EXPECT_EQ(AddNode_Text("t", doc, nullptr, "x"), nullptr);
    EXPECT_EQ(AddNode_CData("t", doc, nullptr, "x"), nullptr);
    EXPECT_EQ(AddAttr_Text(doc, nullptr, "x", "v"), nullptr);
    EXPECT_EQ(AddAttr_Int(doc, nullptr, "x", 1), nullptr);
}

// Record texts go out up to their NUL and never beyond their field.
TEST(CgiXmlWriters, FieldTextStopsAtTheFieldEnd) {
    // The two fields lie next to each other as in a record. One ends early at a zero, the other
    // has no zero at all, so its width is the only thing that ends it.
    struct {
        char a[5];
        char b[4];
    } rec;
    // The bytes after the zero stand for remains of an older, longer text. They must not go out.
    std::memcpy(rec.a, "ab\0cd", 5);
    std::memcpy(rec.b, "wxyz", 4);  // fills the field: no NUL
    EXPECT_EQ(FieldText(rec.a), "ab");
    EXPECT_EQ(FieldText(rec.b), "wxyz");
    // A limit given by the caller cuts the text before the field ends.
    EXPECT_EQ(FieldText(rec.b, 2), "wx");

    XmlDocument doc;
    XmlNode* root = AddNode_Text("", doc, &doc, "r");
    // The text is passed on with its length, so the writers need no terminating zero. Both the
    // plain and the CDATA form must come out with exactly four characters.
    AddNode_Text(FieldText(rec.b), doc, root, "b");
    AddNode_CData(FieldText(rec.b), doc, root, "c");
    std::string out;
    PrintXml(out, doc);
    // Children are indented by one tab, the CDATA section stays on the line of its element, and an
    // empty line follows the root.
    EXPECT_EQ(out, "<r>\n\t<b>wxyz</b>\n\t<c><![CDATA[wxyz]]></c>\n</r>\n\n");
    EXPECT_TRUE(testsupport::XmlWellFormed(out));
}

}  // namespace
