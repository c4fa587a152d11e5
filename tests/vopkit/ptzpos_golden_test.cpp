// The position, zoom, deviation check, forwarding and pattern exports: the exact requests they
// send, the records their readers fill from given replies, and the requests refused before
// anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devsim/ptz_model.h"
#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykptzpos.h"

using goldentest::Put;
using logintest::kUntouched;

namespace {

// Adds the one thing these tests share beyond the fixture: the expected POST of a ptzparam
// element. A test lists only the lines inside the element, and the fixture's Feature wraps them,
// so the expected text stays independent of the code that builds the real request.
class PtzPosGolden : public goldentest::GoldenTest {
protected:
    // The form with a path is for commands that do not go to the plain ptz path; here those are
    // the two recording events, which go to the stare path.
    std::string Command(const std::string& path, const std::vector<std::string>& lines) const {
        return Feature(path, "ptzparam", lines);
    }
    std::string Command(const std::vector<std::string>& lines) const {
        return Command("//zuvapi//video//ptz", lines);
    }
};

// The braces zero the record first, so the bytes after the event name are zero and a field left
// out of a request cannot show up as random data.
TPtzCoordinateInfo Coordinate(const char* event, int32_t x, int32_t y, uint8_t mutiple) {
    TPtzCoordinateInfo p{};
    p.x = x;
    p.y = y;
    p.mutiple = mutiple;
    Put(p.ptzevent, event);
    return p;
}

// Like Coordinate with a zoom added. The same record type serves both the ptz and the angle
// export, which differ in the event they accept.
TPtzCoordinateExParam CoordinateEx(const char* event, int32_t x, int32_t y, int32_t zoom,
                                   uint8_t mutiple) {
    TPtzCoordinateExParam p{};
    p.x = x;
    p.y = y;
    p.zoomratio = zoom;
    p.mutiple = mutiple;
    Put(p.ptzevent, event);
    return p;
}

// Gives each number a different value, so two fields swapped in the request would change the
// compared text. The sign of y also tells it from the tilt speed: -30 against 30.
TTessalyPtMoveParam PtMove(const char* event) {
    TTessalyPtMoveParam p{};
    p.x = 450;
    p.y = -30;
    p.mutiple = 10;
    p.panspeed = 20;
    p.tilspeed = 30;
    p.zoomratio = 12;
    // Filled with non-zero bytes on purpose: if they leaked into the request, the exact comparison
    // would fail, while zeros could go unnoticed.
    std::memset(p.reserved1, 0xEE, sizeof p.reserved1);  // never read
    std::memset(p.reserved2, 0xEE, sizeof p.reserved2);
    Put(p.ptzevent, event);
    return p;
}

// Looks at raw bytes rather than fields, so padding, reserved bytes and the tails of text fields
// must be zero as well. A size of 0 gives true.
bool Zero(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

// Both fields can cause a refusal: the event must be one the pattern export knows, and the scan
// path must lie within the pattern capacity.
TPtzPatternEvtParam PatternEvt(const char* event, uint8_t scanpath) {
    TPtzPatternEvtParam p{};
    p.scanpath = scanpath;
    Put(p.ptzevent, event);
    return p;
}

}  // namespace

// The event name decides which elements follow it. Values go out as stored: x = -100 with mutiple
// 10 is sent as -100 with the attribute 10, not divided to -10.
TEST_F(PtzPosGolden, EachSetPostsItsCommand) {
    LoggedIn();
    // The y of 7 must not appear in the request, since a pan event sends x alone. The tilt record
    // below does the reverse: its x of 5 is dropped and only y = -7 is sent.
    const auto pan = Coordinate("panposion_set", -100, 7, 10);
    const auto tilt = Coordinate("tiltposion_set", 5, -7, 1);
    const auto both = Coordinate("ptposion_set", 300, 450, 10);
    const auto ptz = CoordinateEx("ptz_set", 900, -45, 20, 10);
    const auto angle = CoordinateEx("tessaly_set_ptzangle", 1, 2, 3, 1);
    const auto move = PtMove("tessaly_set_ptmove");
    TPtzZoomRatioInfo ratio{};
    ratio.zoomratio = 40;
    // The two attributes are filled by the ratio reader. With 99 in both, a setter that wrote them
    // out would break the comparison with the single zoomratio line.
    ratio.zoomAttr1 = ratio.zoomAttr2 = 99;  // read only
    Put(ratio.ptzevent, "zoomratio_set");
    // The five events share one record form but not one path: starting and stopping a recording go
    // to the stare path, while preview, stop preview and delete go to the plain ptz path.
    const auto rec = PatternEvt("syncscan_rec", 2);
    const auto stoprec = PatternEvt("syncscan_stoprec", 2);
    const auto preview = PatternEvt("syncscan_preview", 2);
    const auto stop = PatternEvt("syncscan_stoppreview", 2);
    const auto del = PatternEvt("syncscan_delete", 2);
    const std::string stare = "//zuvapi//video//ptz//patterns//stare";
    // Each case holds a name, the call and the exact request; the last two arguments are the
    // expected return value and error. The calls hold references to the records above, so those
    // must outlive this statement.
    ExpectEachSent(
        {
            {"pan", [&](int* e) { return VYK_SetPtzCoorDinateEvt(&handle, &pan, 0, e); },
             Command({"<ptzevent>panposion_set</ptzevent>", "<x mutiple=\"10\">-100</x>"})},
            {"tilt", [&](int* e) { return VYK_SetPtzCoorDinateEvt(&handle, &tilt, 0, e); },
             Command({"<ptzevent>tiltposion_set</ptzevent>", "<y mutiple=\"1\">-7</y>"})},
            {"pan and tilt", [&](int* e) { return VYK_SetPtzCoorDinateEvt(&handle, &both, 0, e); },
             Command({"<ptzevent>ptposion_set</ptzevent>", "<x mutiple=\"10\">300</x>",
                      "<y mutiple=\"10\">450</y>"})},
            {"ptz", [&](int* e) { return VYK_SetPtzCoorDinateEX(&handle, &ptz, 0, e); },
             Command({"<ptzevent>ptz_set</ptzevent>", "<x mutiple=\"10\">900</x>",
                      "<y mutiple=\"10\">-45</y>", "<zoomratio>20</zoomratio>"})},
            {"angle", [&](int* e) { return VYK_SetTessalyPTZAngle(&handle, &angle, 0, e); },
             Command({"<ptzevent>tessaly_set_ptzangle</ptzevent>", "<x mutiple=\"1\">1</x>",
                      "<y mutiple=\"1\">2</y>", "<zoomratio>3</zoomratio>"})},
            {"pt move", [&](int* e) { return VYK_SetTessalyPTMove(&handle, &move, 0, e); },
             Command({"<ptzevent>tessaly_set_ptmove</ptzevent>", "<x mutiple=\"10\">450</x>",
                      "<y mutiple=\"10\">-30</y>", "<zoomratio>12</zoomratio>",
                      "<panspeed>20</panspeed>", "<tilspeed>30</tilspeed>"})},
            {"ratio", [&](int* e) { return VYK_SetPtzRatio(&handle, &ratio, 0, e); },
             Command({"<ptzevent>zoomratio_set</ptzevent>", "<zoomratio>40</zoomratio>"})},
            {"record", [&](int* e) { return VYK_SetPtzPatternEvt(&handle, &rec, 0, e); },
             Command(stare, {"<ptzevent>syncscan_rec</ptzevent>", "<scanpath>2</scanpath>"})},
            {"stop recording",
             [&](int* e) { return VYK_SetPtzPatternEvt(&handle, &stoprec, 0, e); },
             Command(stare, {"<ptzevent>syncscan_stoprec</ptzevent>", "<scanpath>2</scanpath>"})},
            {"preview", [&](int* e) { return VYK_SetPtzPatternEvt(&handle, &preview, 0, e); },
             Command({"<ptzevent>syncscan_preview</ptzevent>", "<scanpath>2</scanpath>"})},
            {"stop preview", [&](int* e) { return VYK_SetPtzPatternEvt(&handle, &stop, 0, e); },
             Command({"<ptzevent>syncscan_stoppreview</ptzevent>", "<scanpath>2</scanpath>"})},
            {"delete", [&](int* e) { return VYK_SetPtzPatternEvt(&handle, &del, 0, e); },
             Command({"<ptzevent>syncscan_delete</ptzevent>", "<scanpath>2</scanpath>"})},
        },
        1, kUntouched);
}

// An event that a position setter does not know is still posted, but with the event element alone.
// The refusal then comes from the camera, so the call returns 0 with the camera's status rather
// than a build error.
TEST_F(PtzPosGolden, OtherEventsAreSentAlone) {
    LoggedIn();
    // The numbers are non-zero so that a coordinate, factor or zoom added to an unknown event
    // would be seen in the request.
    const auto coord = Coordinate("position_get", 1, 2, 3);
    const auto ex = CoordinateEx("ptz_get", 1, 2, 3, 4);
    const auto angle = CoordinateEx("tessaly_get_ptzangle", 1, 2, 3, 4);
    const auto move = PtMove("tessaly_stop");
    // The camera knows none of them as sent.
    ExpectEachSent(
        {
            {"coordinate", [&](int* e) { return VYK_SetPtzCoorDinateEvt(&handle, &coord, 0, e); },
             Command({"<ptzevent>position_get</ptzevent>"})},
            {"ex", [&](int* e) { return VYK_SetPtzCoorDinateEX(&handle, &ex, 0, e); },
             Command({"<ptzevent>ptz_get</ptzevent>"})},
            {"angle", [&](int* e) { return VYK_SetTessalyPTZAngle(&handle, &angle, 0, e); },
             Command({"<ptzevent>tessaly_get_ptzangle</ptzevent>"})},
            {"pt move", [&](int* e) { return VYK_SetTessalyPTMove(&handle, &move, 0, e); },
             Command({"<ptzevent>tessaly_stop</ptzevent>"})},
        },
        0, devsim::kPtzRefusedStatus);
}

// These two exports do not use the ptzparam element: the forwarding target has its own element and
// path, and the deviation check has no element at all.
TEST_F(PtzPosGolden, TheForwardingTargetAndTheDeviationCheckArePosted) {
    LoggedIn();
    TPtzTransHttpInfo target{};
    Put(target.ip, "127.0.0.9");
    target.port = 8080;
    // The ampersand is there to test escaping: a raw one would make the body malformed XML, so
    // a=1&b=2 has to be sent with the entity &amp; in its place.
    Put(target.url, "/ptz/relay?a=1&b=2");
    ExpectSent(
        [&](int* e) { return VYK_SetPtzWSInfo(&handle, &target, 0, e); },
        Feature("//zuvapi//network//ptztranhttp", "ptztranhttpinfo",
                {"<ip>127.0.0.9</ip>", "<port>8080</port>", "<url>/ptz/relay?a=1&amp;b=2</url>"}));
    // The login document alone, without a feature element.
    ExpectSent([&](int* e) { return VYK_PtzDeviationCheck(&handle, e); },
               Post("//zuvapi//video//ptzdeviationcheck", ""));
}

// Only the requests matter here; what the readers store is tested separately. The outputs still
// have to be valid, because a null record or a short length is refused before anything is sent.
TEST_F(PtzPosGolden, EachGetAsksWithoutABody) {
    LoggedIn();
    TPtzCoordinateInfo coord{};
    // The call takes no size for this buffer, so the caller has to provide the full
    // VYK_PTZ_COORD_CAPS_BYTES. The length passed next to it is an output: other tests start it at
    // -1 and get the real length back.
    char caps[VYK_PTZ_COORD_CAPS_BYTES];
    int capsLen = 0;
    TPtzZoomRatioInfo ratio{};
    TPtzZoomAngleInfo angle{};
    TPtzDevCheckInfo check{};
    TPtzPatternsInfo patterns{};
    int count = 0;
    // The exports take different arguments, so each call is wrapped to take just the error
    // pointer. The angle call passes 0 where the coordinate, ratio and check calls pass a record
    // size, and is still sent.
    const struct {
        const char* name;
        std::function<int(int*)> call;
        std::string path;
    } cases[] = {
        {"coordinate",
         [&](int* e) {
             return VYK_GetPtzCoorDinate(&handle, &coord, sizeof coord, caps, &capsLen, e);
         },
         "//zuvapi//video//ptz//coordinate"},
        // The two paths ending in a blank are sent with it.
        {"ratio", [&](int* e) { return VYK_GetPtzRatio(&handle, &ratio, sizeof ratio, e); },
         "//zuvapi//video//ptz//zoomratio "},
        {"angle", [&](int* e) { return VYK_GetPtzHVangle(&handle, &angle, 0, e); },
         "//zuvapi//video//ptz//zoomangle"},
        {"check", [&](int* e) { return VYK_GetPtzDevCheckRlt(&handle, &check, sizeof check, e); },
         "//zuvapi//video//getcheckresult"},
        {"patterns", [&](int* e) { return VYK_GetPtzPatternsInfo(&handle, &patterns, &count, e); },
         "//zuvapi//video//ptz//patterns//info "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is compared character by character, so dropping the trailing blank of the ratio
        // or patterns path, or folding a double slash, fails the test.
        ExpectSent(c.call, goldentest::Head("GET", c.path, 0));
    }
}

// The attribute names in the replies are deliberately misleading. The zoom ratio carries
// second="7" before first="-3", and zoomAttr1 must become 7 because that attribute is written
// first; matching by name or sorting would give another result.
TEST_F(PtzPosGolden, ReadersTakeAttributesByPosition) {
    LoggedIn();
    // Replies are registered with single slashes and no trailing blank, although the requests use
    // double slashes and, for some paths, a blank. Only x carries mutiple here, so the record's
    // factor has to come from x.
    camera->SetReply("/zuvapi/video/ptz/coordinate",
                     "<ptzcoordinateinfo><x min=\"0\" max=\"3599\" mutiple=\"10\">-100</x>"
                     "<y b=\"-900\" a=\"900\">450</y></ptzcoordinateinfo>");
    camera->SetReply("/zuvapi/video/ptz/zoomratio",
                     "<ptzzoomratioinfo><zoomratio second=\"7\" first=\"-3\">20</zoomratio>"
                     "</ptzzoomratioinfo>");
    camera->SetReply("/zuvapi/video/ptz/zoomangle",
                     "<ptzzoomangle><x hi=\"6000\" lo=\"6\">300</x><y only=\"34\">170</y>"
                     "</ptzzoomangle>");
    // The finish flag is in capitals to show that TRUE counts as true, just like the lower-case
    // form used in the pattern lists.
    camera->SetReply("/zuvapi/video/getcheckresult",
                     "<getcheckinfo><mac>00:1a:2b:3c:4d:5e</mac><hvalue>-2</hvalue>"
                     "<vvalue>3</vvalue><finish>TRUE</finish></getcheckinfo>");
    int error = kUntouched;

    // A longer buffer than the record: all of it is cleared, the event too.
    struct {
        TPtzCoordinateInfo info;
        char more[8];
    } coord;
    // Filling with 0x55 makes clearing visible: a byte the reader skips stays 0x55 and fails the
    // checks for zero below. The other records are prepared in the same way.
    std::memset(&coord, 0x55, sizeof coord);
    char caps[VYK_PTZ_COORD_CAPS_BYTES];
    int capsLen = 0;
    // The length passed is that of the whole struct, the record plus 8 bytes. The reader clears as
    // many bytes as it is told, so a caller must not pass more than it owns.
    ASSERT_EQ(VYK_GetPtzCoorDinate(&handle, &coord.info, sizeof coord, caps, &capsLen, &error), 1);
    // The unary plus passes a promoted value instead of a reference to the field. A uint8_t such
    // as mutiple is then printed as the number 10 on failure, not as a control character.
    EXPECT_EQ(+coord.info.x, -100);
    EXPECT_EQ(+coord.info.y, 450);
    EXPECT_EQ(+coord.info.mutiple, 10);
    EXPECT_EQ(+coord.info.ptzevent[0], '\0');
    EXPECT_EQ(std::string(coord.more, sizeof coord.more), std::string(8, '\0'));
    // The caps text is made of the opening tags alone, joined without their values. Attributes
    // keep the order of the reply, and a blank stands before each closing bracket.
    const std::string tags = "<x min=\"0\" max=\"3599\" mutiple=\"10\" ><y b=\"-900\" a=\"900\" >";
    EXPECT_EQ(std::string(caps), tags);
    // The length leaves out the terminating null: 36 characters for the x tag and 21 for the y tag
    // give 57.
    EXPECT_EQ(capsLen, static_cast<int>(tags.size()));

    TPtzZoomRatioInfo ratio;
    std::memset(&ratio, 0x55, sizeof ratio);
    ASSERT_EQ(VYK_GetPtzRatio(&handle, &ratio, sizeof ratio, &error), 1);
    EXPECT_EQ(+ratio.zoomratio, 20);
    EXPECT_EQ(+ratio.zoomAttr1, 7);
    EXPECT_EQ(+ratio.zoomAttr2, -3);
    EXPECT_EQ(+ratio.ptzevent[0], '\0');

    TPtzZoomAngleInfo angle;
    std::memset(&angle, 0x55, sizeof angle);
    // A length of 0 does not stop this reader: the record is still cleared and filled in full, so
    // the caller must supply a whole TPtzZoomAngleInfo whatever length it passes.
    ASSERT_EQ(VYK_GetPtzHVangle(&handle, &angle, 0, &error), 1);
    EXPECT_EQ(+angle.x, 300);
    EXPECT_EQ(+angle.xAttr1, 6000);
    EXPECT_EQ(+angle.xAttr2, 6);
    EXPECT_EQ(+angle.y, 170);
    // The only attribute of y goes to the first slot whatever its name. The second slot must then
    // be 0, which shows that the 0x55 fill was cleared before reading.
    EXPECT_EQ(+angle.yAttr1, 34);
    EXPECT_EQ(+angle.yAttr2, 0);  // missing

    TPtzDevCheckInfo check;
    std::memset(&check, 0x55, sizeof check);
    ASSERT_EQ(VYK_GetPtzDevCheckRlt(&handle, &check, sizeof check, &error), 1);
    EXPECT_STREQ(check.mac, "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(+check.hvalue, -2);
    EXPECT_EQ(+check.vvalue, 3);
    EXPECT_EQ(+check.finish, 1);
    // One error variable serves all four calls and still holds its start value, so a successful
    // read does not write to it. Callers must go by the return value.
    EXPECT_EQ(error, kUntouched);
}

// The count is the size attribute limited to 0 through 4, not the number of items found. Flags are
// taken from the pattern items in order, up to that count, and the remaining flags stay 0.
TEST_F(PtzPosGolden, PatternFlagsFollowTheListWithinTheRecord) {
    LoggedIn();
    // In the first case, size 3 cuts off the fourth item although it is true. In the second, the
    // element named other is skipped without using a slot, so TRUE lands in flag 1 while the count
    // stays 4.
    const struct {
        const char* name;
        std::string list;
        uint8_t flags[4];
        int count;
    } cases[] = {
        {"three of four",
         "<patternslist size=\"3\"><pattern>true</pattern><pattern>false</pattern>"
         "<pattern>true</pattern><pattern>true</pattern></patternslist>",
         {1, 0, 1, 0},
         3},
        {"fewer items than the size",
         "<patternslist size=\"4\"><pattern>true</pattern><other>true</other>"
         "<pattern>TRUE</pattern></patternslist>",
         {1, 1, 0, 0},
         4},
        {"more than the record holds",
         "<patternslist size=\"9\"><pattern>true</pattern><pattern>true</pattern>"
         "<pattern>true</pattern><pattern>true</pattern><pattern>true</pattern></patternslist>",
         {1, 1, 1, 1},
         4},
        {"a negative size",
         "<patternslist size=\"-2\"><pattern>true</pattern></patternslist>",
         {0, 0, 0, 0},
         0},
        {"no size", "<patternslist><pattern>true</pattern></patternslist>", {0, 0, 0, 0}, 0},
        {"no list", "", {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply("/zuvapi/video/ptz/patterns/info",
                         "<patternsinfo><state>preview</state><scanindex>2</scanindex>" + c.list +
                             "</patternsinfo>");
        TPtzPatternsInfo info;
        std::memset(&info, 0x55, sizeof info);
        // Starts at -1 so that an expected 0 proves the call wrote the count, even when the list
        // or its size is absent.
        int count = -1;
        int error = kUntouched;
        // A missing list or a negative size is not an error: the call still returns 1, and state
        // and scanindex are read as usual.
        ASSERT_EQ(VYK_GetPtzPatternsInfo(&handle, &info, &count, &error), 1);
        EXPECT_STREQ(info.state, "preview");
        EXPECT_EQ(+info.scanindex, 2);
        EXPECT_EQ(std::vector<uint8_t>(info.pattern, info.pattern + 4),
                  std::vector<uint8_t>(c.flags, c.flags + 4));
        EXPECT_EQ(count, c.count);
    }
}

// A reply with the wrong root element counts as success with nothing in it: each reader returns 1,
// leaves its record all zero and does not touch the error. Callers cannot tell this from a reply
// of real zeros by the return value.
TEST_F(PtzPosGolden, AReplyWithoutItsElementLeavesClearedRecords) {
    LoggedIn();
    for (const char* path : {"/zuvapi/video/ptz/coordinate", "/zuvapi/video/ptz/zoomratio",
                             "/zuvapi/video/ptz/zoomangle", "/zuvapi/video/getcheckresult",
                             "/zuvapi/video/ptz/patterns/info"}) {
        // The wrong document still holds an x element with an attribute and the value 5. A reader
        // that searched for x at any depth, without checking the root, would pick it up and fail
        // the zero checks.
        camera->SetReply(path, "<other><x a=\"1\">5</x></other>");
    }
    int error = kUntouched;
    TPtzCoordinateInfo coord;
    std::memset(&coord, 0x55, sizeof coord);
    char caps[VYK_PTZ_COORD_CAPS_BYTES];
    int capsLen = -1;
    EXPECT_EQ(VYK_GetPtzCoorDinate(&handle, &coord, sizeof coord, caps, &capsLen, &error), 1);
    EXPECT_TRUE(Zero(&coord, sizeof coord));
    EXPECT_EQ(capsLen, 0);
    // The buffer was not initialised, so the reader itself must write the terminator even when
    // there are no tags to copy.
    EXPECT_STREQ(caps, "");
    TPtzZoomRatioInfo ratio;
    std::memset(&ratio, 0x55, sizeof ratio);
    EXPECT_EQ(VYK_GetPtzRatio(&handle, &ratio, sizeof ratio, &error), 1);
    EXPECT_TRUE(Zero(&ratio, sizeof ratio));
    TPtzZoomAngleInfo angle;
    std::memset(&angle, 0x55, sizeof angle);
    EXPECT_EQ(VYK_GetPtzHVangle(&handle, &angle, 0, &error), 1);
    EXPECT_TRUE(Zero(&angle, sizeof angle));
    TPtzDevCheckInfo check;
    std::memset(&check, 0x55, sizeof check);
    EXPECT_EQ(VYK_GetPtzDevCheckRlt(&handle, &check, sizeof check, &error), 1);
    EXPECT_TRUE(Zero(&check, sizeof check));
    TPtzPatternsInfo patterns;
    std::memset(&patterns, 0x55, sizeof patterns);
    int count = -1;
    EXPECT_EQ(VYK_GetPtzPatternsInfo(&handle, &patterns, &count, &error), 1);
    EXPECT_TRUE(Zero(&patterns, sizeof patterns));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(error, kUntouched);
}

// Each case has one bad argument while the others are acceptable, so the refusal can be traced to
// it. All of them return 0 with VYK_ERR_BUILD, and the empty request text means nothing may be
// sent.
TEST_F(PtzPosGolden, RequestsThatCannotBeBuiltSendNothing) {
    LoggedIn();
    TPtzCoordinateInfo coord{};
    char caps[VYK_PTZ_COORD_CAPS_BYTES];
    int capsLen = 0;
    TPtzZoomRatioInfo ratio{};
    TPtzDevCheckInfo check{};
    TPtzPatternsInfo patterns{};
    int count = 0;
    // Unlike the position setters, the pattern export does not forward an event it does not know.
    // The scan path of 1 is kept in range so that only the event can be the cause.
    const auto unknown = PatternEvt("syncscan_start", 1);
    // The event is a known one, so the refusal comes from the number alone, which is one past the
    // capacity.
    const auto beyond = PatternEvt("syncscan_rec", VYK_PTZ_PATTERNS + 1);
    // Lengths of 23, 12 and 73 are refused as too short for their records. The -1 checks that
    // lengths are treated as signed: compared as unsigned it would become a huge value and pass.
    ExpectEachSent(
        {
            {"coordinate record",
             [&](int* e) { return VYK_GetPtzCoorDinate(&handle, nullptr, 24, caps, &capsLen, e); },
             ""},
            {"coordinate caps",
             [&](int* e) {
                 // The caps buffer and its length are both required even when the record is good;
                 // a caller that wants only the position must still supply them.
                 return VYK_GetPtzCoorDinate(&handle, &coord, sizeof coord, nullptr, &capsLen, e);
             },
             ""},
            {"coordinate caps length",
             [&](int* e) {
                 return VYK_GetPtzCoorDinate(&handle, &coord, sizeof coord, caps, nullptr, e);
             },
             ""},
            {"coordinate short",
             [&](int* e) { return VYK_GetPtzCoorDinate(&handle, &coord, 23, caps, &capsLen, e); },
             ""},
            {"ratio record", [&](int* e) { return VYK_GetPtzRatio(&handle, nullptr, 44, e); }, ""},
            {"ratio short", [&](int* e) { return VYK_GetPtzRatio(&handle, &ratio, 12, e); }, ""},
            {"angle", [&](int* e) { return VYK_GetPtzHVangle(&handle, nullptr, 24, e); }, ""},
            {"check short", [&](int* e) { return VYK_GetPtzDevCheckRlt(&handle, &check, 73, e); },
             ""},
            {"check negative",
             [&](int* e) { return VYK_GetPtzDevCheckRlt(&handle, &check, -1, e); }, ""},
            {"patterns record",
             [&](int* e) { return VYK_GetPtzPatternsInfo(&handle, nullptr, &count, e); }, ""},
            {"patterns count",
             [&](int* e) { return VYK_GetPtzPatternsInfo(&handle, &patterns, nullptr, e); }, ""},
            {"set coordinate",
             [&](int* e) { return VYK_SetPtzCoorDinateEvt(&handle, nullptr, 0, e); }, ""},
            {"set ex", [&](int* e) { return VYK_SetPtzCoorDinateEX(&handle, nullptr, 0, e); }, ""},
            {"set angle", [&](int* e) { return VYK_SetTessalyPTZAngle(&handle, nullptr, 0, e); },
             ""},
            {"set move", [&](int* e) { return VYK_SetTessalyPTMove(&handle, nullptr, 0, e); }, ""},
            {"set ratio", [&](int* e) { return VYK_SetPtzRatio(&handle, nullptr, 0, e); }, ""},
            {"forwarding", [&](int* e) { return VYK_SetPtzWSInfo(&handle, nullptr, 0, e); }, ""},
            {"pattern", [&](int* e) { return VYK_SetPtzPatternEvt(&handle, nullptr, 0, e); }, ""},
            {"unknown pattern event",
             [&](int* e) { return VYK_SetPtzPatternEvt(&handle, &unknown, 0, e); }, ""},
            {"pattern beyond the capacity",
             [&](int* e) { return VYK_SetPtzPatternEvt(&handle, &beyond, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}
