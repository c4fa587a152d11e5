// The exact requests of the video-analysis event exports, written by hand from the request
// forms, and how their gets read hand-written replies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykevent.h"

using goldentest::Head;
using goldentest::kPlainForm;
using logintest::kUntouched;

namespace {

// The lines of a feature element written with two-blank indents from depth 1, as the printer
// writes them with tabs; the first line's "%" stands for the form's attributes.
std::string Indented(const char* text) {
    // Leading pairs of blanks become one tab each, so four blanks give two tabs. Blanks after the
    // first other character are kept, which matters for tags such as "<mediamode >". A "%" is
    // replaced wherever it stands, so an expected body must not contain one of its own.
    std::string out;
    bool lineStart = true;
    for (const char* p = text; *p != '\0'; ++p) {
        // Looking at p[1] stays within the text: p[0] is a blank here, so the next character is at
        // worst the terminator. lineStart stays true, which lets the next pair become a tab as
        // well.
        if (lineStart && p[0] == ' ' && p[1] == ' ') {
            out.push_back('\t');
            ++p;
            continue;
        }
        lineStart = *p == '\n';
        if (*p == '%') {
            out += kPlainForm;
            continue;
        }
        out.push_back(*p);
    }
    // The raw literals end right after the closing tag, so the last newline is added here.
    return out + "\n";
}

// Clears the field before copying, so a shorter text leaves no old bytes behind. A text of N or
// more bytes fills the field without a terminator; the texts used here are shorter than their
// fields.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// A linkage block with every flag but showosd set and two a1 targets.
TLinkModeInfo Linkage() {
    TLinkModeInfo l{};
    l.uploadcenter = 1;
    l.audioout = 1;
    l.rec = 1;
    l.snap = 1;
    l.smtp = 1;
    l.ptzEnable = 1;  // never sent
    // These values are non-zero on purpose: the requests are compared whole, so one of them
    // slipping into a body would fail the test.
    l.ptzPreset = 9;
    l.otherPtz = 1;
    l.otherPreset = 8;
    l.a1[0] = {1, 3};
    // The largest 16-bit number, paired with a cleared flag so that both truth texts occur in the
    // list.
    l.a1[1] = {0, 65535};
    l.a1[2] = {1, 7};  // beyond the count: not sent
    l.a1Count = 2;
    return l;
}

// The shared variant of that block at the given depth of two-blank indents.
std::string SharedLinkage(const std::string& indent) {
    // The indent has to be a multiple of two blanks for Indented to turn it into tabs. The flag
    // order is part of the exact text. The motion and shield alarm sets do not use this block:
    // they leave out smtp, and shield alarm also orders the flags differently.
    return indent + "<linkmodes>\n" + indent + "  <uploadcenter>true</uploadcenter>\n" + indent +
           "  <showosd>false</showosd>\n" + indent + "  <audioout>true</audioout>\n" + indent +
           "  <rec>true</rec>\n" + indent + "  <snap>true</snap>\n" + indent +
           "  <smtp>true</smtp>\n" + indent + "</linkmodes>\n" + indent + "<otherlinkmode>\n" +
           indent + "  <a1list size=\"2\">\n" + indent + "    <a1>\n" + indent +
           "      <enable>true</enable>\n" + indent + "      <index>3</index>\n" + indent +
           "    </a1>\n" + indent + "    <a1>\n" + indent + "      <enable>false</enable>\n" +
           indent + "      <index>65535</index>\n" + indent + "    </a1>\n" + indent +
           "  </a1list>\n" + indent + "</otherlinkmode>\n";
}

// The a1 list of that block at depth 2.
constexpr char kA1List[] = R"(    <otherlinkmode>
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
)";

// Two rectangle areas at depth 2.
constexpr char kTwoAreas[] = R"(    <areas size="2" max="4">
      <area size="4" type="rect">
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
      </area>
      <area size="4" type="rect">
        <point>
          <x>100</x>
          <y>110</y>
        </point>
        <point>
          <x>101</x>
          <y>111</y>
        </point>
        <point>
          <x>102</x>
          <y>112</y>
        </point>
        <point>
          <x>103</x>
          <y>113</y>
        </point>
      </area>
    </areas>
)";

// Holds what the tests share: a logged-in session and four areas with known coordinates. Sets go
// through SetSent, which returns the request text to compare; gets are fed through Reply before
// the export is called.
class EventGolden : public goldentest::GoldenTest {
protected:
    void SetUp() override {
        GoldenTest::SetUp();
        LoggedIn();
        for (uint32_t a = 0; a < 4; ++a) {
            for (uint32_t k = 0; k < 4; ++k) {
                // The 32 coordinates all differ, so a swapped axis, point or area changes the
                // request. Area 1, point 2 is x=102 and y=112, as in kTwoAreas.
                areas[a].x[k] = a * 100 + k;
                areas[a].y[k] = a * 100 + k + 10;
            }
        }
    }

    // Runs a set expected to succeed: the request it sent.
    std::string SetSent(const std::function<int(int*)>& call) {
        // The result starts at 0, so a call that fails or returns nothing useful is noticed. The
        // error must keep its initial value, because a successful call does not write it.
        int result = 0;
        int error = kUntouched;
        const std::string sent = SentBy(call, &result, &error);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
        return sent;
    }

    // Makes the camera answer the path (folded) with the body.
    void Reply(const std::string& path, const std::string& body) { camera->SetReply(path, body); }

    // Set calls with a count of 2 send areas[0] and areas[1], the two written out in kTwoAreas.
    TDetectArea areas[4];
};

}  // namespace

TEST_F(EventGolden, GetsSendTheirPathWithoutABody) {
    // The records are declared outside the table because its lambdas capture them by reference and
    // run later, in the loop.
    TDetectInfo detect{};
    TShieldAlarmInfo shield{};
    TWarningLineInfo line{};
    TAreaDetectInfo area{};
    TThingsEvtInfo things{};
    TPersonEvtInfo person{};
    TVirtualFocusInfo focus{};
    TSightChangeInfo sight{};
    TAudioExceptInfo audio{};
    TFaceDetectInfo face{};
    TDetectArea got[4];
    // The motion and shield alarm gets are called without a buffer for the capability text and
    // without a length, and still have to succeed. The other gets pass 0 where later tests pass
    // the record's size; both are accepted.
    const struct {
        const char* path;
        std::function<int(int*)> call;
    } cases[] = {
        {"//zuvapi//event//detect//1",
         [&](int* e) { return VYK_GetDetect(&handle, &detect, 39, got, 4, nullptr, nullptr, e); }},
        {"//zuvapi//event//shieldalarm//1",
         [&](int* e) {
             return VYK_GetShieldAlarm(&handle, &shield, 40, got, 4, nullptr, nullptr, e);
         }},
        {"//zuvapi//event//1//warningline",
         [&](int* e) { return VYK_GetWarningLine(&handle, &line, 0, e); }},
        {"//zuvapi//event//1//areadetectenter",
         [&](int* e) { return VYK_GetAreaDetectEnter(&handle, &area, 0, e); }},
        {"//zuvapi//event//1//areadetect",
         [&](int* e) { return VYK_GetAreaDetectEntry(&handle, &area, 0, e); }},
        {"//zuvapi//event//1//areadetectout",
         [&](int* e) { return VYK_GetAreaDetectExit(&handle, &area, 0, e); }},
        {"//zuvapi//event//1//thingsevt//leaveover",
         [&](int* e) { return VYK_GetObjectLeft(&handle, &things, 0, e); }},
        {"//zuvapi//event//1//thingsevt//take",
         [&](int* e) { return VYK_GetObjectRemoval(&handle, &things, 0, e); }},
        {"//zuvapi//event//1//personevt//aggregate",
         [&](int* e) { return VYK_GetPersonAggregate(&handle, &person, 0, e); }},
        {"//zuvapi//event//1//virtualfocus",
         [&](int* e) { return VYK_GetVirtualFocus(&handle, &focus, 0, e); }},
        {"//zuvapi//event//1//sightchange",
         [&](int* e) { return VYK_GetSightChange(&handle, &sight, 0, e); }},
        {"//zuvapi//event//1//audioexception",
         [&](int* e) { return VYK_GetAudioExcept(&handle, &audio, 0, e); }},
        {"//zuvapi//event//1//facedetect",
         [&](int* e) { return VYK_GetFaceDetect(&handle, &face, 0, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int result = 0;
        int error = kUntouched;
        // The whole request is compared, so the doubled slashes in the paths count. The simulated
        // camera folds them, which is why Reply is given paths with single slashes.
        EXPECT_EQ(SentBy(c.call, &result, &error), Head("GET", c.path, 0));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
    }
}

TEST_F(EventGolden, MotionDetectionSetsItsOwnPathAndLinkageVariant) {
    // The initialisers follow the record: enabled, width, height, level, linkage. The request has
    // another order, with the level ahead of the width and height.
    const TDetectInfo info{1, 704, 576, 60, Linkage()};
    const std::string sent =
        SetSent([&](int* e) { return VYK_SetDetect(&handle, &info, 0, areas, 2, e); });
    // The set has a single slash between event and detect, where the get of the same feature sends
    // two. Its linkmodes block has no smtp element although Linkage() sets that flag. Wrapping the
    // first literal in std::string is what makes the following + join texts, as two character
    // arrays cannot be added.
    EXPECT_EQ(sent, Post("//zuvapi//event/detect//1", Indented((std::string(R"(  <detectinfo%>
    <enabled>true</enabled>
    <alllevel>60</alllevel>
    <vgawidth>704</vgawidth>
    <vgaheight>576</vgaheight>
)") + kTwoAreas + R"(    <linkmodes>
      <uploadcenter>true</uploadcenter>
      <showosd>false</showosd>
      <audioout>true</audioout>
      <rec>true</rec>
      <snap>true</snap>
    </linkmodes>
)" + kA1List + "  </detectinfo>")
                                                                   .c_str())));

    // No areas: an empty list.
    const std::string none =
        SetSent([&](int* e) { return VYK_SetDetect(&handle, &info, 0, areas, 0, e); });
    // A count of 0 is valid as long as the array pointer is not null;
    // SetsBeyondTheRecordAreRefusedUnsent covers the null pointer with the same count.
    EXPECT_NE(none.find("<areas size=\"0\" max=\"4\"/>"), std::string::npos) << none;
}

TEST_F(EventGolden, ShieldAlarmSetsTwoAreasAndItsLinkageVariant) {
    // The fifth value, 0x77, has no element in the expected body, so the exact comparison also
    // shows that it is not sent.
    const TShieldAlarmInfo info{0, 352, 288, 3, 0x77, Linkage()};
    const std::string sent =
        SetSent([&](int* e) { return VYK_SetShieldAlarm(&handle, &info, 0, areas, 2, e); });
    // Compared with motion detection, showosd moves behind snap; smtp is missing here too. A
    // shared block for both would therefore break one of these two tests.
    EXPECT_EQ(sent,
              Post("//zuvapi//event//shieldalarm//1", Indented((std::string(R"(  <shieldalarminfo%>
    <enabled>false</enabled>
    <alllevel>3</alllevel>
    <vgawidth>352</vgawidth>
    <vgaheight>288</vgaheight>
)") + kTwoAreas + R"(    <linkmodes>
      <uploadcenter>true</uploadcenter>
      <audioout>true</audioout>
      <snap>true</snap>
      <showosd>false</showosd>
      <rec>true</rec>
    </linkmodes>
)" + kA1List + "  </shieldalarminfo>")
                                                                   .c_str())));
}

TEST_F(EventGolden, WarningLineSendsOnlyTheSelectedLine) {
    TWarningLineInfo info{};
    info.enabled = 1;
    info.vgawidth = 1920;
    info.vgaheight = 1080;
    info.levelAttr1 = 5;  // capability values are not sent
    // The four lines are alike except for their index, 10 to 13, so the index in the request tells
    // which line was taken. The coordinates run from 1 to 12 to expose mixed-up points.
    for (uint16_t i = 0; i < 4; ++i) {
        TWarningLineItem& l = info.lines[i];
        l.index = static_cast<uint16_t>(10 + i);
        l.level = 4;
        l.ratio = 2;
        l.point1X = 1;
        l.point1Y = 2;
        l.point2X = 3;
        l.point2Y = 4;
        // The "<" must arrive as "&lt;" in the direction element.
        Put(l.direction, "A<B");
        l.mediamodeOn = 1;
        Put(l.mediamode, "on");
        l.pt1X = 5;
        l.pt1Y = 6;
        l.pt2X = 7;
        l.pt2Y = 8;
        l.ptaX = 9;
        l.ptaY = 10;
        l.ptbX = 11;
        l.ptbY = 12;
        l.linkMode = Linkage();
    }
    // select counts from 1, so 3 takes lines[2], whose index is 12. The number itself is also
    // sent, as the select attribute of linelist.
    info.select = 3;
    const std::string sent =
        SetSent([&](int* e) { return VYK_SetWarningLine(&handle, &info, 0, e); });
    // The blank inside tags such as "<mediamode >" and "</direction >" belongs to the exact
    // request form and must not be tidied away.
    EXPECT_EQ(sent,
              Post("//zuvapi//event//1//warningline", Indented((std::string(R"(  <warninglineinfo%>
    <enabled>true</enabled>
    <vgawidth>1920</vgawidth>
    <vgaheight>1080</vgaheight>
    <linelist max="4" select="3">
      <line>
        <index>12</index>
        <level>4</level>
        <mediamode >on</mediamode >
        <ratio>2</ratio>
        <ratioarea>
          <point1>
            <x>1</x>
            <y>2</y>
          </point1>
          <point2>
            <x>3</x>
            <y>4</y>
          </point2>
        </ratioarea>
        <direction >A&lt;B</direction >
        <pt1>
          <x>5</x>
          <y>6</y>
        </pt1>
        <pt2>
          <x>7</x>
          <y>8</y>
        </pt2>
        <pta>
          <x>9</x>
          <y>10</y>
        </pta>
        <ptb>
          <x>11</x>
          <y>12</y>
        </ptb>
)") + SharedLinkage("        ") + R"(      </line>
    </linelist>
  </warninglineinfo>)")
                                                                   .c_str())));
}

TEST_F(EventGolden, AreaSetsSendTheSelectedAreaToItsIndex) {
    TAreaDetectInfo info{};
    info.enabled = 1;
    info.vgawidth = 704;
    info.vgaheight = 576;
    // The items get the indexes 6 to 9 and are otherwise equal, so the index shows which one was
    // sent.
    for (uint16_t i = 0; i < 4; ++i) {
        TDetectAreaItem& a = info.areaItems[i];
        a.index = static_cast<uint16_t>(i + 6);
        a.level = 50;
        a.ratio = 20;
        a.threshold = 0;  // not sent
        a.point1X = 1;
        a.point1Y = 2;
        a.point2X = 3;
        a.point2Y = 4;
        Put(a.mediamode, "aud");
        a.pointCount = 1;
        // 4000000000 is above the signed 32-bit range, so the coordinate has to be printed as an
        // unsigned number.
        a.points[0] = {4000000000u, 17};
        a.points[1] = {99, 99};  // beyond the count
        a.linkMode = Linkage();
    }
    // Counting from 1, this selects areaItems[1]. Its index, 7, goes into the body and also ends
    // the path; the path does not use the select value.
    info.select = 2;
    // One body serves the exit, enter and entry exports, which differ in their path alone.
    const std::string body = Indented((std::string(R"(  <areadetectinfo%>
    <enabled>true</enabled>
    <vgawidth>704</vgawidth>
    <vgaheight>576</vgaheight>
    <areas max="4" select="2">
      <area>
        <index>7</index>
        <level>50</level>
        <mediamode >aud</mediamode >
        <ratio>20</ratio>
        <ratioarea>
          <point1>
            <x>1</x>
            <y>2</y>
          </point1>
          <point2>
            <x>3</x>
            <y>4</y>
          </point2>
        </ratioarea>
        <pointlist size="1">
          <point>
            <x>4000000000</x>
            <y>17</y>
          </point>
        </pointlist>
)") + SharedLinkage("        ") + R"(      </area>
    </areas>
  </areadetectinfo>)")
                                          .c_str());
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetAreaDetectExit(&handle, &info, 0, e); }),
              Post("//zuvapi//event//1//areadetectout//7", body));
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetAreaDetectEnter(&handle, &info, 0, e); }),
              Post("//zuvapi//event//1//areadetectenter//7", body));
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetAreaDetectEntry(&handle, &info, 0, e); }),
              Post("//zuvapi//event//1//areadetect//7", body));
}

TEST_F(EventGolden, ObjectAndPersonSetsSendTheSelectedArea) {
    TThingsEvtInfo things{};
    things.enabled = 0;
    things.vgawidth = 1;
    things.vgaheight = 2;
    things.select = 4;
    // select 4 is the last item, so this is the one that has to be filled; the other three stay
    // zero and must not be sent.
    TThingsAreaItem& a = things.areaItems[3];
    // 300 needs more than 8 bits, so a narrowed index would show in both the body and the path.
    a.index = 300;
    a.level = 1;
    a.ratio = 2;
    a.threshold = 9;
    a.pointCount = 0;
    a.linkMode = Linkage();
    // Unlike the area sets, this form sends the threshold, between level and ratio. With no points
    // the list closes itself as an empty element, while the two ratio points are still written as
    // zeros.
    const std::string thingsBody = Indented((std::string(R"(  <thingsevtinfo%>
    <enabled>false</enabled>
    <vgawidth>1</vgawidth>
    <vgaheight>2</vgaheight>
    <areas max="4" select="4">
      <area>
        <index>300</index>
        <level>1</level>
        <threshold>9</threshold>
        <ratio>2</ratio>
        <ratioarea>
          <point1>
            <x>0</x>
            <y>0</y>
          </point1>
          <point2>
            <x>0</x>
            <y>0</y>
          </point2>
        </ratioarea>
        <pointlist size="0"/>
)") + SharedLinkage("        ") + R"(      </area>
    </areas>
  </thingsevtinfo>)")
                                                .c_str());
    // The left and removed object exports share the body and differ in the path part, leaveover or
    // take.
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetObjectLeft(&handle, &things, 0, e); }),
              Post("//zuvapi//event//1//thingsevt//leaveover//300", thingsBody));
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetObjectRemoval(&handle, &things, 0, e); }),
              Post("//zuvapi//event//1//thingsevt//take//300", thingsBody));

    TPersonEvtInfo person{};
    person.enabled = 1;
    person.vgawidth = 3;
    person.vgaheight = 4;
    person.ratioAttr2 = 7;  // not sent
    // select 1 and index 2 differ on purpose: the path must end in the item's index, not in the
    // selection.
    person.select = 1;
    person.areaItems[0].index = 2;
    person.areaItems[0].ratio = 15;
    person.areaItems[0].pointCount = 1;
    person.areaItems[0].points[0] = {8, 9};
    person.areaItems[0].linkMode = Linkage();
    // The form for persons is shorter than the one for objects: it has no level, threshold or
    // ratioarea element.
    EXPECT_EQ(
        SetSent([&](int* e) { return VYK_SetPersonAggregate(&handle, &person, 0, e); }),
        Post("//zuvapi//event//1//personevt//aggregate//2", Indented((std::string(
                                                                          R"(  <personevtinfo%>
    <enabled>true</enabled>
    <vgawidth>3</vgawidth>
    <vgaheight>4</vgaheight>
    <areas max="4" select="1">
      <area>
        <index>2</index>
        <ratio>15</ratio>
        <pointlist size="1">
          <point>
            <x>8</x>
            <y>9</y>
          </point>
        </pointlist>
)") + SharedLinkage("        ") + R"(      </area>
    </areas>
  </personevtinfo>)")
                                                                         .c_str())));
}

TEST_F(EventGolden, SingleEventsSendValueAndSharedLinkage) {
    // The second and third values, 100 and 1, do not appear in the request; the level that is sent
    // is the fourth, 42.
    const TVirtualFocusInfo focus{1, 100, 1, 42, Linkage()};
    EXPECT_EQ(
        SetSent([&](int* e) { return VYK_SetVirtualFocus(&handle, &focus, 0, e); }),
        Post("//zuvapi//event//1//virtualfocus", Indented((std::string(R"(  <virtualfocusinfo%>
    <enabled>true</enabled>
    <level>42</level>
)") + SharedLinkage("    ") + "  </virtualfocusinfo>")
                                                              .c_str())));

    // The level is the largest unsigned 32-bit number, which would come out as -1 if printed as
    // signed. The mode text is left empty here and filled on the next line; in the request it
    // stands ahead of the level.
    TSightChangeInfo sight{0, 100, 1, 4294967295u, {}, Linkage()};
    Put(sight.chkmode, "a&b");
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetSightChange(&handle, &sight, 0, e); }),
              Post("//zuvapi//event//1//sightchange", Indented((std::string(R"(  <sightchangeinfo%>
    <enabled>false</enabled>
    <chkmode>a&amp;b</chkmode>
    <alllevel>4294967295</alllevel>
)") + SharedLinkage("    ") + "  </sightchangeinfo>")
                                                                   .c_str())));

    TAudioExceptInfo audio{1, 0, 0, 0, Linkage()};
    // The targets set by Linkage() stay in the record, but a count of 0 sends none of them. The
    // flags in linkmodes are not affected by that.
    audio.linkMode.a1Count = 0;
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetAudioExcept(&handle, &audio, 0, e); }),
              Post("//zuvapi//event//1//audioexception", Indented(R"(  <audioexception%>
    <enabled>true</enabled>
    <threshold>0</threshold>
    <linkmodes>
      <uploadcenter>true</uploadcenter>
      <showosd>false</showosd>
      <audioout>true</audioout>
      <rec>true</rec>
      <snap>true</snap>
      <smtp>true</smtp>
    </linkmodes>
    <otherlinkmode>
      <a1list size="0"/>
    </otherlinkmode>
  </audioexception>)")));

    // Face detection has no linkage block: the enabled flag is the complete body.
    const TFaceDetectInfo face{1};
    EXPECT_EQ(SetSent([&](int* e) { return VYK_SetFaceDetect(&handle, &face, 0, e); }),
              Post("//zuvapi//event//1//facedetect", Indented(R"(  <facedetectinfo%>
    <enabled>true</enabled>
  </facedetectinfo>)")));
}

TEST_F(EventGolden, SetsBeyondTheRecordAreRefusedUnsent) {
    TDetectInfo detect{};
    TWarningLineInfo line{};
    TAreaDetectInfo area{};
    TThingsEvtInfo things{};
    TPersonEvtInfo person{};
    TVirtualFocusInfo focus{};
    TSightChangeInfo sight{};
    TAudioExceptInfo audio{};
    // Rows run in order and share the records, and a change made by prepare stays in place. The
    // rows that need a valid detect record therefore come before the one that raises its a1Count
    // to 6; a new motion row placed after it would be refused for that count instead.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::function<int(int*)> call;
    } cases[] = {
        {"motion: null record", [] {},
         [&](int* e) { return VYK_SetDetect(&handle, nullptr, 0, areas, 1, e); }},
        {"motion: null area array", [] {},
         [&](int* e) { return VYK_SetDetect(&handle, &detect, 0, nullptr, 0, e); }},
        {"motion: five areas", [] {},
         [&](int* e) { return VYK_SetDetect(&handle, &detect, 0, areas, 5, e); }},
        {"shield: a negative area count", [] {},
         [&](int* e) { return VYK_SetShieldAlarm(&handle, nullptr, 0, areas, -1, e); }},
        {"motion: six a1 targets", [&] { detect.linkMode.a1Count = 6; },
         [&](int* e) { return VYK_SetDetect(&handle, &detect, 0, areas, 1, e); }},
        {"warning line: null record", [] {},
         [&](int* e) { return VYK_SetWarningLine(&handle, nullptr, 0, e); }},
        {"warning line: select 0", [&] { line.select = 0; },
         [&](int* e) { return VYK_SetWarningLine(&handle, &line, 0, e); }},
        {"warning line: select 5", [&] { line.select = 5; },
         [&](int* e) { return VYK_SetWarningLine(&handle, &line, 0, e); }},
        {"area: seven points",
         [&] {
             // The selection must be valid and point at the item being spoiled, so that the
             // refusal is due to the seventh point. An item has room for six.
             area.select = 4;
             area.areaItems[3].pointCount = 7;
         },
         [&](int* e) { return VYK_SetAreaDetectEnter(&handle, &area, 0, e); }},
        {"object: six a1 targets",
         [&] {
             // As with the points above, a valid selection comes first, so that the check of the
             // a1 count, at most five, is the one that refuses.
             things.select = 1;
             things.areaItems[0].linkMode.a1Count = 6;
         },
         [&](int* e) { return VYK_SetObjectLeft(&handle, &things, 0, e); }},
        {"person: select beyond the items", [&] { person.select = 9; },
         [&](int* e) { return VYK_SetPersonAggregate(&handle, &person, 0, e); }},
        {"virtual focus: six a1 targets", [&] { focus.linkMode.a1Count = 6; },
         [&](int* e) { return VYK_SetVirtualFocus(&handle, &focus, 0, e); }},
        {"scene change: a huge a1 count", [&] { sight.linkMode.a1Count = 0xFFFFFFFFu; },
         [&](int* e) { return VYK_SetSightChange(&handle, &sight, 0, e); }},
        {"audio exception: null record", [] {},
         [&](int* e) { return VYK_SetAudioExcept(&handle, nullptr, 0, e); }},
        {"face detection: null record", [] {},
         [&](int* e) { return VYK_SetFaceDetect(&handle, nullptr, 0, e); }},
    };
    (void)audio;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs just before its own call, so select 0 and select 5 can use the same warning-line
        // record one after the other.
        c.prepare();
        // Starts at 1, the success value, so the 0 expected below has to come from the call.
        int result = 1;
        int error = kUntouched;
        // An empty text means that nothing reached the camera. For five areas the refusal also has
        // to come before the array is read, as it holds four.
        EXPECT_EQ(SentBy(c.call, &result, &error), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}

TEST_F(EventGolden, MotionGetFillsTheCallersAreasAndCapabilityText) {
    Reply("/zuvapi/event/detect/1", R"(<detectinfo><enabled>TRUE</enabled>
<vgawidth>704</vgawidth><vgaheight>576</vgaheight><alllevel min="0" max="100">300</alllevel>
<areas size="2" max="4">
<area size="4" type="rect"><point><x>1</x><y>2</y></point><point><x>3</x><y>4</y></point>
<point><x>5</x><y>6</y></point><point><x>7</x><y>8</y></point><point><x>9</x><y>9</y></point></area>
<area><point><x>11</x><y>12</y></point></area></areas>
<linkmodes><uploadcenter>true</uploadcenter><smtp>true</smtp><audioout>true</audioout></linkmodes>
<otherlinkmode><a1list size="9"><a1><enable>true</enable><index>70000</index></a1></a1list>
<ptz>true</ptz><preset>5</preset></otherlinkmode></detectinfo>)");
    TDetectInfo info;
    // Filling with 0xee shows whether the export clears what the reply does not mention, such as
    // the a1 targets after the first.
    std::memset(&info, 0xee, sizeof info);
    // One element more than the count of 4 passed below; the fifth shows whether the export writes
    // past that count.
    TDetectArea got[5];
    std::memset(got, 0xee, sizeof got);
    char cap[3 * 511 + 1];
    std::memset(cap, 0xee, sizeof cap);
    // Goes in as -1, so the call is not told how much room cap has. The caller must supply a
    // buffer that is large enough.
    int capLength = -1;
    int error = kUntouched;
    ASSERT_EQ(VYK_GetDetect(&handle, &info, sizeof info, got, 4, cap, &capLength, &error), 1);
    EXPECT_EQ(+info.enabled, 1);  // truth values are compared lower-cased
    EXPECT_EQ(+info.vgawidth, 704u);
    // 300 in the reply keeps its low 8 bits: 300 - 256 = 44. It is not clamped to the limits in
    // the min and max attributes.
    EXPECT_EQ(+info.alllevel, 44);  // an 8-bit number
    EXPECT_EQ(+info.linkMode.uploadcenter, 1);
    EXPECT_EQ(+info.linkMode.smtp, 0) << "motion detection reads no mail link";
    EXPECT_EQ(+info.linkMode.audioout, 1);
    // The reply claims nine targets but contains one. The count is cut to 5 and the four targets
    // without an element read as zero.
    EXPECT_EQ(+info.linkMode.a1Count, 5u) << "kept within the five targets";
    EXPECT_EQ(+info.linkMode.a1[0].enable, 1);
    // The index keeps its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(+info.linkMode.a1[0].index, 70000 & 0xFFFF);
    EXPECT_EQ(+info.linkMode.a1[1].index, 0);
    // A ptz element inside otherlinkmode fills the other... fields; one inside linkmodes fills
    // ptzEnable and ptzPreset, as the shield alarm reply below shows.
    EXPECT_EQ(+info.linkMode.otherPtz, 1);
    EXPECT_EQ(+info.linkMode.otherPreset, 5);
    // The first area in the reply has a fifth point, (9, 9), which is dropped. The second has a
    // single point, and its remaining three read as zero.
    const TDetectArea first{{1, 3, 5, 7}, {2, 4, 6, 8}};
    const TDetectArea second{{11, 0, 0, 0}, {12, 0, 0, 0}};
    const TDetectArea zero{};
    EXPECT_EQ(std::memcmp(&got[0], &first, sizeof first), 0);
    EXPECT_EQ(std::memcmp(&got[1], &second, sizeof second), 0);
    // The reply holds two areas, yet the array is cleared up to the caller's count of four.
    EXPECT_EQ(std::memcmp(&got[2], &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(&got[3], &zero, sizeof zero), 0);
    EXPECT_EQ(+got[4].x[0], 0xeeeeeeeeu) << "beyond the caller's count";
    // The text joins the opening tags of alllevel, areas and a1list with their attributes, each
    // with a blank before the ">".
    const std::string text =
        "<alllevel min=\"0\" max=\"100\" ><areas size=\"2\" max=\"4\" ><a1list size=\"9\" >";
    EXPECT_EQ(cap, text);
    // The length leaves out the terminator.
    EXPECT_EQ(capLength, static_cast<int>(text.size()));

    // Without areas the text lacks their piece; a bare element gives its name and a blank.
    Reply("/zuvapi/event/shieldalarm/1",
          "<shieldalarminfo><alllevel>2</alllevel><linkmodes><smtp>true</smtp><ptz><enable>true"
          "</enable><preset>300</preset></ptz></linkmodes><otherlinkmode><a1list size=\"0\"/>"
          "</otherlinkmode></shieldalarminfo>");
    TShieldAlarmInfo shield{};
    ASSERT_EQ(VYK_GetShieldAlarm(&handle, &shield, sizeof shield, got, 4, cap, &capLength, &error),
              1);
    // cap still held the longer motion text, so this also shows that the new text is terminated.
    // The first piece has 11 characters and the second 18, which gives the length of 29.
    EXPECT_STREQ(cap, "<alllevel ><a1list size=\"0\" >");
    EXPECT_EQ(capLength, 29);
    // Shield alarm reads the mail link that the motion get ignores, although neither of the two
    // sets sends it.
    EXPECT_EQ(+shield.linkMode.smtp, 1);
    EXPECT_EQ(+shield.linkMode.ptzEnable, 1);
    // Cut to 8 bits as well, so 300 becomes 44.
    EXPECT_EQ(+shield.linkMode.ptzPreset, 300 & 0xFF);
    // got[0] still held the first motion area; a reply without areas must clear it.
    EXPECT_EQ(std::memcmp(&got[0], &zero, sizeof zero), 0);
}

TEST_F(EventGolden, ListGetsReadTheCountedItems) {
    // areas says two of four; the threshold gate is open; one mediamode is switched off.
    Reply("/zuvapi/event/1/areadetectout",
          R"(<areadetectinfo><enabled>true</enabled><cap><level a="3" b="4"/>
<ratio a="5" b="6"/><threshold a="7" b="8"/></cap><areas max="4" select="2">
<area><index>1</index><threshold>11</threshold><mediamode a="x" b="false">abcdefgh</mediamode>
<pointlist size="8"><point><x>1</x><y>1</y></point><point><x>2</x><y>2</y></point></pointlist></area>
<area><index>2</index><threshold>12</threshold><mediamode a="x" b="FALSE">m</mediamode></area>
<area><index>3</index></area><area><index>4</index></area></areas></areadetectinfo>)");
    TAreaDetectInfo area;
    std::memset(&area, 0xee, sizeof area);
    int error = kUntouched;
    ASSERT_EQ(VYK_GetAreaDetectExit(&handle, &area, sizeof area, &error), 1);
    // The capability values come from the two attributes of each element under cap, the first into
    // Attr1 and the second into Attr2.
    EXPECT_EQ(+area.levelAttr1, 3u);
    EXPECT_EQ(+area.levelAttr2, 4u);
    EXPECT_EQ(+area.ratioAttr1, 5u);
    EXPECT_EQ(+area.thresholdAttr2, 8u);
    EXPECT_EQ(+area.select, 2u);
    // Read because both threshold capability values, 7 and 8, are non-zero; compare the second
    // reply in this test.
    EXPECT_EQ(+area.areaItems[0].threshold, 11u);
    // The second attribute, "false", switches the mode off. The item after it has "FALSE", which
    // does not match and leaves the mode on, although enabled elements are compared without regard
    // to case.
    EXPECT_EQ(+area.areaItems[0].mediamodeOn, 0);
    EXPECT_STREQ(area.areaItems[0].mediamode, "abcd") << "cut to the field";
    // The reply claims eight points and contains two. The count is cut to 6, and the points
    // without an element read as zero.
    EXPECT_EQ(+area.areaItems[0].pointCount, 6u) << "kept within the six points";
    EXPECT_EQ(+area.areaItems[0].points[1].y, 2u);
    EXPECT_EQ(+area.areaItems[0].points[2].x, 0u);
    EXPECT_EQ(+area.areaItems[1].mediamodeOn, 1) << "only \"false\" switches it off";
    // The reply does have a third and a fourth area, but select="2" limits how many are read, and
    // the record holds zeros for the rest.
    EXPECT_EQ(+area.areaItems[2].index, 0) << "beyond the count";
    EXPECT_EQ(+area.areaItems[3].index, 0);

    // A zero capability value closes the gate: no threshold is read.
    Reply("/zuvapi/event/1/thingsevt/leaveover",
          R"(<thingsevtinfo><cap><ratio a="1" b="2" c="3"/><threshold a="9" b="0" c="5"/></cap>
<areas a="x" b="9"><area><index>5</index><threshold>40</threshold></area></areas></thingsevtinfo>)");
    TThingsEvtInfo things{};
    ASSERT_EQ(VYK_GetObjectLeft(&handle, &things, sizeof things, &error), 1);
    EXPECT_EQ(+things.ratioAttr2, 2u);
    EXPECT_EQ(+things.ratioAttr3, 3u);
    EXPECT_EQ(+things.thresholdAttr2, 0u);
    EXPECT_EQ(+things.thresholdAttr3, 5u);
    // The attributes of areas are named a and b here, so the count is taken from the second one by
    // position, not by name. Its 9 is cut to 4.
    EXPECT_EQ(+things.select, 4u) << "kept within the four items";
    EXPECT_EQ(+things.areaItems[0].index, 5);
    // The reply gives 40 for this item, but the second capability value is 0, so the element is
    // skipped.
    EXPECT_EQ(+things.areaItems[0].threshold, 0u);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(EventGolden, SingleGetsReadValueAndCapabilityAttributes) {
    Reply("/zuvapi/event/1/sightchange",
          R"(<sightchangeinfo><enabled>True</enabled><alllevel lo="10" hi="90">50</alllevel>
<chkmode>a-mode-longer-than-fifteen</chkmode></sightchangeinfo>)");
    TSightChangeInfo sight;
    std::memset(&sight, 0xee, sizeof sight);
    int error = kUntouched;
    ASSERT_EQ(VYK_GetSightChange(&handle, &sight, sizeof sight, &error), 1);
    EXPECT_EQ(+sight.enabled, 1);
    // The names lo and hi are as good as any: the attributes fill Attr1 and Attr2 in the order
    // they are written.
    EXPECT_EQ(+sight.alllevelAttr1, 10u);
    EXPECT_EQ(+sight.alllevelAttr2, 90u);
    EXPECT_EQ(+sight.alllevel, 50u);
    // 15 characters and the terminator fit the field; the rest of the text is cut off.
    EXPECT_STREQ(sight.chkmode, "a-mode-longer-t");
    EXPECT_EQ(+sight.linkMode.a1Count, 0u) << "a missing linkage block stays zero";

    Reply("/zuvapi/event/1/virtualfocus",
          "<virtualfocusinfo><level only=\"4\">7</level>"
          "</virtualfocusinfo>");
    TVirtualFocusInfo focus;
    std::memset(&focus, 0xee, sizeof focus);
    ASSERT_EQ(VYK_GetVirtualFocus(&handle, &focus, sizeof focus, &error), 1);
    // A single attribute fills the first value, whatever its name.
    EXPECT_EQ(+focus.levelAttr1, 4u);
    EXPECT_EQ(+focus.levelAttr2, 0u) << "a missing attribute reads as 0";
    EXPECT_EQ(+focus.level, 7u);

    Reply("/zuvapi/event/1/facedetect", "<facedetectinfo><enabled>TRUE</enabled></facedetectinfo>");
    TFaceDetectInfo face{0};
    ASSERT_EQ(VYK_GetFaceDetect(&handle, &face, sizeof face, &error), 1);
    EXPECT_EQ(+face.enabled, 1);

    // A reply without the event element: the record is cleared, the call succeeds.
    Reply("/zuvapi/event/1/audioexception", "<other/>");
    TAudioExceptInfo audio;
    // The pattern makes the comparison with zero meaningful: the export has to clear the complete
    // record itself.
    std::memset(&audio, 0xee, sizeof audio);
    ASSERT_EQ(VYK_GetAudioExcept(&handle, &audio, sizeof audio, &error), 1);
    const TAudioExceptInfo zero{};
    EXPECT_EQ(std::memcmp(&audio, &zero, sizeof zero), 0);
    // Still untouched after the four calls in this test, so a missing element is not reported
    // through the error either.
    EXPECT_EQ(error, kUntouched);
}
