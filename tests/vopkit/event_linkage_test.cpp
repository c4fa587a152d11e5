// The linkage block of the event records in each variant, the selection lists of the list
// events, the media-mode flag, the capability values held in attributes, the threshold gate and
// the capability text: the XML they write and what they read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cgixml.h"
#include "core/xmlrecord.h"
#include "requests/events/event_captext.h"
#include "requests/events/event_linkage.h"
#include "xml_print.h"
#include "xml_wellformed.h"

namespace events {
namespace {

using namespace cgixml;
using testsupport::Doc;
using testsupport::PrintWith;

// Clears the object by its bytes, arrays and padding included, so it suits only plain records
// without constructors or virtual functions. Tests lean on the zeros: a field that no reply
// element filled compares equal to 0.
template <typename T>
T Zeroed() {
    T item;
    std::memset(&item, 0, sizeof item);
    return item;
}

// Parses a reply text and fills a zeroed record from its root element with the table.
template <typename T>
T ReadFrom(const std::string& text, const XmlRecord& record) {
    // The parser gets a private char buffer with its own terminating zero. It is declared before
    // the document, so it is destroyed after it and outlasts the reading below.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    XmlDocument doc;
    // An ASSERT would not compile here, because it returns without a value. A failed parse is
    // therefore recorded with the text and the function goes on.
    EXPECT_TRUE(ParseXml(doc, buf.data())) << text;
    T out = Zeroed<T>();
    // The table is applied to the root element itself, so its names are looked up among the root's
    // children. The root's own name plays no part, which lets tests use info, area, line or cap
    // alike.
    ReadFields(doc.first_node(), record, &out);
    return out;
}

// The flags mix 0 and 1 so that both words appear in the output. otherPtz and otherPreset are set
// although the expected texts hold neither: the variants read them at most, and never write them.
TLinkModeInfo FullLink() {
    auto l = Zeroed<TLinkModeInfo>();
    l.uploadcenter = 1;
    l.showosd = 0;
    l.audioout = 1;
    l.rec = 0;
    l.snap = 1;
    l.smtp = 1;
    l.ptzEnable = 1;
    l.ptzPreset = 7;
    l.a1[0] = {1, 3};
    // 65535 is the largest 16-bit index and must print as a positive number.
    l.a1[1] = {0, 65535};
    l.a1[2] = {1, 9};  // beyond a1Count: never sent
    l.a1Count = 2;
    l.otherPtz = 1;
    l.otherPreset = 9;
    return l;
}

// The otherlinkmode every variant writes for FullLink.
const std::string kOther = R"(  <otherlinkmode>
    <a1list size="2">
      <a1>
        <enable>true</enable>
        <index>3</index>
      </a1>
      <a1>
        <enable>false</enable>
        <index>65535</index>
      </a1>
    </a1list>
  </otherlinkmode>
</list>
)";

// linkmodes holds the expected text from the list start tag to the end of the linkmodes block. The
// common tail in kOther completes it, so neither part is a whole document alone.
struct WriteCase {
    const char* name;
    const XmlRecord& record;
    std::string linkmodes;
};

TEST(EventLinkage, EachVariantWritesItsFlagsInItsOrder) {
    // Shared and motion put showosd second, while the other three write it after snap. Only shared
    // and exception send smtp, and only alarm input sends the ptz pair. The order is part of the
    // expected text, so reordering a table breaks its case.
    const WriteCase cases[] = {
        {"shared", kLinkShared, R"(<list>
  <linkmodes>
    <uploadcenter>true</uploadcenter>
    <showosd>false</showosd>
    <audioout>true</audioout>
    <rec>false</rec>
    <snap>true</snap>
    <smtp>true</smtp>
  </linkmodes>
)"},
        {"motion", kLinkMotion, R"(<list>
  <linkmodes>
    <uploadcenter>true</uploadcenter>
    <showosd>false</showosd>
    <audioout>true</audioout>
    <rec>false</rec>
    <snap>true</snap>
  </linkmodes>
)"},
        {"shield", kLinkShield, R"(<list>
  <linkmodes>
    <uploadcenter>true</uploadcenter>
    <audioout>true</audioout>
    <snap>true</snap>
    <showosd>false</showosd>
    <rec>false</rec>
  </linkmodes>
)"},
        {"alarm input", kLinkAlarmIn, R"(<list>
  <linkmodes>
    <uploadcenter>true</uploadcenter>
    <audioout>true</audioout>
    <snap>true</snap>
    <showosd>false</showosd>
    <rec>false</rec>
    <ptz>
      <enable>true</enable>
      <preset>7</preset>
    </ptz>
  </linkmodes>
)"},
        {"exception", kLinkExcept, R"(<list>
  <linkmodes>
    <uploadcenter>true</uploadcenter>
    <audioout>true</audioout>
    <snap>true</snap>
    <showosd>false</showosd>
    <rec>false</rec>
    <smtp>true</smtp>
  </linkmodes>
)"},
    };
    // One record serves all five cases, so differences in the output can come from the tables
    // alone.
    const TLinkModeInfo link = FullLink();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printed =
            PrintWith([&](XmlDocument& d, XmlNode* p) { WriteRecord(d, p, c.record, &link); });
        EXPECT_EQ(printed, Doc((c.linkmodes + kOther).c_str()));
        EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;
        EXPECT_TRUE(CountsFit(c.record, &link));
        // A copy is changed so that the record stays valid for the next case. The block has room
        // for five a1 items: a count of 2 fits and 6 must be refused.
        TLinkModeInfo tooMany = link;
        tooMany.a1Count = 6;
        EXPECT_FALSE(CountsFit(c.record, &tooMany));
    }
}

// A reply holding every link element; otherlinkmode's PTZ part differs per case.
std::string LinkReply(const std::string& otherPtz) {
    // The values probe the conversions. TRUE counts as on and yes as off, preset 260 does not fit
    // a byte, and index 70000 does not fit 16 bits. The list announces 3 items but holds 2.
    return "<info><linkmodes><uploadcenter>true</uploadcenter><showosd>TRUE</showosd>"
           "<audioout>false</audioout><rec>true</rec><snap>yes</snap><smtp>true</smtp>"
           "<ptz><enable>true</enable><preset>260</preset></ptz></linkmodes>"
           "<otherlinkmode><a1list size=\"3\" max=\"5\">"
           "<a1><enable>true</enable><index>70000</index></a1>"
           "<a1><enable>false</enable><index>4</index></a1></a1list>" +
           otherPtz + "</otherlinkmode></info>";
}

// The last five members are the expected values, and a 0 there mostly means that the variant's
// table does not read the element although the reply holds it.
struct ReadCase {
    const char* name;
    const XmlRecord& record;
    std::string otherPtz;
    uint8_t smtp, ptzEnable, ptzPreset, otherPtzFlag, otherPreset;
};

TEST(EventLinkage, EachVariantReadsItsPtzLinkAndTheA1List) {
    const std::string nested = "<ptz><enable>true</enable><preset>9</preset></ptz>";
    // Motion takes the other PTZ flag from the text of ptz itself and the preset from a sibling,
    // where shared expects both nested. Shield reads smtp and ptz although it never writes them.
    // 260 & 0xFF is 260 - 256 = 4.
    const ReadCase cases[] = {
        {"shared", kLinkShared, nested, 1, 0, 0, 1, 9},
        {"motion", kLinkMotion, "<ptz>TRUE</ptz><preset>11</preset>", 0, 0, 0, 1, 11},
        {"shield", kLinkShield, nested, 1, 1, 260 & 0xFF, 0, 0},
        {"alarm input", kLinkAlarmIn, nested, 1, 1, 260 & 0xFF, 0, 0},
        {"exception", kLinkExcept, nested, 1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto l = ReadFrom<TLinkModeInfo>(LinkReply(c.otherPtz), c.record);
        EXPECT_EQ(l.uploadcenter, 1);
        EXPECT_EQ(l.showosd, 1);
        EXPECT_EQ(l.audioout, 0);
        EXPECT_EQ(l.rec, 1);
        EXPECT_EQ(l.snap, 0);
        EXPECT_EQ(l.smtp, c.smtp);
        EXPECT_EQ(l.ptzEnable, c.ptzEnable);
        EXPECT_EQ(l.ptzPreset, c.ptzPreset);
        EXPECT_EQ(l.otherPtz, c.otherPtzFlag);
        EXPECT_EQ(l.otherPreset, c.otherPreset);
        // The device's count stays while reading stops at the last a1 present.
        EXPECT_EQ(+l.a1Count, 3u);
        // 70000 - 65536 = 4464 is what remains in the 16-bit index.
        EXPECT_EQ(l.a1[0].enable, 1);
        EXPECT_EQ(+l.a1[0].index, 70000 & 0xFFFF);
        EXPECT_EQ(l.a1[1].enable, 0);
        EXPECT_EQ(+l.a1[1].index, 4);
        // The third item was announced but absent, so its slot keeps the zeros from before the
        // read. Code that walks a1Count items meets such empty entries.
        EXPECT_EQ(l.a1[2].enable, 0);
        EXPECT_EQ(+l.a1[2].index, 0);
    }
}

// Nine items are announced and seven present, which is more than the block holds either way. Five
// are kept and the stored count is lowered to 5, unlike a count of 3 with two items present, which
// stays.
TEST(EventLinkage, DeviceA1CountBeyondFiveIsKeptWithinTheBlock) {
    std::string reply = "<info><otherlinkmode><a1list size=\"9\">";
    for (int i = 1; i <= 7; ++i) {
        reply += "<a1><enable>true</enable><index>" + std::to_string(i) + "</index></a1>";
    }
    reply += "</a1list></otherlinkmode><after>1</after></info>";
    // The extra byte stands behind the link block and has its own element after the list, which
    // shows that reading goes on normally once the surplus items are skipped.
    struct TBlock {
        TLinkModeInfo link;
        uint8_t after;
    };
    // The table is static because the constexpr record below refers to it, and a constant
    // expression can only hold the address of an object with static storage.
    static constexpr XmlField kFields[] = {
        Group(nullptr, offsetof(TBlock, link), kLinkShared),
        U8("after", XML_AT(TBlock, after)),
    };
    static constexpr XmlRecord kBlock{nullptr, false, sizeof(TBlock), kFields};
    const auto b = ReadFrom<TBlock>(reply, kBlock);
    EXPECT_EQ(+b.link.a1Count, 5u);
    EXPECT_EQ(+b.link.a1[4].index, 5);
    EXPECT_EQ(b.link.otherPtz, 0);
    EXPECT_EQ(b.after, 1);
}

// A selection list of a1 items, small enough to show the list itself.
struct TChoice {
    // Counts from 1, so 3 means items[2]. For sending it must lie within 1 to 4.
    uint32_t select;
    TA1Item items[4];
};
// The offset of select ties the list to the number that picks the item to send and, when reading,
// receives the number of items taken.
constexpr XmlField kChoiceFields[] = {
    Selected("a1s", XML_AT(TChoice, items), kA1Record, offsetof(TChoice, select)),
};
// With no name of its own, the record puts its fields straight under the parent, which is why a1s
// follows list directly in the output.
constexpr XmlRecord kChoiceRecord{nullptr, false, sizeof(TChoice), kChoiceFields};
static_assert(XmlRecordFits(kChoiceRecord));

TEST(EventLists, SetSendsOnlyTheSelectedItemAfterMaxAndSelect) {
    // Select 3 picks items[2], which is {0, 3}: enable false and index 3. Each index equals the
    // item's position, so a wrong pick would show at once.
    TChoice c{3, {{1, 1}, {1, 2}, {0, 3}, {1, 4}}};
    const std::string printed =
        PrintWith([&](XmlDocument& d, XmlNode* p) { WriteRecord(d, p, kChoiceRecord, &c); });
    EXPECT_EQ(printed, Doc(R"(<list>
  <a1s max="4" select="3">
    <a1>
      <enable>false</enable>
      <index>3</index>
    </a1>
  </a1s>
</list>
)"));
    EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;
    // Both ends are tried from each side: 0 and 5 are refused, 1 and 4 accepted.
    for (const auto& [select, fits] : {std::pair{0u, false}, {1u, true}, {4u, true}, {5u, false}}) {
        c.select = select;
        EXPECT_EQ(CountsFit(kChoiceRecord, &c), fits) << select;
    }
}

TEST(EventLists, GetReadsAsManyItemsAsTheSecondAttributeSays) {
    const std::string four =
        "<a1><index>1</index></a1><a1><index>2</index></a1>"
        "<a1><index>3</index></a1><a1><index>4</index></a1>";
    // Select 2 fills items 1 and 2 and leaves the third at 0. Select 9 is lowered to the four
    // slots and stored as 4. With max alone there is no second attribute, so the number is 0 and
    // no item is read.
    const struct {
        const char* attrs;
        uint32_t select;
        uint16_t lastIndex;  // index of item 4
        uint16_t thirdIndex;
    } cases[] = {
        {R"(max="4" select="2")", 2, 0, 0},
        {R"(max="4" select="9")", 4, 4, 3},
        {R"(max="4")", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attrs);
        const auto got = ReadFrom<TChoice>(
            std::string("<info><a1s ") + c.attrs + ">" + four + "</a1s></info>", kChoiceRecord);
        EXPECT_EQ(+got.select, c.select);
        EXPECT_EQ(+got.items[0].index, c.select > 0 ? 1 : 0);
        EXPECT_EQ(+got.items[2].index, c.thirdIndex);
        EXPECT_EQ(+got.items[3].index, c.lastIndex);
    }
}

// The counts inside the selected item are checked; those of items not sent are not.
TEST(EventLists, CountsInsideTheSelectedItemMustFit) {
    struct TPersons {
        uint32_t select;
        TPersonAreaItem areas[4];
    };
    static constexpr XmlField kFields[] = {
        Selected("areas", XML_AT(TPersons, areas), kPersonAreaItem, offsetof(TPersons, select)),
    };
    static constexpr XmlRecord kPersons{nullptr, false, sizeof(TPersons), kFields};
    static_assert(XmlRecordFits(kPersons));
    auto r = Zeroed<TPersons>();
    // Selects areas[1], the only element whose inner counts matter from here on.
    r.select = 2;
    EXPECT_TRUE(CountsFit(kPersons, &r));
    // Both counts are one above their limits, six points and five a1 items, yet the check passes
    // because areas[0] is not the selected one.
    r.areas[0].pointCount = 7;
    r.areas[0].linkMode.a1Count = 6;
    EXPECT_TRUE(CountsFit(kPersons, &r));
    r.areas[1].pointCount = 6;
    EXPECT_TRUE(CountsFit(kPersons, &r));
    r.areas[1].pointCount = 7;
    EXPECT_FALSE(CountsFit(kPersons, &r));
    // Back to the accepted 6, so that the next refusal can only come from the a1 count nested in
    // the link block.
    r.areas[1].pointCount = 6;
    r.areas[1].linkMode.a1Count = 6;
    EXPECT_FALSE(CountsFit(kPersons, &r));
}

TEST(EventItems, MediaModeFlagIsOffOnlyForAnExactFalse) {
    // The flag comes from the second attribute by position. With on as the only attribute, even
    // false leaves the flag at 1, as does FALSE in capitals. Without the element nothing is
    // written and the zero stays.
    const struct {
        const char* element;
        uint8_t on;
    } cases[] = {
        {R"(<mediamode cap="1" on="false">off</mediamode>)", 0},
        {R"(<mediamode cap="1" on="FALSE">off</mediamode>)", 1},
        {R"(<mediamode cap="1" on="true">off</mediamode>)", 1},
        {R"(<mediamode on="false">off</mediamode>)", 1},
        {R"(<mediamode>off</mediamode>)", 1},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // The index behind the element shows that the fields after the flag are still read in each
        // case.
        const std::string body = std::string("<area>") + c.element + "<index>3</index></area>";
        const auto area = ReadFrom<TDetectAreaItem>(body, kDetectAreaItem);
        EXPECT_EQ(area.mediamodeOn, c.on);
        EXPECT_EQ(+area.index, 3);
        EXPECT_STREQ(area.mediamode, c.element[0] != '\0' ? "off" : "");
        const auto line =
            ReadFrom<TWarningLineItem>(std::string("<line>") + c.element + "</line>", kLineItem);
        EXPECT_EQ(line.mediamodeOn, c.on);
    }
}

TEST(EventItems, OverlongTextsAndPointCountsStayWithinTheItem) {
    // Eight letters go into a text that keeps four and a terminating zero. The list announces 40
    // points and holds nine, of which six are kept. The x values count from 1, so points[5].x is
    // 6.
    std::string body = "<area><mediamode>abcdefgh</mediamode><pointlist size=\"40\">";
    for (int i = 0; i < 9; ++i) {
        body += "<point><x>" + std::to_string(i + 1) + "</x><y>2</y></point>";
    }
    body += "</pointlist><index>1</index></area>";
    // The guard bytes start at zero and no table entry names them, so a nonzero value would mean
    // that a write ran past the area.
    struct TGuarded {
        TDetectAreaItem area;
        uint8_t guard[8];
    };
    static constexpr XmlField kFields[] = {
        Group("area", offsetof(TGuarded, area), kDetectAreaItem)};
    static constexpr XmlRecord kGuarded{nullptr, false, sizeof(TGuarded), kFields};
    const auto g = ReadFrom<TGuarded>("<list>" + body + "</list>", kGuarded);
    EXPECT_STREQ(g.area.mediamode, "abcd");
    EXPECT_EQ(+g.area.pointCount, 6u);
    EXPECT_EQ(+g.area.points[5].x, 6u);
    for (uint8_t b : g.guard) {
        EXPECT_EQ(b, 0);
    }
}

struct TCaps {
    uint32_t a1;
    uint32_t a2;
    uint32_t a3;
};

TEST(EventCapabilities, AttributesAreTakenByPosition) {
    // kCapAttrs takes the record size and then the offsets for the first, second and third
    // attribute. kNoAttr skips a position, so late puts b into a2 and drops both a and c.
    // Attribute names are ignored: z="5" lands in a1.
    static constexpr XmlField kFields[] = {
        Group(
            "all", 0,
            kCapAttrs<sizeof(TCaps), offsetof(TCaps, a1), offsetof(TCaps, a2), offsetof(TCaps, a3)>)
            .ReadOnly(),
        Group("late", 0, kCapAttrs<sizeof(TCaps), kNoAttr, offsetof(TCaps, a2)>).ReadOnly(),
    };
    static constexpr XmlRecord kRecord{nullptr, false, sizeof(TCaps), kFields};
    static_assert(XmlRecordFits(kRecord));
    const struct {
        const char* reply;
        TCaps expected;
    } cases[] = {
        {R"(<cap><all max="100" min="1" step="7"/></cap>)", {100, 1, 7}},
        {R"(<cap><all z="5"/></cap>)", {5, 0, 0}},
        {R"(<cap><late a="8" b="9" c="10"/></cap>)", {0, 9, 0}},
        {R"(<cap/>)", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto got = ReadFrom<TCaps>(c.reply, kRecord);
        EXPECT_EQ(got.a1, c.expected.a1);
        EXPECT_EQ(got.a2, c.expected.a2);
        EXPECT_EQ(got.a3, c.expected.a3);
    }
    // Nothing of it is ever sent.
    const TCaps caps{1, 2, 3};
    EXPECT_EQ(PrintWith([&](XmlDocument& d, XmlNode* p) { WriteRecord(d, p, kRecord, &caps); }),
              "<list/>\n\n");
}

TEST(EventCapabilities, ThresholdsAreKeptOnlyWhenBothCapabilitiesAreSet) {
    // A zero in either capability clears the thresholds of both items. Their different values, 5
    // and 6, show that each item keeps its own when the gate is open.
    for (const auto& [cap1, cap2, kept] :
         {std::tuple{1u, 2u, true}, {0u, 2u, false}, {1u, 0u, false}}) {
        TThingsAreaItem items[2];
        std::memset(items, 0, sizeof items);
        items[0].threshold = 5;
        items[1].threshold = 6;
        GateThresholds(items, 2, cap1, cap2);
        EXPECT_EQ(+items[0].threshold, kept ? 5u : 0u);
        EXPECT_EQ(+items[1].threshold, kept ? 6u : 0u);
    }
}

TEST(EventCapabilities, TextJoinsTheStartTagsOfThePresentElements) {
    // Long enough to push the start tag past kCapPieceMax. The expected text is then cut in the
    // middle of the value, without the closing quote or bracket.
    const std::string longValue(600, 'v');
    const struct {
        const char* name;
        std::string reply;
        std::string text;
    } cases[] = {
        {"all present",
         R"(<detectinfo><alllevel min="1" max="100">5</alllevel><areas size="2" max="4"/>)"
         R"(<otherlinkmode><a1list size="1"/></otherlinkmode></detectinfo>)",
         R"(<alllevel min="1" max="100" ><areas size="2" max="4" ><a1list size="1" >)"},
        {"areas missing",
         R"(<detectinfo><alllevel>5</alllevel><otherlinkmode><a1list/></otherlinkmode>)"
         R"(</detectinfo>)",
         "<alllevel ><a1list >"},
        {"a1list outside otherlinkmode", R"(<detectinfo><a1list size="1"/></detectinfo>)", ""},
        {"no feature element", "<other/>", ""},
        {"long attribute", R"(<detectinfo><areas v=")" + longValue + R"("/></detectinfo>)",
         (R"(<areas v=")" + longValue).substr(0, kCapPieceMax)},
    };
    // A null parent looks for the element directly under the feature element. The a1list entry
    // needs otherlinkmode around it, so a bare a1list adds nothing. The texts are joined in the
    // order of this table.
    const TCapElement elements[] = {
        {nullptr, "alllevel"}, {nullptr, "areas"}, {"otherlinkmode", "a1list"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buf(c.reply.begin(), c.reply.end());
        buf.push_back('\0');
        XmlDocument doc;
        ASSERT_TRUE(ParseXml(doc, buf.data()));
        // The buffer is sized for the three elements above and filled with x, so the terminating
        // zero must come from the call, also when the text is empty.
        std::vector<char> text(CapTextRoom(3), 'x');
        // Starts at -1 so that a length of 0 for an empty text is seen to be written. The length
        // leaves out the terminating zero.
        int length = -1;
        CapabilityText(FindChild(&doc, "detectinfo"), elements, text.data(), &length);
        EXPECT_EQ(std::string(text.data()), c.text);
        EXPECT_EQ(length, static_cast<int>(c.text.size()));
    }
}

}  // namespace
}  // namespace events
