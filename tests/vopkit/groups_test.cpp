// The shared request element groups: the exact printed bytes of each group under a parent
// element, and every printed document well-formed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/cgixml_groups.h"
#include "core/xmlrecord.h"
#include "core/xmlprinter.h"
#include "xml_print.h"
#include "xml_wellformed.h"

namespace cgixml {
namespace {

using testsupport::Doc;
using testsupport::PrintWith;

// Gives a record whose bytes are all zero, so a field that a builder below leaves unset reads as 0
// or as an empty text. T must be trivially copyable, because memset writes straight over the
// object.
template <typename T>
T Zeroed() {
    T item;
    std::memset(&item, 0, sizeof item);
    return item;
}

// Copies a text into a fixed field; `n` may be the full width, leaving no NUL.
void Put(char* field, const char* text, size_t n) {
    // Writes exactly n bytes and neither clears nor terminates the rest, so n must not exceed the
    // field, and the text must have at least n bytes. The callers pass the field's sizeof with a
    // literal of just that many characters, 17 for a state or a start time and 16 for a mode.
    std::memcpy(field, text, n);
}
// Copies a text into a fixed field, the rest of the field zeroed.
template <size_t N>
void Put(char (&field)[N], const char* text) {
    // The clearing is needed where the field already holds something: EventTime() fills its record
    // with 0x7F first, and without this its "00:00:00" would have no NUL after the eighth
    // character.
    std::memset(field, 0, N);
    // A text of N characters or more is cut to N and leaves no NUL; a shorter one ends at the
    // zeros written above.
    std::memcpy(field, text, std::min(std::strlen(text), N));
}

// One row of the table test. The write function appends its group to the node it is given, which
// is the list element of the expected text. That text is indented with two spaces a level for
// reading, and Doc() turns it into the printer's own form with tabs.
struct GroupCase {
    const char* name;
    std::function<void(XmlDocument&, XmlNode*)> write;
    const char* expected;
};

class GroupGolden : public ::testing::TestWithParam<GroupCase> {};

// The byte comparison pins the order of the children, the indentation and the escaping. The second
// check is independent of it: an expected text copied from malformed output would pass the first
// and still fail here.
TEST_P(GroupGolden, PrintsExactBytesAndWellFormed) {
    const std::string printed = PrintWith(GetParam().write);
    EXPECT_EQ(printed, Doc(GetParam().expected));
    EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;
}

// The enable byte is passed on raw instead of as a bool, so that a case can use a value such as 2,
// which must print as false.
TTimeSlot Slot(const char* start, const char* end, uint8_t enable) {
    auto slot = Zeroed<TTimeSlot>();
    Put(slot.starttime, start);
    Put(slot.endtime, end);
    slot.enable = enable;
    return slot;
}

TUpnpPortMap PortMap() {
    auto item = Zeroed<TUpnpPortMap>();
    item.enabled = 1;
    Put(item.protocolname, "HTTP");
    // The group does not send the state. It is filled so that the expected text, which has no such
    // line, would no longer match if the state were printed.
    Put(item.state, "active");
    Put(item.mode, "auto");
    item.port = 8080;
    // The address prints from the highest byte down: 0xC0, 0xA8, 0x01, 0x0A gives 192.168.1.10.
    item.ip = 0xC0A8010Au;
    return item;
}

// Builds the link settings shared by the event items. The a1 array is filled in full whatever the
// count, so the count alone decides how many entries print: 0 gives an empty list, 2 stops after
// the second entry, and 200 has to be held to the array's five. The ptz and other fields are set
// to non-zero values although none of the expected texts contains them.
TLinkModeInfo Linkage(uint32_t a1Count) {
    auto link = Zeroed<TLinkModeInfo>();
    link.uploadcenter = 1;
    link.showosd = 0;
    link.audioout = 0;
    link.rec = 1;
    link.snap = 1;
    link.smtp = 0;
    link.ptzEnable = 1;
    link.ptzPreset = 9;
    for (uint16_t i = 0; i < 5; ++i) {
        // Enable alternates from true at i = 0, and the index is one higher than the position, so
        // entry 1 is {false, 2}. An entry that was skipped, repeated or moved would change the
        // printed list.
        link.a1[i].enable = static_cast<uint8_t>(i % 2 == 0);
        link.a1[i].index = static_cast<uint16_t>(i + 1);
    }
    link.a1Count = a1Count;
    link.otherPtz = 1;
    link.otherPreset = 4;
    return link;
}

// The threshold is a parameter because the group leaves its line out when it is 0. The remaining
// values differ from one another where they could be confused, such as 11 to 14 for the two corner
// points.
TDetectAreaItem DetectArea(uint32_t threshold) {
    auto item = Zeroed<TDetectAreaItem>();
    item.index = 2;
    item.level = 60;
    item.ratio = 4;
    item.threshold = threshold;
    item.point1X = 11;
    item.point1Y = 12;
    item.point2X = 13;
    item.point2Y = 14;
    item.mediamodeOn = 1;
    // The printed text comes from this field and not from the flag above it: the flag is 1, yet
    // the expected line says off.
    Put(item.mediamode, "off");
    item.pointCount = 2;
    item.points[0] = {100, 110};
    item.points[1] = {200, 210};
    // A third point lies beyond the count of 2 and must not be printed.
    item.points[2] = {300, 310};
    item.linkMode = Linkage(0);
    return item;
}

// The three candidate values for the last child, 300, 4 and 3, all differ, so the printed number
// shows which field the mode selected.
TPtzTimeTaskItem TaskTime(const char* mode) {
    auto item = Zeroed<TPtzTimeTaskItem>();
    // Neither this 9 nor the index below reaches the output. The index attribute comes from the
    // argument of AddNode_TaskTime, which the tests set to 1 or 2 so that a mix-up shows.
    item.week = 9;
    item.index = 9;
    item.enable = 1;
    Put(item.starttime, "08:00:00");
    Put(item.endtime, "09:00:00");
    Put(item.mode, mode);
    item.preset = 300;
    item.pathcruise = 4;
    item.syncscan = 3;
    return item;
}

// Only the text varies between the callers, as it is what exercises the CDATA handling. The
// numbers are all different except where dynindex repeats the 1 of visiable, which prints as true
// and so cannot be mistaken for it.
TOsdItem Osd(const char* text) {
    auto item = Zeroed<TOsdItem>();
    Put(item.type, "time");
    item.visiable = 1;
    item.sn = 2;
    item.x = 10;
    item.y = 20;
    item.width = 300;
    item.height = 40;
    item.dynindex = 1;
    Put(item.context, text);
    return item;
}

TGB28181EncChn EncChn() {
    auto item = Zeroed<TGB28181EncChn>();
    item.index = 3;
    item.streamtype = 1;
    Put(item.id, "34020000001320000001");
    Put(item.name, "Gate");
    return item;
}

TGB28181AlarmChn AlarmChn() {
    auto item = Zeroed<TGB28181AlarmChn>();
    // Above 2147483647, the largest signed 32-bit value, so printing the index as signed would
    // give a negative number.
    item.index = 4000000000u;
    Put(item.id, "34020000001340000001");
    Put(item.name, "Door");
    return item;
}

// A state filling its 17 bytes.
TDiskInfo Disk() {
    auto item = Zeroed<TDiskInfo>();
    item.sn = 2;
    item.diskcapacity = 3815447;
    item.risidual = 1024;
    Put(item.state, "ABCDEFGHIJKLMNOPQ", sizeof item.state);
    Put(item.type, "sata");
    Put(item.attribute, "readwrite");
    return item;
}

TEventTimeInfo EventTime() {
    TEventTimeInfo item;
    std::memset(&item, 0x7F, sizeof item);  // fields the group does not send
    item.enable = 1;
    Put(item.starttime, "00:00:00");
    Put(item.endtime, "23:59:59");
    return item;
}

// Only staytime is sent from this record; the index attribute of the preset is an argument.
// Cruise, enable and name are filled to show that they stay out of the output.
TPtzCruisePoint CruisePoint() {
    auto item = Zeroed<TPtzCruisePoint>();
    item.cruise = 6;
    item.staytime = 15;
    item.enable = 1;
    Put(item.name, "not sent");
    return item;
}

// Each of the twelve coordinates has its own value, so two points or an x and a y that changed
// places would be seen in the printed text.
TWarningLineItem WarningLine() {
    auto item = Zeroed<TWarningLineItem>();
    item.index = 1;
    item.level = 50;
    item.ratio = 3;
    item.point1X = 10;
    item.point1Y = 20;
    item.point2X = 30;
    item.point2Y = 40;
    Put(item.direction, "left");
    item.mediamodeOn = 1;
    Put(item.mediamode, "on");
    item.pt1X = 1;
    item.pt1Y = 2;
    item.pt2X = 3;
    item.pt2Y = 4;
    item.ptaX = 5;
    item.ptaY = 6;
    item.ptbX = 7;
    item.ptbY = 8;
    item.linkMode = Linkage(2);
    return item;
}

TThingsAreaItem ThingsArea() {
    auto item = Zeroed<TThingsAreaItem>();
    item.index = 4;
    item.level = 1;
    item.ratio = 2;
    item.threshold = 7;
    item.point1X = 21;
    item.point1Y = 22;
    item.point2X = 23;
    item.point2Y = 24;
    item.pointCount = 1;
    item.points[0] = {5, 6};
    // Lies beyond the count of 1, so 7 and 8 must not appear.
    item.points[1] = {7, 8};
    item.linkMode = Linkage(1);
    // Smtp and showosd are switched on over the values of Linkage(), which gives this item a
    // different pattern of flags from the other areas and proves that each flag prints from its
    // own field.
    item.linkMode.smtp = 1;
    item.linkMode.showosd = 1;
    return item;
}

// Point and a1 counts above the item's arrays.
TPersonAreaItem PersonArea() {
    auto item = Zeroed<TPersonAreaItem>();
    item.index = 3;
    item.ratio = 9;
    // Claims nine points where the array has six. The loop below fills all six as {i, 10 + i}, so
    // the last one printed must be 5 and 15, and the size attribute must say 6.
    item.pointCount = 9;
    for (uint32_t i = 0; i < 6; ++i) {
        item.points[i] = {i, 10 + i};
    }
    // Far above the five a1 entries, so the printed list must stop at index 5 with a size of 5.
    item.linkMode = Linkage(200);
    item.linkMode.audioout = 1;
    item.linkMode.rec = 0;
    return item;
}

// The items are static: the document refers to their texts until it has been printed.
const GroupCase kSimpleGroups[] = {
    {"Weekday",
     [](XmlDocument& d, XmlNode* p) {
         static const TTimeSlot slot = Slot("08:00:00", "18:30:00", 1);
         AddNode_Weekday(d, p, "2", &slot);
     },
     R"(<list>
  <weekday index="2" enable="true">
    <starttime>08:00:00</starttime>
    <endtime>18:30:00</endtime>
  </weekday>
</list>
)"},
    // Only an enable byte of exactly 1 is "true"; a start time filling its field ends there.
    {"WeekdayNotOneAndFullField",
     [](XmlDocument& d, XmlNode* p) {
         static TTimeSlot slot = Slot("", "23:59:59", 2);
         Put(slot.starttime, "0123456789ABCDEFG", sizeof slot.starttime);
         AddNode_Weekday(d, p, "7", &slot);
     },
     R"(<list>
  <weekday index="7" enable="false">
    <starttime>0123456789ABCDEFG</starttime>
    <endtime>23:59:59</endtime>
  </weekday>
</list>
)"},
    {"PortMap",
     [](XmlDocument& d, XmlNode* p) {
         static const TUpnpPortMap item = PortMap();
         AddNode_PortMap(d, p, &item);
     },
     R"(<list>
  <portmap>
    <enabled>true</enabled>
    <protocolname>HTTP</protocolname>
    <mode>auto</mode>
    <ip>192.168.1.10</ip>
    <port>8080</port>
  </portmap>
</list>
)"},
    // Markup characters of a text are escaped; the widest address and port.
    {"PortMapEscapedAndLimits",
     [](XmlDocument& d, XmlNode* p) {
         // Not const, since the lambda changes the item after building it; static, so that it is
         // still there when the document is printed after the lambda has returned.
         static TUpnpPortMap item = PortMap();
         item.enabled = 0;
         Put(item.protocolname, "a<b&c>");
         // All four bytes are 255, and the address must not be taken for a negative number on its
         // way to text.
         item.ip = 0xFFFFFFFFu;
         item.port = 65535;
         AddNode_PortMap(d, p, &item);
     },
     R"(<list>
  <portmap>
    <enabled>false</enabled>
    <protocolname>a&lt;b&amp;c&gt;</protocolname>
    <mode>auto</mode>
    <ip>255.255.255.255</ip>
    <port>65535</port>
  </portmap>
</list>
)"},
    {"EncChn",
     [](XmlDocument& d, XmlNode* p) {
         static const TGB28181EncChn item = EncChn();
         AddNode_EncChn(d, p, &item);
     },
     R"(<list>
  <chn>
    <index>3</index>
    <id>34020000001320000001</id>
    <name>Gate</name>
    <streamtype>1</streamtype>
  </chn>
</list>
)"},
    {"AlarmChn",
     [](XmlDocument& d, XmlNode* p) {
         static const TGB28181AlarmChn item = AlarmChn();
         AddNode_AlarmChn(d, p, &item);
     },
     R"(<list>
  <chn>
    <index>4000000000</index>
    <id>34020000001340000001</id>
    <name>Door</name>
  </chn>
</list>
)"},
    // A state filling its 17 bytes stops there, before the type that follows it.
    {"Disk",
     [](XmlDocument& d, XmlNode* p) {
         static const TDiskInfo item = Disk();
         AddNode_Disk(d, p, &item);
     },
     R"(<list>
  <disk>
    <sn>2</sn>
    <diskcapacity>3815447</diskcapacity>
    <risidual>1024</risidual>
    <state>ABCDEFGHIJKLMNOPQ</state>
    <type>sata</type>
    <attribute>readwrite</attribute>
  </disk>
</list>
)"},
    {"AreaRectEmpty", [](XmlDocument& d, XmlNode* p) { AddNode_AreaRect(d, p); },
     R"(<list>
  <area size="4" type="rect"/>
</list>
)"},
    // All x values come first in the record, then all y values.
    {"AreaRectWithFourPoints",
     [](XmlDocument& d, XmlNode* p) {
         static const TDetectArea area = {{1, 2, 3, 4}, {5, 6, 7, 8}};
         // AddNode_AreaRect returns the new area element, which serves as the parent of the
         // points. Its size attribute is 4 from the start, with or without points, as the case
         // before this one shows.
         AddNode_FourPoints(d, AddNode_AreaRect(d, p), &area);
     },
     R"(<list>
  <area size="4" type="rect">
    <point>
      <x>1</x>
      <y>5</y>
    </point>
    <point>
      <x>2</x>
      <y>6</y>
    </point>
    <point>
      <x>3</x>
      <y>7</y>
    </point>
    <point>
      <x>4</x>
      <y>8</y>
    </point>
  </area>
</list>
)"},
    {"Point",
     [](XmlDocument& d, XmlNode* p) {
         // The largest 32-bit value has to print unsigned, and a zero coordinate still gets its
         // line, unlike a zero threshold in the area groups.
         static const TEventPoint point = {4294967295u, 0};
         AddNode_Point(d, p, &point);
     },
     R"(<list>
  <point>
    <x>4294967295</x>
    <y>0</y>
  </point>
</list>
)"},
    {"A1",
     [](XmlDocument& d, XmlNode* p) {
         // 513 is 0x0201. Reading only the low byte would print 1 and swapping the bytes would
         // print 258, so this value catches both.
         static const TA1Item item = {1, 513};
         AddNode_A1(d, p, &item);
     },
     R"(<list>
  <a1>
    <enable>true</enable>
    <index>513</index>
  </a1>
</list>
)"},
    {"WeekWithTime",
     [](XmlDocument& d, XmlNode* p) {
         static const TEventTimeInfo item = EventTime();
         // The inner call returns the week element and the outer one hangs the time under it. Both
         // index attributes come from the arguments, 3 and 1. With a child present the week no
         // longer prints its own text, which the next case shows for an empty week.
         AddNode_Time(d, AddNode_Week(d, p, 3), &item, 1);
     },
     R"(<list>
  <week index="3">
    <time index="1">
      <enable>true</enable>
      <starttime>00:00:00</starttime>
      <endtime>23:59:59</endtime>
    </time>
  </week>
</list>
)"},
    // A week without items keeps the item value.
    {"WeekEmpty", [](XmlDocument& d, XmlNode* p) { AddNode_Week(d, p, 7); },
     R"(<list>
  <week index="7">information</week>
</list>
)"},
    {"Preset",
     [](XmlDocument& d, XmlNode* p) {
         static const TPtzCruisePoint item = CruisePoint();
         AddNode_Preset(d, p, &item, 2);
     },
     R"(<list>
  <preset index="2">
    <staytime>15</staytime>
  </preset>
</list>
)"},
    {"ChnId", [](XmlDocument& d, XmlNode* p) { AddNode_ChnId(d, p, 5); },
     R"(<list>
  <chnid>5</chnid>
</list>
)"},
    {"ChnIdHighest", [](XmlDocument& d, XmlNode* p) { AddNode_ChnId(d, p, 999); },
     R"(<list>
  <chnid>999</chnid>
</list>
)"},
    {"Osd",
     [](XmlDocument& d, XmlNode* p) {
         // Inside the CDATA section the ampersand and the angle brackets stay as they are, while
         // an ordinary text such as the protocol name above is escaped.
         static const TOsdItem item = Osd("A&B <c>");
         AddNode_Osd(d, p, &item);
     },
     R"(<list>
  <osd type="time">
    <visiable>true</visiable>
    <x>10</x>
    <y>20</y>
    <width>300</width>
    <height>40</height>
    <sn>2</sn>
    <dynindex>1</dynindex>
    <context><![CDATA[A&B <c>]]></context>
  </osd>
</list>
)"},
    // A "]]>" in the text is split over two sections; a type filling its field stops there.
    {"OsdSplitSectionAndFullType",
     [](XmlDocument& d, XmlNode* p) {
         // The first section takes "x]]" and the second begins with ">y". The closing mark is
         // thereby never whole inside a section, and a parser that joins the two gets the original
         // text back.
         static TOsdItem item = Osd("x]]>y");
         Put(item.type, "ABCDEFGHIJKLMNOPQ", sizeof item.type);
         item.visiable = 0;
         AddNode_Osd(d, p, &item);
     },
     R"(<list>
  <osd type="ABCDEFGHIJKLMNOPQ">
    <visiable>false</visiable>
    <x>10</x>
    <y>20</y>
    <width>300</width>
    <height>40</height>
    <sn>2</sn>
    <dynindex>1</dynindex>
    <context><![CDATA[x]]]]><![CDATA[>y]]></context>
  </osd>
</list>
)"},
};

// The case names become part of the test names, so they must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Groups, GroupGolden, ::testing::ValuesIn(kSimpleGroups),
                         [](const auto& info) { return std::string(info.param.name); });

// The mode text chooses the fourth child of a time task.
struct TaskCase {
    const char* mode;
    // Holds the complete line with its indentation and line break, so it can be put into the
    // expected text as it is, and an empty string adds no line.
    const char* fourth;  // the line after mode, "" for none
};

// The mode has to match as a whole and in its exact case: "Preset" selects nothing. The scan mode
// is called "hscan" although its child is named syncscan, and the mode text "syncscan" therefore
// adds no child either.
TEST(TaskTime, ModeChoosesTheLastChild) {
    const TaskCase cases[] = {
        {"preset", "    <preset>300</preset>\n"},
        {"pathcruise", "    <pathcruise>4</pathcruise>\n"},
        {"hscan", "    <syncscan>3</syncscan>\n"},
        {"auto", ""},
        {"syncscan", ""},
        {"Preset", ""},
    };
    for (const TaskCase& c : cases) {
        SCOPED_TRACE(c.mode);
        // A plain local is enough here, unlike the static items of the table, because it outlives
        // the PrintWith call in which the document is both built and printed.
        const TPtzTimeTaskItem item = TaskTime(c.mode);
        const std::string printed =
            PrintWith([&](XmlDocument& d, XmlNode* p) { AddNode_TaskTime(d, p, &item, 2); });
        const std::string expected = std::string(
                                         "<list>\n"
                                         "  <time index=\"2\">\n"
                                         "    <enable>true</enable>\n"
                                         "    <starttime>08:00:00</starttime>\n"
                                         "    <endtime>09:00:00</endtime>\n"
                                         "    <mode>") +
                                     c.mode + "</mode>\n" + c.fourth +
                                     "  </time>\n"
                                     "</list>\n";
        EXPECT_EQ(printed, Doc(expected.c_str()));
        EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;
    }
}

// A mode filling its 16 bytes is read no further: the bytes of the preset number that follow it
// are not sent as text.
TEST(TaskTime, ModeFillingItsFieldIsCutThere) {
    TPtzTimeTaskItem item = TaskTime("");
    // The sixteen characters begin with "hscan", so comparing only a prefix of the mode would
    // wrongly add a syncscan line.
    Put(item.mode, "hscanhscanhscanh", sizeof item.mode);
    const std::string printed =
        PrintWith([&](XmlDocument& d, XmlNode* p) { AddNode_TaskTime(d, p, &item, 1); });
    // The searched text demands that the time element closes directly after the mode, which rules
    // out both extra characters and a fourth child. It is compared with the raw output and so uses
    // a tab, without Doc().
    EXPECT_NE(printed.find("<mode>hscanhscanhscanh</mode>\n\t</time>"), std::string::npos)
        << printed;
}

// The names mediamode and direction are followed by a space inside their start and end tags. XML
// allows white space before the closing bracket, so the document is still well-formed, but the
// bytes must be kept as they are for the comparison.
const char kWarningLine[] = R"(<list>
  <line>
    <index>1</index>
    <level>50</level>
    <mediamode >on</mediamode >
    <ratio>3</ratio>
    <ratioarea>
      <point1>
        <x>10</x>
        <y>20</y>
      </point1>
      <point2>
        <x>30</x>
        <y>40</y>
      </point2>
    </ratioarea>
    <direction >left</direction >
    <pt1>
      <x>1</x>
      <y>2</y>
    </pt1>
    <pt2>
      <x>3</x>
      <y>4</y>
    </pt2>
    <pta>
      <x>5</x>
      <y>6</y>
    </pta>
    <ptb>
      <x>7</x>
      <y>8</y>
    </ptb>
    <linkmodes>
      <uploadcenter>true</uploadcenter>
      <showosd>false</showosd>
      <audioout>false</audioout>
      <rec>true</rec>
      <snap>true</snap>
      <smtp>false</smtp>
    </linkmodes>
    <otherlinkmode>
      <a1list size="2">
        <a1>
          <enable>true</enable>
          <index>1</index>
        </a1>
        <a1>
          <enable>false</enable>
          <index>2</index>
        </a1>
      </a1list>
    </otherlinkmode>
  </line>
</list>
)";

TEST(EventGroups, WarningLine) {
    const TWarningLineItem item = WarningLine();
    const std::string printed =
        PrintWith([&](XmlDocument& d, XmlNode* p) { AddNode_WarningLine(d, p, &item); });
    EXPECT_EQ(printed, Doc(kWarningLine));
    EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;
}

// Serves two checks: in full for a threshold of 5, and with the threshold line cut out for 0. The
// a1 count of 0 still leaves an empty a1list element with its size.
const char kDetectArea[] = R"(<list>
  <area>
    <index>2</index>
    <level>60</level>
    <threshold>5</threshold>
    <mediamode >off</mediamode >
    <ratio>4</ratio>
    <ratioarea>
      <point1>
        <x>11</x>
        <y>12</y>
      </point1>
      <point2>
        <x>13</x>
        <y>14</y>
      </point2>
    </ratioarea>
    <pointlist size="2">
      <point>
        <x>100</x>
        <y>110</y>
      </point>
      <point>
        <x>200</x>
        <y>210</y>
      </point>
    </pointlist>
    <linkmodes>
      <uploadcenter>true</uploadcenter>
      <showosd>false</showosd>
      <audioout>false</audioout>
      <rec>true</rec>
      <snap>true</snap>
      <smtp>false</smtp>
    </linkmodes>
    <otherlinkmode>
      <a1list size="0"/>
    </otherlinkmode>
  </area>
</list>
)";

TEST(EventGroups, DetectAreaSendsThresholdOnlyWhenNotZero) {
    const TDetectAreaItem withThreshold = DetectArea(5);
    const std::string printed =
        PrintWith([&](XmlDocument& d, XmlNode* p) { AddNode_DetectArea(d, p, &withThreshold); });
    EXPECT_EQ(printed, Doc(kDetectArea));
    EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;

    const TDetectAreaItem noThreshold = DetectArea(0);
    // The second expected text is derived from the first, so the two outputs may differ in the
    // threshold line and nowhere else. The line is written with tabs because Doc() has already
    // converted the text; if it were not found, erase would throw.
    std::string expected = Doc(kDetectArea);
    const std::string thresholdLine = "\t\t<threshold>5</threshold>\n";
    expected.erase(expected.find(thresholdLine), thresholdLine.size());
    EXPECT_EQ(
        PrintWith([&](XmlDocument& d, XmlNode* p) { AddNode_DetectArea(d, p, &noThreshold); }),
        expected);
}

TEST(EventGroups, ThingsArea) {
    // Not const, because the threshold is cleared further down for a second print of the same
    // item.
    TThingsAreaItem item = ThingsArea();
    const std::string printed =
        PrintWith([&](XmlDocument& d, XmlNode* p) { AddNode_ThingsArea(d, p, &item); });
    EXPECT_EQ(printed, Doc(R"(<list>
  <area>
    <index>4</index>
    <level>1</level>
    <threshold>7</threshold>
    <ratio>2</ratio>
    <ratioarea>
      <point1>
        <x>21</x>
        <y>22</y>
      </point1>
      <point2>
        <x>23</x>
        <y>24</y>
      </point2>
    </ratioarea>
    <pointlist size="1">
      <point>
        <x>5</x>
        <y>6</y>
      </point>
    </pointlist>
    <linkmodes>
      <uploadcenter>true</uploadcenter>
      <showosd>true</showosd>
      <audioout>false</audioout>
      <rec>true</rec>
      <snap>true</snap>
      <smtp>true</smtp>
    </linkmodes>
    <otherlinkmode>
      <a1list size="1">
        <a1>
          <enable>true</enable>
          <index>1</index>
        </a1>
      </a1list>
    </otherlinkmode>
  </area>
</list>
)"));
    EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;

    // Searching for the bare word covers the whole document, so neither an empty element nor one
    // holding 0 may remain.
    item.threshold = 0;
    EXPECT_EQ(PrintWith([&](XmlDocument& d, XmlNode* p) {
                  AddNode_ThingsArea(d, p, &item);
              }).find("threshold"),
              std::string::npos);
}

// Point and a1 counts above the item's arrays are kept within them, and the size attributes
// say how many items follow.
TEST(EventGroups, PersonAreaCountsKeptWithinTheItem) {
    // This group is the shortest of the areas: it prints no level, threshold, mediamode or
    // ratioarea, only the index and ratio before the points.
    const TPersonAreaItem item = PersonArea();
    const std::string printed =
        PrintWith([&](XmlDocument& d, XmlNode* p) { AddNode_PersonArea(d, p, &item); });
    EXPECT_EQ(printed, Doc(R"(<list>
  <area>
    <index>3</index>
    <ratio>9</ratio>
    <pointlist size="6">
      <point>
        <x>0</x>
        <y>10</y>
      </point>
      <point>
        <x>1</x>
        <y>11</y>
      </point>
      <point>
        <x>2</x>
        <y>12</y>
      </point>
      <point>
        <x>3</x>
        <y>13</y>
      </point>
      <point>
        <x>4</x>
        <y>14</y>
      </point>
      <point>
        <x>5</x>
        <y>15</y>
      </point>
    </pointlist>
    <linkmodes>
      <uploadcenter>true</uploadcenter>
      <showosd>false</showosd>
      <audioout>true</audioout>
      <rec>false</rec>
      <snap>true</snap>
      <smtp>false</smtp>
    </linkmodes>
    <otherlinkmode>
      <a1list size="5">
        <a1>
          <enable>true</enable>
          <index>1</index>
        </a1>
        <a1>
          <enable>false</enable>
          <index>2</index>
        </a1>
        <a1>
          <enable>true</enable>
          <index>3</index>
        </a1>
        <a1>
          <enable>false</enable>
          <index>4</index>
        </a1>
        <a1>
          <enable>true</enable>
          <index>5</index>
        </a1>
      </a1list>
    </otherlinkmode>
  </area>
</list>
)"));
    EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;
}

// Items read at any byte position of a packed caller array, as builders pass them.
TEST(Groups, ReadItemsAtOddAddresses) {
    // The array is aligned to 8, so one byte in is certain to be an odd address; the extra byte in
    // the size makes room for that shift.
    alignas(8) unsigned char buffer[1 + 2 * sizeof(TA1Item)] = {};
    // 0x1234 prints as 4660 and 0xFFFF as 65535, so a read that started one byte off would give
    // other numbers.
    const TA1Item items[2] = {{1, 0x1234}, {0, 0xFFFF}};
    std::memcpy(buffer + 1, items, sizeof items);
    const std::string printed = PrintWith([&](XmlDocument& d, XmlNode* p) {
        AddNode_A1(d, p, reinterpret_cast<const TA1Item*>(buffer + 1));
        AddNode_A1(d, p, reinterpret_cast<const TA1Item*>(buffer + 1 + sizeof(TA1Item)));
    });
    EXPECT_EQ(printed, Doc(R"(<list>
  <a1>
    <enable>true</enable>
    <index>4660</index>
  </a1>
  <a1>
    <enable>false</enable>
    <index>65535</index>
  </a1>
</list>
)"));
}

// The CDATA section is built in the document: the caller's record stays unchanged, and sending
// the same record twice sends the same text twice.
TEST(Groups, OsdRecordUnchangedAndRepeatable) {
    const TOsdItem item = Osd("a]]>b & c");
    TOsdItem before;
    // Copies the raw bytes, padding included, so that the memcmp below covers the whole record.
    std::memcpy(&before, &item, sizeof item);
    const std::string printed = PrintWith([&](XmlDocument& d, XmlNode* p) {
        AddNode_Osd(d, p, &item);
        AddNode_Osd(d, p, &item);
    });
    EXPECT_EQ(std::memcmp(&before, &item, sizeof item), 0);
    const std::string context = "<context><![CDATA[a]]]]><![CDATA[>b & c]]></context>";
    const size_t first = printed.find(context);
    ASSERT_NE(first, std::string::npos) << printed;
    // Starting one character after the first match finds the second copy of the element, which
    // proves that the first call did not alter what the second one sent.
    EXPECT_NE(printed.find(context, first + 1), std::string::npos) << printed;
    EXPECT_TRUE(testsupport::XmlWellFormed(printed)) << printed;
}

// A missing parent or item appends nothing.
TEST(Groups, NullParentOrItemWritesNothing) {
    XmlDocument doc;
    const TEventPoint point = {1, 2};
    const TOsdItem osd = Osd("x");
    EXPECT_EQ(AddNode_Point(doc, nullptr, &point), nullptr);
    EXPECT_EQ(AddNode_Osd(doc, nullptr, &osd), nullptr);
    EXPECT_EQ(AddNode_AreaRect(doc, nullptr), nullptr);
    EXPECT_EQ(AddNode_Week(doc, nullptr, 1), nullptr);
    // No return value is examined here; the call only has to come back without touching the
    // missing parent.
    AddNode_ChnId(doc, nullptr, 1);
    const std::string printed = PrintWith([](XmlDocument& d, XmlNode* p) {
        // A null item must be noticed before an element is appended. An empty point left under the
        // list would keep it from printing as the single tag expected below.
        EXPECT_EQ(AddNode_Point(d, p, nullptr), nullptr);
        EXPECT_EQ(AddNode_WarningLine(d, p, nullptr), nullptr);
        EXPECT_EQ(AddNode_Weekday(d, p, "1", nullptr), nullptr);
    });
    EXPECT_EQ(printed, "<list/>\n\n");
}

// Turns a record of any type into plain bytes, so that different records can sit in one table of
// cases. T must be trivially copyable.
template <typename T>
std::vector<unsigned char> BytesOf(const T& item) {
    std::vector<unsigned char> bytes(sizeof item);
    std::memcpy(bytes.data(), &item, sizeof item);
    return bytes;
}

// Writes through the record table directly instead of through the group's AddNode function. The
// index is the text for the index attribute, and the cases pass an empty string for groups without
// one.
std::string Written(const XmlRecord& record, const std::vector<unsigned char>& item,
                    const char* index) {
    return PrintWith(
        [&](XmlDocument& d, XmlNode* p) { WriteRecord(d, p, record, item.data(), index); });
}

// The record read back, with the same table, from a printed document.
std::vector<unsigned char> ReadBack(const XmlRecord& record, const std::string& printed,
                                    size_t size) {
    // The parser is given a writable copy with its own NUL, and the copy stays in scope until the
    // fields have been read.
    std::vector<char> text(printed.begin(), printed.end());
    text.push_back('\0');
    XmlDocument doc;
    EXPECT_TRUE(ParseXml(doc, text.data())) << printed;
    const XmlNode* list = FindChild(&doc, "list");
    // A table without an element name has its fields directly under the parent, so they are read
    // from the list itself.
    const XmlNode* element = record.element != nullptr ? FindChild(list, record.element) : list;
    EXPECT_NE(element, nullptr) << printed;
    // Starts at zero, so whatever the document does not carry comes back as 0 and not as leftover
    // bytes.
    std::vector<unsigned char> back(size, 0);
    ReadFields(element, record, back.data());
    return back;
}

// Every group reads back, with its table, a record that writes the same bytes again: a get
// followed by a set of the unchanged record sends what was read.
TEST(Groups, EveryGroupReadsBackWhatItWrote) {
    const TDetectArea rect = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const TEventPoint point = {4294967295u, 0};
    const TA1Item a1 = {1, 513};
    // Negative, so the sign has to survive both the printing and the reading.
    const int32_t chn = -5;
    // A text filling its whole field comes back one shorter (the record keeps its NUL), and
    // dynindex is never read back: these two are left out here.
    TDiskInfo disk = Disk();
    Put(disk.state, "ok");
    TOsdItem osd = Osd("a]]>b & <c>");
    // A record read back has 0 here, so with the 1 from Osd() the second print would differ from
    // the first.
    osd.dynindex = 0;
    const struct {
        const char* name;
        const XmlRecord& record;
        std::vector<unsigned char> item;
        const char* index;
    } cases[] = {
        {"Weekday", kWeekdayRecord, BytesOf(Slot("08:00:00", "18:30:00", 1)), "2"},
        {"PortMap", kPortMapRecord, BytesOf(PortMap()), ""},
        {"EncChn", kEncChnRecord, BytesOf(EncChn()), ""},
        {"AlarmChn", kAlarmChnRecord, BytesOf(AlarmChn()), ""},
        {"Disk", kDiskRecord, BytesOf(disk), ""},
        {"FourPoints", kFourPointsRecord, BytesOf(rect), ""},
        {"Point", kPointRecord, BytesOf(point), ""},
        {"A1", kA1Record, BytesOf(a1), ""},
        {"WarningLine", kWarningLineRecord, BytesOf(WarningLine()), ""},
        {"DetectArea", kDetectAreaRecord, BytesOf(DetectArea(5)), ""},
        {"ThingsArea", kThingsAreaRecord, BytesOf(ThingsArea()), ""},
        {"PersonArea", kPersonAreaRecord, BytesOf(PersonArea()), ""},
        {"Time", kTimeRecord, BytesOf(EventTime()), "1"},
        {"TaskTime", kTaskTimeRecord, BytesOf(TaskTime("preset")), "2"},
        {"Preset", kPresetRecord, BytesOf(CruisePoint()), "2"},
        {"ChnId", kChnIdRecord, BytesOf(chn), ""},
        {"Osd", kOsdRecord, BytesOf(osd), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printed = Written(c.record, c.item, c.index);
        // Compares the two printed texts and not the records, since fields that are never sent,
        // such as the cruise number 6 of the preset, are lost on the way. For the PersonArea
        // record the counts 9 and 200 already print as 6 and 5, and the second print must say the
        // same.
        EXPECT_EQ(Written(c.record, ReadBack(c.record, printed, c.item.size()), c.index), printed);
    }
}

}  // namespace
}  // namespace cgixml
