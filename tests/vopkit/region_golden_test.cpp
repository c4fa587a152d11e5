// The exact requests of the privacy-mask, region-of-interest and encoder-cut exports, written by
// hand from the request forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykregion.h"

using goldentest::Put;
using logintest::kUntouched;

namespace {

// Checks the requests for areas drawn on video source 1, building the expected body as a list of
// lines. Masks and Roi fill the records, PutHead sets the fields that the three kinds have in
// common, and HeadLines and PointLines write the matching lines, which Feature turns into a full
// request. The filling and the writing helpers repeat the same numbers and formulas by hand, so a
// change in one needs the same change in its partner. ExpectEachSent then runs the calls and
// compares return value and error code too.
class RegionGolden : public goldentest::GoldenTest {};

// The 1 in these paths is the video source, so the records set videosource to 1 and the gets pass
// a source whose low byte is 1.
constexpr char kShield[] = "//zuvapi//video//1//shield";
constexpr char kRoi[] = "//zuvapi//video//1//roi";
constexpr char kCut[] = "//zuvapi//video//1//enccut";

// The lines of the switch and the sizes, as every region set sends them, a text between them
// for the masks and the region.
std::vector<std::string> HeadLines(const std::string& enabled, const std::string& textLine) {
    // Lines carry no indentation of the feature element itself; only depth below its children is
    // written here and in PointLines.
    std::vector<std::string> lines = {"<enabled>" + enabled + "</enabled>"};
    // The encoder cut passes an empty text because it has no such element; nothing may appear in
    // its place.
    if (!textLine.empty()) {
        lines.push_back(textLine);
    }
    // These sizes mirror the values in PutHead and must be kept equal to them.
    for (const char* l : {"<vgawidth>704</vgawidth>", "<vgaheight>576</vgaheight>",
                          "<widthmin>16</widthmin>", "<heightmin>65535</heightmin>"}) {
        lines.push_back(l);
    }
    return lines;
}

// A template because the mask, region and cut structures are separate types that share these field
// names.
template <typename T>
void PutHead(T& info, uint8_t enabled) {
    info.enabled = enabled;
    info.vgawidth = 704;
    info.vgaheight = 576;
    info.widthmin = 16;
    // The largest unsigned 16-bit value, which must come out as 65535 and not as a negative
    // number.
    info.heightmin = 65535;
}

// The lines of one area's points (depth relative to the feature element's children).
std::vector<std::string> PointLines(const std::string& indent, const std::string& type,
                                    const std::vector<std::pair<int, int>>& points) {
    // The type goes in as given, so a caller must pass it already escaped, as the mask test does
    // with a&quot;&lt;b. The size is the number of points listed.
    const std::string tag =
        indent + "<points size=\"" + std::to_string(points.size()) + "\" type=\"" + type + "\"";
    // Without points the element is still there, closed in itself: size="0" and no children.
    if (points.empty()) {
        return {tag + "/>"};
    }
    std::vector<std::string> lines = {tag + ">"};
    for (const auto& [x, y] : points) {
        lines.push_back(indent + "\t<point>");
        lines.push_back(indent + "\t\t<x>" + std::to_string(x) + "</x>");
        lines.push_back(indent + "\t\t<y>" + std::to_string(y) + "</y>");
        lines.push_back(indent + "\t</point>");
    }
    lines.push_back(indent + "</points>");
    return lines;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    // The two vectors must be different objects, since inserting a vector's own range into itself
    // is not allowed.
    to.insert(to.end(), lines.begin(), lines.end());
}

// Fills all four masks whatever areacount says, so that a request carrying more than the first
// areacount masks would show up as extra lines.
TVideoShieldParam Masks(uint8_t areacount) {
    TVideoShieldParam p{};
    p.videosource = 1;
    PutHead(p.info, 1);
    Put(p.info.allcolor, "black");
    p.info.areacount = areacount;
    const struct {
        const char* type;
        // One row for each mask the record holds; the loop below indexes this table up to
        // VYK_SHIELD_AREAS. The second type needs escaping, and the fourth mask has no points.
        uint8_t count;
    } masks[] = {{"rect", 4}, {"a\"<b", 3}, {"poly", 8}, {"none", 0}};
    for (size_t i = 0; i < VYK_SHIELD_AREAS; ++i) {
        TVideoShieldArea& a = p.info.area[i];
        // Name and colour are given text on purpose: were they empty, the test could not tell
        // whether they are really left out.
        Put(a.name, "not sent");
        Put(a.color, "not sent");
        Put(a.type, masks[i].type);
        a.pointcount = masks[i].count;
        // Fills every point slot, also those beyond pointcount, so that sending too many points is
        // noticed.
        for (size_t j = 0; j < VYK_SHIELD_POINTS; ++j) {
            // Distinct coordinates show which mask and point a value came from: mask 1, point 2 is
            // x 102, y 152.
            a.x[j] = static_cast<uint16_t>(100 * i + j);
            a.y[j] = static_cast<uint16_t>(100 * i + j + 50);
        }
    }
    return p;
}

// Repeats the coordinate formula of Masks. MaskPoints(1, 3) gives (100,150), (101,151) and
// (102,152).
std::vector<std::pair<int, int>> MaskPoints(size_t i, size_t count) {
    std::vector<std::pair<int, int>> out;
    for (size_t j = 0; j < count; ++j) {
        out.emplace_back(static_cast<int>(100 * i + j), static_cast<int>(100 * i + j + 50));
    }
    return out;
}

// The switch is passed on as a raw byte, which lets a test use 2 as well as 0 and 1. A pointcount
// above the array size is stored but never used as a loop bound, so Roi(1, 5) stays within the
// arrays.
TVideoRoiParam Roi(uint8_t enabled, uint8_t pointcount) {
    TVideoRoiParam p{};
    p.videosource = 1;
    PutHead(p.info, enabled);
    Put(p.info.codelevel, "high");
    Put(p.info.type, "rect");
    p.info.pointcount = pointcount;
    for (size_t j = 0; j < VYK_ROI_POINTS; ++j) {
        p.info.x[j] = static_cast<uint16_t>(10 + j);
        p.info.y[j] = static_cast<uint16_t>(20 + j);
    }
    return p;
}

}  // namespace

// Unlike the recording gets, these are sent as POST with the login document and no feature
// element. The null cases show that the output record is checked before anything is sent.
TEST_F(RegionGolden, GetsAskWithTheLoginDocumentOnTheSourcesPath) {
    LoggedIn();
    TVideoShieldInfo shield{};
    TVideoRoiInfo roi{};
    TVideoEncCutInfo cut{};
    int32_t len = 0;
    char capText[VYK_CAPTEXT_BYTES] = {};
    int32_t capTextLen = 0;
    ExpectEachSent(
        {
            {"masks",
             [&](int* e) {
                 return VYK_GetVideoShield(&handle, 1, &shield, &len, capText, &capTextLen, e);
             },
             Post(kShield, "")},
            // Only the low eight bits of the source go into the path.
            {"region of interest, low bits",
             [&](int* e) { return VYK_GetVideoRoi(&handle, 0x101, &roi, &len, e); },
             Post(kRoi, "")},
            {"encoder cut", [&](int* e) { return VYK_GetVideoEncCut(&handle, 1, &cut, &len, e); },
             Post(kCut, "")},
        },
        1, kUntouched);

    ExpectEachSent(
        {
            {"null masks",
             [&](int* e) {
                 return VYK_GetVideoShield(&handle, 1, nullptr, &len, capText, &capTextLen, e);
             },
             ""},
            {"null region", [&](int* e) { return VYK_GetVideoRoi(&handle, 1, nullptr, &len, e); },
             ""},
            {"null cut", [&](int* e) { return VYK_GetVideoEncCut(&handle, 1, nullptr, &len, e); },
             ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(RegionGolden, MaskSetsSendTheFirstAreacountMasksWithoutNameAndColour) {
    LoggedIn();
    const TVideoShieldParam two = Masks(2);
    const TVideoShieldParam none = Masks(0);

    std::vector<std::string> twoLines = HeadLines("true", "<allcolor>black</allcolor>");
    twoLines.push_back("<arealist max=\"4\" size=\"2\">");
    twoLines.push_back("\t<area>");
    Append(twoLines, PointLines("\t\t", "rect", MaskPoints(0, 4)));
    twoLines.push_back("\t</area>");
    twoLines.push_back("\t<area>");
    // The raw type a"<b must arrive with its quote and angle bracket escaped, since it stands
    // inside an attribute.
    Append(twoLines, PointLines("\t\t", "a&quot;&lt;b", MaskPoints(1, 3)));
    twoLines.push_back("\t</area>");
    twoLines.push_back("</arealist>");

    // The largest record: four masks of eight points.
    TVideoShieldParam full = Masks(4);
    std::vector<std::string> fullLines = HeadLines("true", "<allcolor>black</allcolor>");
    fullLines.push_back("<arealist max=\"4\" size=\"4\">");
    for (size_t i = 0; i < VYK_SHIELD_AREAS; ++i) {
        // Masks gave the four areas different types and counts of 4, 3, 8 and 0; both are
        // overwritten here. The coordinates need no change because all eight were filled, up to x
        // 307, y 357 in the last mask.
        full.info.area[i].pointcount = VYK_SHIELD_POINTS;
        Put(full.info.area[i].type, "poly");
        fullLines.push_back("\t<area>");
        Append(fullLines, PointLines("\t\t", "poly", MaskPoints(i, VYK_SHIELD_POINTS)));
        fullLines.push_back("\t</area>");
    }
    fullLines.push_back("</arealist>");

    std::vector<std::string> noneLines = HeadLines("true", "<allcolor>black</allcolor>");
    // With no masks the list element is still sent, and max stays 4.
    noneLines.push_back("<arealist max=\"4\" size=\"0\"/>");

    ExpectEachSent(
        {
            {"two masks", [&](int* e) { return VYK_SetVideoShield(&handle, &two, 0, e); },
             Feature(kShield, "shieldinfo", twoLines)},
            {"four masks of eight points",
             [&](int* e) { return VYK_SetVideoShield(&handle, &full, 0, e); },
             Feature(kShield, "shieldinfo", fullLines)},
            {"no mask: an empty list",
             [&](int* e) { return VYK_SetVideoShield(&handle, &none, 0, e); },
             Feature(kShield, "shieldinfo", noneLines)},
        },
        1, kUntouched);

    // One step over each limit: five masks where four fit, nine points where eight fit. The call
    // must refuse the whole record and not shorten it.
    TVideoShieldParam fiveMasks = Masks(4);
    fiveMasks.info.areacount = 5;
    TVideoShieldParam ninePoints = Masks(3);
    // Area 2 is the last one counted by areacount 3, so its point count does matter for the
    // request.
    ninePoints.info.area[2].pointcount = 9;
    ExpectEachSent(
        {
            {"more masks than the record holds",
             [&](int* e) { return VYK_SetVideoShield(&handle, &fiveMasks, 0, e); }, ""},
            {"more points than a mask holds",
             [&](int* e) { return VYK_SetVideoShield(&handle, &ninePoints, 0, e); }, ""},
            {"null", [&](int* e) { return VYK_SetVideoShield(&handle, nullptr, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(RegionGolden, TheRegionOfInterestSendsItsAreaOnlyWhenEnabledIsOne) {
    LoggedIn();
    // The list size and the presence of an area are separate arguments because they do not go
    // together: a disabled region has size 1 and no area, an enabled one without points has size 0
    // and an area.
    const auto lines = [](const std::string& enabled, const std::string& size, bool area,
                          size_t points) {
        std::vector<std::string> l = HeadLines(enabled, "<codelevel>high</codelevel>");
        if (!area) {
            l.push_back("<arealist max=\"1\" size=\"" + size + "\"/>");
            return l;
        }
        l.push_back("<arealist max=\"1\" size=\"" + size + "\">");
        l.push_back("\t<area>");
        std::vector<std::pair<int, int>> xy;
        for (size_t j = 0; j < points; ++j) {
            // The same coordinates as in Roi: the first three points are (10,20), (11,21) and
            // (12,22).
            xy.emplace_back(static_cast<int>(10 + j), static_cast<int>(20 + j));
        }
        Append(l, PointLines("\t\t", "rect", xy));
        l.push_back("\t</area>");
        l.push_back("</arealist>");
        return l;
    };
    const TVideoRoiParam three = Roi(1, 3);
    const TVideoRoiParam four = Roi(1, 4);
    const TVideoRoiParam off = Roi(0, 3);
    // A switch of 2 is printed as true, but the area is sent only for exactly 1, so the two
    // decisions must not be merged into one test for non-zero.
    const TVideoRoiParam two = Roi(2, 3);
    // With no points the list size drops to 0, yet the area element remains, holding an empty
    // points element.
    const TVideoRoiParam empty = Roi(1, 0);
    ExpectEachSent(
        {
            {"enabled, three points",
             [&](int* e) { return VYK_SetVideoRoi(&handle, &three, 0, e); },
             Feature(kRoi, "roiinfo", lines("true", "1", true, 3))},
            {"enabled, four points", [&](int* e) { return VYK_SetVideoRoi(&handle, &four, 0, e); },
             Feature(kRoi, "roiinfo", lines("true", "1", true, 4))},
            {"disabled: the count stays, no area",
             [&](int* e) { return VYK_SetVideoRoi(&handle, &off, 0, e); },
             Feature(kRoi, "roiinfo", lines("false", "1", false, 0))},
            {"a switch of 2 is on but sends no area",
             [&](int* e) { return VYK_SetVideoRoi(&handle, &two, 0, e); },
             Feature(kRoi, "roiinfo", lines("true", "1", false, 0))},
            {"enabled without points",
             [&](int* e) { return VYK_SetVideoRoi(&handle, &empty, 0, e); },
             Feature(kRoi, "roiinfo", lines("true", "0", true, 0))},
        },
        1, kUntouched);

    // Four points are the most the region takes, as the case above shows; a count of 5 must stop
    // the request.
    const TVideoRoiParam five = Roi(1, 5);
    ExpectEachSent(
        {
            {"more points than the region holds",
             [&](int* e) { return VYK_SetVideoRoi(&handle, &five, 0, e); }, ""},
            {"null", [&](int* e) { return VYK_SetVideoRoi(&handle, nullptr, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(RegionGolden, TheEncoderCutSendsOneRectangleInAListOfOne) {
    LoggedIn();
    TVideoEncCutParam p{};
    p.videosource = 1;
    PutHead(p.info, 1);
    p.info.x = 8;
    // A zero coordinate must still be written as a line of its own.
    p.info.y = 0;
    p.info.width = 1280;
    p.info.height = 65535;
    std::vector<std::string> lines = HeadLines("true", "");
    // The cut is given as a corner with width and height, not as points, and its list has another
    // element name than the masks and the region use. Size and max are both 1.
    Append(lines, {"<regioncoordinateslist max=\"1\" size=\"1\">", "\t<area>", "\t\t<x>8</x>",
                   "\t\t<y>0</y>", "\t\t<width>1280</width>", "\t\t<height>65535</height>",
                   "\t</area>", "</regioncoordinateslist>"});
    ExpectEachSent({{"a rectangle", [&](int* e) { return VYK_SetVideoEncCut(&handle, &p, 0, e); },
                     Feature(kCut, "enccutinfo", lines)}},
                   1, kUntouched);
    ExpectEachSent(
        {{"null", [&](int* e) { return VYK_SetVideoEncCut(&handle, nullptr, 0, e); }, ""}}, 0,
        VYK_ERR_BUILD);
}
