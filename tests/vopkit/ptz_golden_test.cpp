// The PTZ command document: every event of the vocabulary with the values it is sent with, and
// the exact requests of the exports that send nothing but a command.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/xmlprinter.h"
#include "devsim/ptz_model.h"
#include "golden_fixture.h"
#include "requests/ptz/ptz_command.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykptz.h"

using goldentest::Put;
using logintest::kUntouched;

namespace {

// The printed "ptzparam" element holding the command.
std::string Printed(const PtzCommand& cmd) {
    cgixml::XmlDocument doc;
    // The document allocates the node, and the node has to be attached before printing, since the
    // printer starts from the document.
    cgixml::XmlNode* ptzparam = doc.allocate_node(rapidxml::node_element, "ptzparam");
    doc.append_node(ptzparam);
    // An ASSERT would not compile here, because it returns without a value and this function
    // returns a string.
    EXPECT_TRUE(WritePtzCommand(doc, ptzparam, cmd));
    std::string out;
    cgixml::PrintXml(out, doc);
    return out;
}

// The element as the printer writes it, holding the event and then the lines.
std::string Expected(const std::string& event, const std::vector<std::string>& lines) {
    // Children are indented by one tab, and an empty line follows the closing tag. The comparison
    // is exact, so this white space must match the printer's.
    std::string text = "<ptzparam>\n\t<ptzevent>" + event + "</ptzevent>\n";
    for (const std::string& line : lines) {
        text += "\t" + line + "\n";
    }
    return text + "</ptzparam>\n\n";
}

// The event is kept apart from the command because the printed form can differ: "a<b&c" is printed
// as "a&lt;b&amp;c".
struct VocabularyCase {
    std::string name;
    PtzCommand cmd;
    std::string event;  // as printed
    std::vector<std::string> lines;
};

// Stands for a command that carries its event and no values, which is what most builders here make
// of an event they do not know.
const std::vector<std::string> kNone;

}  // namespace

TEST(PtzVocabulary, EachEventIsSentWithItsValuesInOrder) {
    std::vector<VocabularyCase> cases;
    // All eight directions send both speeds, pan before tilt, including the ones that move along a
    // single axis.
    for (const char* move : {"moveup", "movedown", "moveleft", "moveright", "move_rightup",
                             "move_rightdown", "move_leftup", "move_leftdown"}) {
        cases.push_back({move,
                         Command_PtzMove(move, 5, 7),
                         move,
                         {"<panspeed>5</panspeed>", "<tilspeed>7</tilspeed>"}});
    }
    // The tilt speed is not sent with a zoom or focus event.
    for (const char* lens :
         {"zoomtele", "zoomwide", "zoomstop", "focusnear", "focusfar", "focusstop"}) {
        // The first speed goes out under another name: 3 becomes ispspeed and the 9 is dropped.
        cases.push_back({lens, Command_PtzMove(lens, 3, 9), lens, {"<ispspeed>3</ispspeed>"}});
    }
    // The event text decides which values are sent, not the arguments given. "panposion_set" sends
    // x alone, "tiltposion_set" y alone and "ptposion_set" both; a preset's name goes out with
    // "preset_set" but not with "preset_call". The multiplier is not applied to the number but
    // sent beside it as an attribute: -100 with 10 gives <x mutiple="10">-100</x>. Most builders
    // also have a row with an event that is not theirs, which must pass through without values.
    // The spellings "mutiple", "tilspeed" and "panposion_set" are compared as they stand.
    const std::vector<VocabularyCase> more = {
        {"fastest move",
         Command_PtzMove("moveright", 65535, 0),
         "moveright",
         {"<panspeed>65535</panspeed>", "<tilspeed>0</tilspeed>"}},
        // Events are compared as whole texts and by case: these are someone else's events.
        {"a stop", Command_PtzMove("movestop", 5, 7), "movestop", kNone},
        {"another case", Command_PtzMove("MoveUp", 5, 7), "MoveUp", kNone},
        {"a longer text", Command_PtzMove("moveup2", 5, 7), "moveup2", kNone},
        {"markup", Command_PtzMove("a<b&c", 5, 7), "a&lt;b&amp;c", kNone},
        {"scan", Command_PtzScan("scan_start", "hscan"), "scan_start", {"<mode>hscan</mode>"}},
        {"zone zoom",
         Command_PtzZoneZoom("zonezoom_in", 640, 480, 4294967295u, 0),
         "zonezoom_in",
         {"<zoomwidth>640</zoomwidth>", "<zoomheight>480</zoomheight>", "<x>4294967295</x>",
          "<y>0</y>"}},
        {"go to point",
         Command_PtzGotoPoint("gotopoint", 0, 255),
         "gotopoint",
         {"<x>0</x>", "<y>255</y>"}},
        {"wiper open", Command_SetPtzWiper(true), "wiper_set", {"<mode>open</mode>"}},
        {"wiper close", Command_SetPtzWiper(false), "wiper_set", {"<mode>close</mode>"}},
        {"refactory", Command_SetPtzRefactory("ptz_refactory"), "ptz_refactory", kNone},
        {"preset set",
         Command_SetPtzPreset("preset_set", 300, "gate"),
         "preset_set",
         {"<preset>300</preset>", "<name>gate</name>"}},
        {"preset call",
         Command_SetPtzPreset("preset_call", 3, "gate"),
         "preset_call",
         {"<preset>3</preset>"}},
        {"key limit on",
         Command_SetPtzLimit("manuallimitswitch_set", 1, 0),
         "manuallimitswitch_set",
         {"<mode>open</mode>"}},
        // Only 1 opens a switch; the other switch's flag does not count.
        {"key limit 2",
         Command_SetPtzLimit("manuallimitswitch_set", 2, 1),
         "manuallimitswitch_set",
         {"<mode>close</mode>"}},
        {"scan limit on",
         Command_SetPtzLimit("scanlimitswitch_set", 0, 1),
         "scanlimitswitch_set",
         {"<mode>open</mode>"}},
        {"scan limit 2",
         Command_SetPtzLimit("scanlimitswitch_set", 1, 2),
         "scanlimitswitch_set",
         {"<mode>close</mode>"}},
        {"other limit", Command_SetPtzLimit("limit_clear", 1, 1), "limit_clear", kNone},
        {"cruise",
         Command_SetPtzPathCruiseEvent("pathcruise_start", 4),
         "pathcruise_start",
         {"<cruisepath>4</cruisepath>"}},
        {"pan",
         Command_SetPtzCoorDinateEvt("panposion_set", -100, 7, 10),
         "panposion_set",
         {"<x mutiple=\"10\">-100</x>"}},
        {"tilt",
         Command_SetPtzCoorDinateEvt("tiltposion_set", -100, -7, 255),
         "tiltposion_set",
         {"<y mutiple=\"255\">-7</y>"}},
        {"pan and tilt",
         Command_SetPtzCoorDinateEvt("ptposion_set", 1, 2, 3),
         "ptposion_set",
         {"<x mutiple=\"3\">1</x>", "<y mutiple=\"3\">2</y>"}},
        {"other position", Command_SetPtzCoorDinateEvt("position_get", 1, 2, 3), "position_get",
         kNone},
        {"ptz",
         Command_SetPtzCoorDinateEX("ptz_set", 1, -2, -30, 100),
         "ptz_set",
         {"<x mutiple=\"100\">1</x>", "<y mutiple=\"100\">-2</y>", "<zoomratio>-30</zoomratio>"}},
        {"other ptz", Command_SetPtzCoorDinateEX("ptz_get", 1, -2, -30, 100), "ptz_get", kNone},
        {"angle",
         Command_SetTessalyPTZAngle("tessaly_set_ptzangle", 5, 6, 7, 1),
         "tessaly_set_ptzangle",
         {"<x mutiple=\"1\">5</x>", "<y mutiple=\"1\">6</y>", "<zoomratio>7</zoomratio>"}},
        {"other angle", Command_SetTessalyPTZAngle("ptz_set", 5, 6, 7, 1), "ptz_set", kNone},
        {"pt move",
         Command_SetTessalyPTMove("tessaly_set_ptmove", 5, 6, 2, -1, 20, 30),
         "tessaly_set_ptmove",
         {"<x mutiple=\"2\">5</x>", "<y mutiple=\"2\">6</y>", "<zoomratio>-1</zoomratio>",
          "<panspeed>20</panspeed>", "<tilspeed>30</tilspeed>"}},
        {"other pt move", Command_SetTessalyPTMove("moveup", 5, 6, 2, -1, 20, 30), "moveup", kNone},
        {"ratio",
         Command_SetPtzRatio("zoomratio_set", -4),
         "zoomratio_set",
         {"<zoomratio>-4</zoomratio>"}},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    // These are added separately because their builder returns an optional, while the other
    // builders return a command directly.
    for (const char* pattern : {"syncscan_rec", "syncscan_stoprec", "syncscan_delete",
                                "syncscan_preview", "syncscan_stoppreview"}) {
        const std::optional<PtzCommand> cmd = Command_SetPtzPatternEvt(pattern, 2);
        // Stops the test before the dereference below, which is undefined for an empty optional.
        ASSERT_TRUE(cmd.has_value()) << pattern;
        cases.push_back({pattern, *cmd, pattern, {"<scanpath>2</scanpath>"}});
    }
    for (const VocabularyCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Printed(c.cmd), Expected(c.event, c.lines));
    }
}

TEST(PtzVocabulary, PatternEventsChooseTheirPathAndRefuseOthers) {
    // Recording and its stop have a path of their own; the other three pattern events use the
    // general PTZ path. STREQ compares the characters, where EQ would compare the pointers.
    EXPECT_STREQ(PtzPatternPath("syncscan_rec"), "//zuvapi//video//ptz//patterns//stare");
    EXPECT_STREQ(PtzPatternPath("syncscan_stoprec"), "//zuvapi//video//ptz//patterns//stare");
    for (const char* other : {"syncscan_delete", "syncscan_preview", "syncscan_stoppreview"}) {
        EXPECT_STREQ(PtzPatternPath(other), "//zuvapi//video//ptz") << other;
    }
    // The match is on the whole text and by case: an empty text, a shorter one, capitals and a
    // trailing space are all refused. This is stricter than the other builders, which let an
    // unknown event through without values.
    for (const char* refused : {"", "syncscan", "SYNCSCAN_REC", "syncscan_rec "}) {
        EXPECT_FALSE(Command_SetPtzPatternEvt(refused, 1).has_value()) << refused;
    }
}

TEST(PtzVocabulary, AnEventTextMustEndWithinTheLimit) {
    // Exactly the limit in size and without a zero byte, so a reader that went one step further
    // would leave the buffer.
    std::vector<char> text(kPtzTextLimit, 'e');
    EXPECT_FALSE(PtzTailText(text.data()).has_value());
    EXPECT_FALSE(PtzTailText(nullptr).has_value());
    // With the last byte as terminator the text is as long as it may be: the limit less one.
    text.back() = '\0';
    EXPECT_EQ(PtzTailText(text.data())->size(), kPtzTextLimit - 1);
}

namespace {

class PtzGolden : public goldentest::GoldenTest {
protected:
    // Fixes the path and the root element, so a case lists the children alone, starting with the
    // event.
    std::string Command(const std::vector<std::string>& lines) const {
        return Feature("//zuvapi//video//ptz", "ptzparam", lines);
    }
};

// Builds a move record. The event may fill its field completely, leaving no terminator between it
// and the speeds; TextsAreReadWithinTheirFields relies on that.
TPtzMoveParam Move(const std::string& event, uint16_t speed, uint16_t tiltSpeed) {
    TPtzMoveParam p{};
    Put(p.ptzevent, event);
    p.speed = speed;
    p.reserved[0] = p.reserved[1] = 0xEE;  // never read
    p.tiltSpeed = tiltSpeed;
    return p;
}

}  // namespace

TEST_F(PtzGolden, EachExportPostsItsCommand) {
    LoggedIn();
    // The three move records share one export and differ by event: "moveup" sends both speeds,
    // "zoomtele" the first, "movestop" neither, although its record holds 5 and 7.
    const TPtzMoveParam up = Move("moveup", 5, 7);
    const TPtzMoveParam tele = Move("zoomtele", 3, 9);
    const TPtzMoveParam stop = Move("movestop", 5, 7);
    TPtzScanParam scan{};
    Put(scan.ptzevent, "scan_start");
    Put(scan.mode, "fullviewscan");
    TPtzZoneZoomParam zone{};
    Put(zone.ptzevent, "zonezoom_in");
    zone.zoomwidth = 640;
    zone.zoomheight = 480;
    zone.x = 100;
    // The largest value of 32 bits, expected as 4294967295 and not as -1.
    zone.y = 4294967295u;
    TPtzGotoPointParam point{};
    Put(point.ptzevent, "gotopoint");
    point.x = 0;
    point.y = 255;
    // The wiper opens for a value that is not zero, so 2 opens it. This differs from the limit
    // switches above, where 2 closes.
    const uint8_t two = 2;
    const uint8_t zero = 0;
    ExpectEachSent(
        {
            {"move", [&](int* e) { return VYK_PtzMove(&handle, &up, 0, e); },
             Command({"<ptzevent>moveup</ptzevent>", "<panspeed>5</panspeed>",
                      "<tilspeed>7</tilspeed>"})},
            {"zoom", [&](int* e) { return VYK_PtzMove(&handle, &tele, 0, e); },
             Command({"<ptzevent>zoomtele</ptzevent>", "<ispspeed>3</ispspeed>"})},
            {"stop", [&](int* e) { return VYK_PtzMove(&handle, &stop, 0, e); },
             Command({"<ptzevent>movestop</ptzevent>"})},
            {"scan", [&](int* e) { return VYK_PtzScan(&handle, &scan, 0, e); },
             Command({"<ptzevent>scan_start</ptzevent>", "<mode>fullviewscan</mode>"})},
            {"zone", [&](int* e) { return VYK_PtzZoneZoom(&handle, &zone, 0, e); },
             Command({"<ptzevent>zonezoom_in</ptzevent>", "<zoomwidth>640</zoomwidth>",
                      "<zoomheight>480</zoomheight>", "<x>100</x>", "<y>4294967295</y>"})},
            {"point", [&](int* e) { return VYK_PtzGotoPoint(&handle, &point, 0, e); },
             Command({"<ptzevent>gotopoint</ptzevent>", "<x>0</x>", "<y>255</y>"})},
            {"wiper 2", [&](int* e) { return VYK_SetPtzWiper(&handle, &two, 0, e); },
             Command({"<ptzevent>wiper_set</ptzevent>", "<mode>open</mode>"})},
            {"wiper 0", [&](int* e) { return VYK_SetPtzWiper(&handle, &zero, 0, e); },
             Command({"<ptzevent>wiper_set</ptzevent>", "<mode>close</mode>"})},
            {"refactory",
             [&](int* e) { return VYK_SetPtzRefactory(&handle, "ptz_refactory", 0, e); },
             Command({"<ptzevent>ptz_refactory</ptzevent>"})},
        },
        1, kUntouched);
}

TEST_F(PtzGolden, TextsAreReadWithinTheirFields) {
    LoggedIn();
    // An event filling its field goes out whole, the speed bytes after it are not text; a mode
    // filling its field likewise. The camera knows neither.
    const TPtzMoveParam full = Move(std::string(17, 'm'), 1, 2);
    TPtzScanParam scan{};
    Put(scan.ptzevent, "scan_start");
    // Fills all 32 bytes and leaves no terminator, so the reader must stop at the end of the
    // field.
    std::memset(scan.mode, 'h', sizeof(scan.mode));
    // Both requests are built and sent. The result of 0 and the status come from the camera's
    // refusal, in contrast to the build error of requests that never leave.
    ExpectEachSent({{"event", [&](int* e) { return VYK_PtzMove(&handle, &full, 0, e); },
                     Command({"<ptzevent>" + std::string(17, 'm') + "</ptzevent>"})},
                    {"mode", [&](int* e) { return VYK_PtzScan(&handle, &scan, 0, e); },
                     Command({"<ptzevent>scan_start</ptzevent>",
                              "<mode>" + std::string(32, 'h') + "</mode>"})}},
                   0, devsim::kPtzRefusedStatus);
}

TEST_F(PtzGolden, RequestsThatCannotBeBuiltSendNothing) {
    LoggedIn();
    // A text without its terminator within the limit, in a buffer of exactly that size.
    std::vector<char> endless(VYK_PTZ_TEXT_LIMIT, 'r');
    // One that ends in time but cannot fit the request's buffer.
    std::vector<char> huge(VYK_PTZ_TEXT_LIMIT - 1, 'r');
    // With the zero added the buffer has exactly VYK_PTZ_TEXT_LIMIT bytes. The text therefore
    // passes the check for a terminator, and the refusal has to come from the later step that
    // builds the request.
    huge.push_back('\0');
    // A null pointer, a text without an end and one that is too long all give the same answer:
    // result 0, VYK_ERR_BUILD and no request.
    ExpectEachSent(
        {
            {"move", [&](int* e) { return VYK_PtzMove(&handle, nullptr, 0, e); }, ""},
            {"scan", [&](int* e) { return VYK_PtzScan(&handle, nullptr, 0, e); }, ""},
            {"zone", [&](int* e) { return VYK_PtzZoneZoom(&handle, nullptr, 0, e); }, ""},
            {"point", [&](int* e) { return VYK_PtzGotoPoint(&handle, nullptr, 0, e); }, ""},
            {"wiper", [&](int* e) { return VYK_SetPtzWiper(&handle, nullptr, 0, e); }, ""},
            {"refactory", [&](int* e) { return VYK_SetPtzRefactory(&handle, nullptr, 0, e); }, ""},
            {"endless", [&](int* e) { return VYK_SetPtzRefactory(&handle, endless.data(), 0, e); },
             ""},
            {"huge", [&](int* e) { return VYK_SetPtzRefactory(&handle, huge.data(), 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(PtzGolden, TheLoginIsLookedUpBeforeTheSlots) {
    // A device never logged in reports 6 even when no slot is free.
    int never = CameraHandle();
    // Holds its slots until the end of the test, so they are still taken during the call. If the
    // slot were sought first, the call would report a different error from the one expected here.
    logintest::SlotHog hog(3);
    const TPtzMoveParam up = Move("moveup", 1, 1);
    int error = kUntouched;
    EXPECT_EQ(VYK_PtzMove(&never, &up, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_NOT_LOGIN);
    // Nothing at all reached the camera: the missing login is noticed before a request is sent,
    // and the call does not try to log in by itself.
    EXPECT_TRUE(camera->Journal().empty());
}
