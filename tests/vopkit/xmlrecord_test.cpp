// Records as tables: every group read back from what it wrote, and the reader's rules (bounded
// texts, clamped counts, attributes by position, untouched fields when elements are missing).
#include "core/xmlrecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cgixml_groups.h"
#include "core/xmlprinter.h"

namespace cgixml {
namespace {

template <typename T>
std::vector<unsigned char> BytesOf(const T& item) {
    std::vector<unsigned char> bytes(sizeof item);
    std::memcpy(bytes.data(), &item, sizeof item);
    return bytes;
}

template <size_t N>
void Put(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// Writes the item under a "list" element, prints and parses the document, and reads the record
// back into a zeroed item of the same size.
std::vector<unsigned char> RoundTrip(const XmlRecord& record,
                                     const std::vector<unsigned char>& item, const char* index) {
    XmlDocument out;
    XmlNode* list = out.allocate_node(rapidxml::node_element, "list");
    out.append_node(list);
    EXPECT_NE(WriteRecord(out, list, record, item.data(), index), nullptr);
    std::string text;
    PrintXml(text, out);

    XmlDocument in;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    EXPECT_TRUE(ParseXml(in, buffer.data())) << text;
    const XmlNode* parsed = FindChild(&in, "list");
    const XmlNode* element = record.element != nullptr ? FindChild(parsed, record.element) : parsed;
    EXPECT_NE(element, nullptr) << text;
    std::vector<unsigned char> back(item.size(), 0);
    ReadFields(element, record, back.data());
    return back;
}

TLinkModeInfo Linkage() {
    TLinkModeInfo link{};
    link.uploadcenter = 1;
    link.rec = 1;
    link.smtp = 1;
    link.a1[0] = {1, 7};
    link.a1[1] = {0, 65535};
    link.a1Count = 2;
    return link;
}

struct RoundTripCase {
    const char* name;
    const XmlRecord* record;
    std::vector<unsigned char> item;  // only fields the table both writes and reads are set
    const char* index;
};

std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    {
        TTimeSlot slot{};
        Put(slot.starttime, "08:00:00");
        Put(slot.endtime, "18:30:00");
        slot.enable = 1;
        cases.push_back({"Weekday", &kWeekdayRecord, BytesOf(slot), "3"});
    }
    {
        TUpnpPortMap item{};
        item.enabled = 1;
        Put(item.protocolname, "a<b&c>");
        Put(item.mode, "auto");
        item.port = 65535;
        item.ip = 0xC0A80114u;
        cases.push_back({"PortMap", &kPortMapRecord, BytesOf(item), ""});
    }
    {
        TGB28181EncChn item{};
        item.index = 4000000000u;
        item.streamtype = 2;
        Put(item.id, "34020000001320000001");
        Put(item.name, "Gate");
        cases.push_back({"EncChn", &kEncChnRecord, BytesOf(item), ""});
    }
    {
        TGB28181AlarmChn item{};
        item.index = 3;
        Put(item.id, "34020000001340000001");
        Put(item.name, "Door");
        cases.push_back({"AlarmChn", &kAlarmChnRecord, BytesOf(item), ""});
    }
    {
        TDiskInfo item{};
        item.sn = 2;
        item.diskcapacity = 3815447;
        item.risidual = 1024;
        Put(item.state, "ok");
        Put(item.type, "sata");
        Put(item.attribute, "readwrite");
        cases.push_back({"Disk", &kDiskRecord, BytesOf(item), ""});
    }
    {
        const TDetectArea area = {{1, 2, 3, 4}, {5, 6, 7, 8}};
        cases.push_back({"FourPoints", &kFourPointsRecord, BytesOf(area), ""});
    }
    {
        TWarningLineItem item{};
        item.index = 1;
        item.level = 50;
        item.ratio = 3;
        item.point1X = 10;
        item.point1Y = 20;
        item.point2X = 30;
        item.point2Y = 40;
        Put(item.direction, "left");
        Put(item.mediamode, "on");
        item.pt1X = 1;
        item.pt1Y = 2;
        item.pt2X = 3;
        item.pt2Y = 4;
        item.ptaX = 5;
        item.ptaY = 6;
        item.ptbX = 7;
        item.ptbY = 8;
        item.linkMode = Linkage();
        cases.push_back({"WarningLine", &kWarningLineRecord, BytesOf(item), ""});
    }
    {
        TDetectAreaItem item{};
        item.index = 2;
        item.level = 60;
        item.ratio = 4;
        item.threshold = 5;
        item.point1X = 11;
        item.point2Y = 14;
        Put(item.mediamode, "off");
        item.pointCount = 2;
        item.points[0] = {100, 110};
        item.points[1] = {200, 210};
        item.linkMode = Linkage();
        cases.push_back({"DetectArea", &kDetectAreaRecord, BytesOf(item), ""});
    }
    {
        TThingsAreaItem item{};
        item.index = 4;
        item.level = 1;
        item.ratio = 2;
        item.threshold = 7;
        item.pointCount = 6;
        for (uint32_t i = 0; i < 6; ++i) {
            item.points[i] = {i, 10 + i};
        }
        item.linkMode = Linkage();
        cases.push_back({"ThingsArea", &kThingsAreaRecord, BytesOf(item), ""});
    }
    {
        TPersonAreaItem item{};
        item.index = 3;
        item.ratio = 9;
        item.pointCount = 1;
        item.points[0] = {4, 5};
        item.linkMode = Linkage();
        item.linkMode.a1Count = 5;
        cases.push_back({"PersonArea", &kPersonAreaRecord, BytesOf(item), ""});
    }
    {
        TEventTimeInfo item{};
        item.enable = 1;
        Put(item.starttime, "00:00:00");
        Put(item.endtime, "23:59:59");
        cases.push_back({"Time", &kTimeRecord, BytesOf(item), "1"});
    }
    {
        TPtzTimeTaskItem item{};
        item.enable = 1;
        Put(item.starttime, "08:00:00");
        Put(item.endtime, "09:00:00");
        Put(item.mode, "preset");
        item.preset = 300;
        cases.push_back({"TaskTime", &kTaskTimeRecord, BytesOf(item), "2"});
    }
    {
        TPtzCruisePoint item{};
        item.staytime = 15;
        cases.push_back({"Preset", &kPresetRecord, BytesOf(item), "4"});
    }
    {
        const int32_t chn = -5;
        cases.push_back({"ChnId", &kChnIdRecord, BytesOf(chn), ""});
    }
    {
        TOsdItem item{};
        Put(item.type, "time");
        item.visiable = 1;
        item.sn = 2;
        item.x = 10;
        item.y = 20;
        item.width = 300;
        item.height = 40;
        Put(item.context, "a]]>b & <c>");
        cases.push_back({"Osd", &kOsdRecord, BytesOf(item), ""});
    }
    return cases;
}

// A get followed by a set of the unchanged record sends what was read: every group reads back
// exactly what it wrote.
TEST(XmlRecord, EveryGroupReadsBackWhatItWrote) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoundTrip(*c.record, c.item, c.index), c.item);
    }
}

// Fields that only go one way: the port mapping's state is read but never sent, the OSD item's
// dynindex sent but never read, the linkage's PTZ link under otherlinkmode only read.
TEST(XmlRecord, OneWayFields) {
    TUpnpPortMap portMap{};
    Put(portMap.state, "active");
    const auto portMapBack = RoundTrip(kPortMapRecord, BytesOf(portMap), "");
    EXPECT_EQ(portMapBack[offsetof(TUpnpPortMap, state)], 0);

    TOsdItem osd{};
    osd.dynindex = 3;
    const auto osdBack = RoundTrip(kOsdRecord, BytesOf(osd), "");
    EXPECT_EQ(osdBack[offsetof(TOsdItem, dynindex)], 0);

    std::string reply =
        "<area><otherlinkmode><a1list size=\"0\"/><ptz><enable>true</enable>"
        "<preset>9</preset></ptz></otherlinkmode></area>";
    XmlDocument doc;
    ASSERT_TRUE(ParseXml(doc, reply.data()));
    TPersonAreaItem item{};
    ReadFields(FindChild(&doc, "area"), kPersonAreaRecord, &item);
    EXPECT_EQ(+item.linkMode.otherPtz, 1);
    EXPECT_EQ(+item.linkMode.otherPreset, 9);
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
