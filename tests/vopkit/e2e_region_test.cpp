// The privacy-mask, region-of-interest and encoder-cut exports through the loaded library against
// the simulated camera: values set are read back, counts are read as the camera announces them
// but within the records, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_channel_records.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykregion.h"

using e2etest::AllZero;
using e2etest::FirstDifference;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

// The 1 in each path is the same source number that the tests send as videosource. The
// hostile-reply test uses these paths to choose which request of the camera is to misbehave.
constexpr char kShieldPath[] = "/zuvapi/video/1/shield";
constexpr char kRoiPath[] = "/zuvapi/video/1/roi";
constexpr char kCutPath[] = "/zuvapi/video/1/enccut";

// Works for the three info records because they share these field names. The two minimums are
// fixed here: 65535 is the largest 16-bit value, so a record that makes the round trip also
// carries the top of the range.
template <typename T>
void PutHead(T& info, uint8_t enabled, uint16_t width, uint16_t height) {
    info.enabled = enabled;
    info.vgawidth = width;
    info.vgaheight = height;
    info.widthmin = 8;
    info.heightmin = 65535;
}

// A mask of count points, each point from a seed.
TVideoShieldArea Mask(const char* type, uint8_t count, uint16_t seed) {
    // Starts cleared, so the points past count are zero. The tests compare whole records byte by
    // byte, and a stray value there would count as a difference. The count is not checked against
    // the arrays, so a caller must keep it within VYK_SHIELD_POINTS.
    TVideoShieldArea a{};
    PutText(a.type, type);
    a.pointcount = count;
    for (size_t j = 0; j < count; ++j) {
        a.x[j] = static_cast<uint16_t>(seed + j);
        // The cast keeps the low 16 bits: seed 65527 gives 131054 for the first y, which is stored
        // as 65518, while the x values run from 65527 to 65534 without wrapping.
        a.y[j] = static_cast<uint16_t>(seed * 2 + j);
    }
    return a;
}

class E2eRegion : public e2etest::E2eChannelRecords {
protected:
    void SetUp() override {
        E2eChannelRecords::SetUp();
        // The shield getter has a function type of its own because it returns a capability text
        // beside the record; the region and the cut come back as a record alone.
        getShield = Sym<GetTextFn<TVideoShieldInfo>>("VYK_GetVideoShield");
        setShield = Sym<SetFn<TVideoShieldParam>>("VYK_SetVideoShield");
        getRoi = Sym<GetFn<TVideoRoiInfo>>("VYK_GetVideoRoi");
        setRoi = Sym<SetFn<TVideoRoiParam>>("VYK_SetVideoRoi");
        getCut = Sym<GetFn<TVideoEncCutInfo>>("VYK_GetVideoEncCut");
        setCut = Sym<SetFn<TVideoEncCutParam>>("VYK_SetVideoEncCut");
    }

    int GetShield(Got<TVideoShieldInfo>& g) { return Get(getShield, g); }

    GetTextFn<TVideoShieldInfo> getShield = nullptr;
    SetFn<TVideoShieldParam> setShield = nullptr;
    GetFn<TVideoRoiInfo> getRoi = nullptr;
    SetFn<TVideoRoiParam> setRoi = nullptr;
    GetFn<TVideoEncCutInfo> getCut = nullptr;
    SetFn<TVideoEncCutParam> setCut = nullptr;
};

}  // namespace

TEST_F(E2eRegion, TheCamerasDefaultsAreRead) {
    Got<TVideoShieldInfo> shield;
    // A getter that appended to the buffer would leave this text in front of the tag, and the
    // comparison below would fail.
    std::strcpy(shield.capText, "an earlier text that the start tag replaces");
    ASSERT_EQ(GetShield(shield), 1);
    // The expected length is a literal rather than a sizeof, so a change in the record's size
    // cannot move both sides of the check together.
    EXPECT_EQ(shield.infoLen, 363);
    EXPECT_EQ(std::string(shield.capText), "<allcolor opt=\"black,white,gray\" >");
    EXPECT_EQ(shield.capTextLen, static_cast<int32_t>(std::strlen(shield.capText)));
    // The expected record is built from zeros and compared in full, so a byte that is not named
    // here has to come back as zero.
    TVideoShieldInfo want{};
    PutHead(want, 1, 704, 576);
    // PutHead has just put 8 and 65535 here; the camera's default for both minimums is 16.
    want.widthmin = 16;
    want.heightmin = 16;
    PutText(want.allcolor, "black");
    want.areacount = 2;
    // Mask supplies the type, the count and the cleared tail of the arrays. Its four seeded points
    // are then overwritten by the copies below, which cover exactly those four.
    want.area[0] = Mask("rect", 4, 0);
    const uint16_t rectX[] = {10, 110, 110, 10};
    const uint16_t rectY[] = {20, 20, 90, 90};
    std::memcpy(want.area[0].x, rectX, sizeof(rectX));
    std::memcpy(want.area[0].y, rectY, sizeof(rectY));
    want.area[1] = Mask("polygon", 3, 0);
    const uint16_t polyX[] = {300, 400, 320};
    const uint16_t polyY[] = {300, 350, 420};
    std::memcpy(want.area[1].x, polyX, sizeof(polyX));
    std::memcpy(want.area[1].y, polyY, sizeof(polyY));
    PutText(want.area[0].name, "mask1");
    PutText(want.area[0].color, "black");
    PutText(want.area[1].name, "mask2");
    PutText(want.area[1].color, "gray");
    const TVideoShieldInfo got = shield.info();
    EXPECT_EQ(FirstDifference(&got, &want, sizeof(want)), "");

    Got<TVideoRoiInfo> roi;
    ASSERT_EQ(Get(getRoi, roi), 1);
    EXPECT_EQ(roi.infoLen, 60);
    EXPECT_EQ(TextOf(roi.info().codelevel), "high");
    EXPECT_EQ(TextOf(roi.info().type), "rect");
    EXPECT_EQ(roi.info().pointcount, 4);
    // The last of the four points is checked, so an array filled one short would show. The unary
    // plus hands EXPECT_EQ a promoted copy, as the macro takes its arguments by reference and
    // would otherwise bind to the record's field itself.
    EXPECT_EQ(+roi.info().x[3], 600);
    EXPECT_EQ(+roi.info().y[3], 800);

    Got<TVideoEncCutInfo> cut;
    ASSERT_EQ(Get(getCut, cut), 1);
    EXPECT_EQ(cut.infoLen, 17);
    EXPECT_EQ(+cut.info().enabled, 0);
    EXPECT_EQ(+cut.info().vgawidth, 1920);
    EXPECT_EQ(+cut.info().width, 1920);
    EXPECT_EQ(+cut.info().height, 1080);
}

// The third case fills the record to both capacities, four masks of eight points, and the first
// sends a type with characters that XML must escape.
TEST_F(E2eRegion, MasksSetAreReadBackWithTheCamerasNamesAndColours) {
    const struct {
        const char* name;
        // Equals the number of masks in each case. The loops below run over the masks while the
        // library is given this count, so a new case has to keep the two equal and at four or
        // fewer.
        uint8_t areacount;
        std::vector<TVideoShieldArea> masks;
    } cases[] = {
        {"two masks", 2, {Mask("rect", 4, 5), Mask("a&<b>\"", 3, 600)}},
        {"no mask", 0, {}},
        {"four masks of eight points",
         4,
         {Mask("poly", 8, 1), Mask("poly", 8, 100), Mask("poly", 8, 1000), Mask("p", 8, 65527)}},
        {"a mask without points", 1, {Mask("empty", 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TVideoShieldParam p{};
        p.videosource = 1;
        PutHead(p.info, 1, 1280, 720);
        PutText(p.info.allcolor, "white");
        p.info.areacount = c.areacount;
        for (size_t i = 0; i < c.masks.size(); ++i) {
            p.info.area[i] = c.masks[i];
            // The camera gives the masks names of its own, so this text must not come back: the
            // first mask returns as mask1.
            PutText(p.info.area[i].name, "ignored");
        }
        Set(setShield, p);

        Got<TVideoShieldInfo> g;
        ASSERT_EQ(GetShield(g), 1);
        // What was sent is also what is expected, apart from the name and the colour. The colour
        // was left empty in each mask and returns as the white set in allcolor.
        TVideoShieldInfo want = p.info;
        for (size_t i = 0; i < c.masks.size(); ++i) {
            PutText(want.area[i].name, "mask" + std::to_string(i + 1));
            PutText(want.area[i].color, "white");
        }
        const TVideoShieldInfo got = g.info();
        EXPECT_EQ(FirstDifference(&got, &want, sizeof(want)), "");
    }
}

TEST_F(E2eRegion, TheRegionOfInterestAndTheCutAreReadBack) {
    // Fills all the points whatever count says, so a case with fewer has leftovers behind its
    // count. Seed 65000 gives x from 65000 to 65003 and y from 65010 to 65013.
    const auto roi = [](uint8_t enabled, const char* type, uint8_t count, uint16_t seed) {
        TVideoRoiParam p{};
        p.videosource = 1;
        PutHead(p.info, enabled, 1920, 1080);
        PutText(p.info.codelevel, "low");
        PutText(p.info.type, type);
        p.info.pointcount = count;
        for (size_t j = 0; j < VYK_ROI_POINTS; ++j) {
            p.info.x[j] = static_cast<uint16_t>(seed + j);
            p.info.y[j] = static_cast<uint16_t>(seed + 10 + j);
        }
        return p;
    };
    const TVideoRoiParam four = roi(1, "rect", 4, 65000);
    Set(setRoi, four);
    Got<TVideoRoiInfo> g;
    ASSERT_EQ(Get(getRoi, g), 1);
    TVideoRoiInfo got = g.info();
    EXPECT_EQ(FirstDifference(&got, &four.info, sizeof(got)), "");

    // Switched off, the region goes without its area: the camera keeps the one it has.
    const TVideoRoiParam off = roi(0, "tri", 3, 7);
    Set(setRoi, off);
    Got<TVideoRoiInfo> kept;
    ASSERT_EQ(Get(getRoi, kept), 1);
    // The level is low in both records, so enabled is the one field that changes.
    TVideoRoiInfo want = four.info;
    want.enabled = 0;
    got = kept.info();
    EXPECT_EQ(FirstDifference(&got, &want, sizeof(got)), "");

    // Without points the camera counts no area, which reads as the type "0".
    const TVideoRoiParam none = roi(1, "rect", 0, 0);
    Set(setRoi, none);
    Got<TVideoRoiInfo> empty;
    ASSERT_EQ(Get(getRoi, empty), 1);
    want = none.info;
    PutText(want.type, "0");
    // Seed 0 still put 0 to 3 into x and 10 to 13 into y. With no area sent back they read as
    // zero, so the expected arrays are cleared.
    std::memset(want.x, 0, sizeof(want.x));
    std::memset(want.y, 0, sizeof(want.y));
    got = empty.info();
    EXPECT_EQ(FirstDifference(&got, &want, sizeof(got)), "");

    TVideoEncCutParam cut{};
    cut.videosource = 1;
    PutHead(cut.info, 1, 1920, 1080);
    cut.info.x = 64;
    // With 65535 here and a height of 0 below, both ends of the 16-bit range go through. They lie
    // outside the 1920 by 1080 picture and still come back as set.
    cut.info.y = 65535;
    cut.info.width = 1280;
    cut.info.height = 0;
    Set(setCut, cut);
    Got<TVideoEncCutInfo> c;
    ASSERT_EQ(Get(getCut, c), 1);
    const TVideoEncCutInfo cutGot = c.info();
    EXPECT_EQ(FirstDifference(&cutGot, &cut.info, sizeof(cutGot)), "");
}

TEST_F(E2eRegion, CountsAreTheCamerasWithinTheRecords) {
    using devsim::ModelEntries;
    using K = devsim::ModelKind;
    // Elements are numbered from 1 in the model's paths and from 0 in the records, so point#2 is
    // read back as x[1].
    const auto point = [](const std::string& area, int j, const char* x) {
        const std::string at = area + "points/point#" + std::to_string(j) + "/";
        return ModelEntries{{at + "x", x, K::kNumber}, {at + "y", "1", K::kNumber}};
    };
    // Keeps the entries in the order given. That matters for the region, whose count is found by
    // its position among the list's attributes.
    const auto join = [](std::vector<ModelEntries> parts) {
        ModelEntries out;
        for (const auto& p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    };
    const std::string a1 = "arealist/area#1/";
    const std::string a2 = "arealist/area#2/";
    const struct {
        const char* name;
        ModelEntries section;
        uint8_t areacount;
        uint8_t pointcount[2];
        // Shows whether the point count limits the reading: in the first case mask 1 announces one
        // point but two are sent, so the 6 of its second point is not stored and 0 is expected.
        uint16_t x1[2];  // x of the second point of masks 0 and 1
    } cases[] = {
        // Counts are found by a part of the attribute's name, wherever it stands.
        {"counts named by containment",
         join({{{"arealist/@areasize", "2"}, {"arealist/@max", "4"}},
               {{a1 + "points/@mytype", "rect"}, {a1 + "points/@pointsize", "2"}},
               point(a1, 1, "3"),
               point(a1, 2, "4"),
               {{a2 + "points/@size", "1"}, {a2 + "points/@type", "x"}},
               point(a2, 1, "5"),
               point(a2, 2, "6")}),
         2,
         {2, 1},
         {4, 0}},
        // More announced than sent: what is there is read, the rest stays clear.
        {"fewer elements than counted",
         join({{{"arealist/@size", "3"}},
               {{a1 + "points/@size", "4"}},
               point(a1, 1, "3"),
               point(a1, 2, "4")}),
         3,
         {4, 0},
         {4, 0}},
        // Counts beyond the record's arrays are clamped.
        {"counts beyond the arrays",
         join({{{"arealist/@size", "300"}},
               {{a1 + "points/@size", "9"}},
               point(a1, 1, "3"),
               point(a1, 2, "4")}),
         4,
         {8, 0},
         {4, 0}},
        {"no list", {}, 0, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetSection("shieldinfo", c.section);
        Got<TVideoShieldInfo> g;
        ASSERT_EQ(GetShield(g), 1);
        const TVideoShieldInfo got = g.info();
        EXPECT_EQ(got.areacount, c.areacount);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(got.area[i].pointcount, c.pointcount[i]) << i;
            EXPECT_EQ(+got.area[i].x[1], c.x1[i]) << i;
        }
        // No case sends a third mask, so the last two records stay clear even where areacount says
        // 3 or 4.
        EXPECT_TRUE(AllZero(&got.area[2], 2 * sizeof(TVideoShieldArea)));
    }

    // The region's count is the list's second attribute, whatever its name.
    const struct {
        const char* name;
        ModelEntries list;
        std::string type;
        uint8_t pointcount;
    } rois[] = {
        {"count 0", {{"arealist/@max", "1"}, {"arealist/@size", "0"}}, "0", 0},
        {"count in an attribute of another name",
         {{"arealist/@max", "1"}, {"arealist/@n", "1"}},
         "rect",
         2},
        {"no second attribute", {{"arealist/@size", "1"}}, "", 0},
        {"a count beyond the region's points",
         {{"arealist/@max", "1"}, {"arealist/@size", "1"}, {a1 + "points/@size", "40"}},
         "rect",
         4},
    };
    for (const auto& r : rois) {
        SCOPED_TRACE(r.name);
        // The list's entries come before the common ones. In the last case the key for the point
        // count therefore occurs twice, first with 40 and then with 2; the expected 4 is the 40
        // clamped to the region's capacity.
        ModelEntries section = join({{{"codelevel", "low"}},
                                     r.list,
                                     {{a1 + "points/@size", "2"}, {a1 + "points/@type", "rect"}},
                                     point(a1, 1, "3"),
                                     point(a1, 2, "4")});
        camera->Model().SetSection("roiinfo", section);
        Got<TVideoRoiInfo> g;
        ASSERT_EQ(Get(getRoi, g), 1);
        EXPECT_EQ(TextOf(g.info().codelevel), "low");
        EXPECT_EQ(TextOf(g.info().type), r.type);
        EXPECT_EQ(g.info().pointcount, r.pointcount);
        // The second point is read where the area itself was read. With a count of 0 or no second
        // attribute the area is skipped, though the camera sends it in all four cases.
        EXPECT_EQ(+g.info().x[1], r.type == "rect" ? 4 : 0);
    }
}

TEST_F(E2eRegion, HostileRepliesGiveAnErrorOrABoundedRecord) {
    ExpectHostileRepliesBounded({
        HostileGetOf(kShieldPath, "shieldinfo", getShield),
        HostileGetOf(kRoiPath, "roiinfo", getRoi),
        HostileGetOf(kCutPath, "enccutinfo", getCut),
    });

    // Lists one beyond both capacities (nine masks of nine points) fill the record to them.
    camera->Model().SetFaults(kShieldPath, {.itemCount = 9});
    Got<TVideoShieldInfo> g;
    ASSERT_EQ(GetShield(g), 1);
    const TVideoShieldInfo got = g.info();
    EXPECT_EQ(got.areacount, VYK_SHIELD_AREAS);
    for (size_t i = 0; i < VYK_SHIELD_AREAS; ++i) {
        EXPECT_EQ(got.area[i].pointcount, VYK_SHIELD_POINTS) << i;
        // The camera repeats the points of its own two masks only.
        EXPECT_EQ(got.area[i].x[VYK_SHIELD_POINTS - 1] != 0, i < 2) << i;
    }
}
