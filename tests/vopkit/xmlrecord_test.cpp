// The reader of record tables: its rules (bounded texts, clamped counts, attributes by position,
// untouched fields when elements are missing) and the fields that go one way.
#include "core/xmlrecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/cgixml_groups.h"

namespace cgixml {
namespace {

// Fields that go one way: the port mapping's state is read but never sent, the OSD item's
// dynindex is sent but never read, the linkage's PTZ link under otherlinkmode is only read.
TEST(XmlRecordReader, OneWayFields) {
    std::string reply =
        "<list><portmap><state>active</state></portmap><osd><dynindex>3</dynindex></osd>"
        "<area><otherlinkmode><a1list size=\"0\"/><ptz><enable>true</enable>"
        "<preset>9</preset></ptz></otherlinkmode></area></list>";
    XmlDocument doc;
    ASSERT_TRUE(ParseXml(doc, reply.data()));
    const XmlNode* list = FindChild(&doc, "list");

    TUpnpPortMap portMap{};
    ReadFields(FindChild(list, "portmap"), kPortMapRecord, &portMap);
    EXPECT_STREQ(portMap.state, "active");
    TOsdItem osd{};
    ReadFields(FindChild(list, "osd"), kOsdRecord, &osd);
    EXPECT_EQ(+osd.dynindex, 0);
    TPersonAreaItem area{};
    ReadFields(FindChild(list, "area"), kPersonAreaRecord, &area);
    EXPECT_EQ(+area.linkMode.otherPtz, 1);
    EXPECT_EQ(+area.linkMode.otherPreset, 9);
}

// A record with one field of each kind, as a reply would fill it.
#pragma pack(push, 1)
struct TProbe {
    char type[6];
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    int32_t i32;
    uint8_t flag;
    char text[8];
    char wide[100];
    char cdata[8];
    uint32_t ip;
    uint32_t count;
    TEventPoint points[3];
};
#pragma pack(pop)

constexpr XmlField kProbeFields[] = {
    Text("type", XML_AT(TProbe, type)).Attr(),
    U8("u8", XML_AT(TProbe, u8)),
    U16("u16", XML_AT(TProbe, u16)),
    U32("u32", XML_AT(TProbe, u32)),
    I32("i32", XML_AT(TProbe, i32)),
    Bool("flag", XML_AT(TProbe, flag)),
    Text("text ", XML_AT(TProbe, text)),
    Text("wide", XML_AT(TProbe, wide)),
    CData("cdata", XML_AT(TProbe, cdata)),
    Ipv4("ip", XML_AT(TProbe, ip)),
    List("pointlist", XML_AT(TProbe, points), kPointRecord, offsetof(TProbe, count)),
};
constexpr XmlRecord kProbeRecord{"probe", false, sizeof(TProbe), kProbeFields};
static_assert(XmlRecordFits(kProbeRecord));

// Reads the reply text into a record whose every byte was 0x5A. (Packed fields are compared
// through a unary plus: a copy, not a reference into the packed record.)
TProbe Read(std::string reply) {
    TProbe probe;
    std::memset(&probe, 0x5A, sizeof probe);
    XmlDocument doc;
    EXPECT_TRUE(ParseXml(doc, reply.data())) << reply;
    ReadFields(FindChild(&doc, "probe"), kProbeRecord, &probe);
    return probe;
}

constexpr uint32_t kUntouched32 = 0x5A5A5A5Au;

TEST(XmlRecordReader, MissingElementsEmptyTextsZeroU8AndLeaveTheRest) {
    const TProbe p = Read("<probe/>");
    EXPECT_STREQ(p.type, "");
    EXPECT_STREQ(p.text, "");
    EXPECT_STREQ(p.cdata, "");
    EXPECT_EQ(+p.u8, 0);
    EXPECT_EQ(+p.u16, 0x5A5A);
    EXPECT_EQ(+p.u32, kUntouched32);
    EXPECT_EQ(+p.flag, 0x5A);
    EXPECT_EQ(+p.ip, kUntouched32);
    EXPECT_EQ(+p.count, kUntouched32);
    EXPECT_EQ(+p.points[0].x, kUntouched32);
}

TEST(XmlRecordReader, TextsAreBoundedAndNumbersConverted) {
    const std::string longText(80, 'w');
    const TProbe p = Read(
        "<probe kind=\"abcdefghij\"><u8>300</u8><u16>70000</u16><u32> -1x</u32>"
        "<i32>-5</i32><flag>TRUE</flag><text>0123456789</text><wide>" +
        longText +
        "</wide><cdata><![CDATA[a]]]]><![CDATA[>b]]></cdata>"
        "<ip>192.168.1.20</ip></probe>");
    EXPECT_STREQ(p.type, "abcde");  // the first attribute, whatever its name
    EXPECT_EQ(+p.u8, 44);
    EXPECT_EQ(+p.u16, 70000 & 0xFFFF);
    EXPECT_EQ(+p.u32, 0xFFFFFFFFu);
    EXPECT_EQ(+p.i32, -5);
    EXPECT_EQ(+p.flag, 1);
    EXPECT_STREQ(p.text, "0123456");  // found under "text " and cut to the field
    EXPECT_EQ(std::string(p.wide), longText.substr(0, kStrLimit));
    EXPECT_STREQ(p.cdata, "a]]>b");
    EXPECT_EQ(+p.ip, 0xC0A80114u);
}

TEST(XmlRecordReader, FalseTextsAndBrokenAddresses) {
    const struct {
        const char* flag;
        const char* ip;
        uint8_t flagValue;
        uint32_t ipValue;
    } cases[] = {
        {"1", "1.2.3", 0, 0},
        {"yes", "256.1.1.1", 0, 0},
        {"True", "", 1, 0},
        {"true ", "0.0.0.1", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        const TProbe p =
            Read(std::string("<probe><flag>") + c.flag + "</flag><ip>" + c.ip + "</ip></probe>");
        EXPECT_EQ(+p.flag, c.flagValue);
        EXPECT_EQ(+p.ip, c.ipValue);
    }
}

// The count is the list's first attribute, stored within the array's three entries; items are
// read in document order until that many are read or none is left.
TEST(XmlRecordReader, ListCountsAreClampedAndItemsStopAtTheCountOrTheLastItem) {
    const struct {
        const char* attributes;
        int points;      // point elements in the reply
        uint32_t count;  // stored count
        int filled;      // entries read
    } cases[] = {
        {" size=\"2\"", 2, 2, 2}, {" size=\"9\"", 4, 3, 3},           {" size=\"1\"", 3, 1, 1},
        {" size=\"3\"", 1, 3, 1}, {" num=\"2\" size=\"1\"", 3, 2, 2}, {"", 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        std::string reply = std::string("<probe><pointlist") + c.attributes + ">";
        for (int i = 0; i < c.points; ++i) {
            reply += "<other/><point><x>" + std::to_string(i + 1) + "</x><y>7</y></point>";
        }
        const TProbe p = Read(reply + "</pointlist></probe>");
        EXPECT_EQ(+p.count, c.count);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(+p.points[i].x, i < c.filled ? static_cast<uint32_t>(i + 1) : kUntouched32)
                << i;
        }
    }
}

}  // namespace
}  // namespace cgixml
