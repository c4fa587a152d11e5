// The exact requests of the dynamic-range and backlight exports: the fixed mode words, the
// highlight compensation's two paths, the backlight region sent only for a custom selection, and
// the backlight get reading the region of a region mode.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_fixture.h"
#include "image_prefixed.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykimagedynamic.h"

using goldentest::Child;
using goldentest::FeatureElement;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

using Record = Prefixed<TImageDynamicModeInfo>;

// Compares whole requests: a test names the path and child elements it expects, and the fixture
// wraps them in the same login post and feature element that an export has to produce.
class DynamicGolden : public goldentest::GoldenTest {
protected:
    // Builds the expected request of one set. The children are concatenated in order, so an
    // element that is added, missing or moved fails the comparison.
    std::string Sets(int channel, const std::string& path, const std::string& children) const {
        return Post(ImagePath(channel, path),
                    FeatureElement("dynamicmodeInfo", kPlainForm, children));
    }
};

// A record whose every field is set, so that what a set leaves out shows.
Record Full(uint8_t channel, const std::string& mode, const std::string& sel) {
    // The channel sits in front of the record, and the sets take it from there: they have no
    // channel argument, unlike the gets.
    Record r{channel, {}};
    Put(r.info.mode, mode);
    r.info.level = 60;
    Put(r.info.sel, sel);
    r.info.widthmin = 16;
    r.info.heightmin = 9;
    r.info.vgawidth = 1280;
    r.info.vgaheight = 720;
    Put(r.info.type, "poly");
    r.info.size = 4;
    // Each point gets its own values, so an expected request shows which slots were sent: 100/200
    // can only be slot 0, and 101/201 only slot 1.
    for (int i = 0; i < VYK_DYNAMIC_POINTS; ++i) {
        r.info.x[i] = static_cast<uint16_t>(100 + i);
        r.info.y[i] = static_cast<uint16_t>(200 + i);
    }
    return r;
}

}  // namespace

TEST_F(DynamicGolden, GetsPostTheLoginDocumentOnTheirPaths) {
    LoggedIn();
    TImageDynamicModeInfo info{};
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int capLen = 0;
    int len = 0;
    // The last two arguments are the return value and error code expected of each call; a success
    // leaves the error as it was. The fog row passes channel 257 and expects the path of channel
    // 1, because only the low byte of the channel counts (257 - 256 = 1).
    ExpectEachSent(
        {
            {"wdr", [&](int* e) { return VYK_GetWDR(&handle, 1, &info, &len, e); },
             Post(ImagePath(1, "imageenhance//wdr"), "")},
            {"hlc", [&](int* e) { return VYK_GetHLC(&handle, 2, &info, 0, e); },
             Post(ImagePath(2, "dynamicmode//hlc"), "")},
            {"fog", [&](int* e) { return VYK_GetFogThrough(&handle, 257, &info, &len, e); },
             Post(ImagePath(1, "imageenhance//fogthrough"), "")},
            {"gamma", [&](int* e) { return VYK_GetGamma(&handle, 1, &info, nullptr, e); },
             Post(ImagePath(1, "imageenhance//gamma"), "")},
            {"smart ir", [&](int* e) { return VYK_GetSmartIR(&handle, 2, &info, &len, e); },
             Post(ImagePath(2, "imageenhance//smartir"), "")},
            {"blc", [&](int* e) { return VYK_GetBLC(&handle, 1, &info, &len, cap, &capLen, e); },
             Post(ImagePath(1, "dynamicmode"), "")},
        },
        1, kUntouched);
}

TEST_F(DynamicGolden, SetsSendTheirModeWordAndLevel) {
    LoggedIn();
    // The record's mode and region are not sent by these five.
    const Record wdr = Full(2, "custom", "custom");
    // The mode here is deliberately another feature's word. The request must still say "hlc",
    // which shows that the word comes from the export and not from the record.
    const Record hlc = Full(1, "blc", "custom");
    Record fog = Full(1, "", "");
    // Level 0 is a real value and has to appear as "0", not be left out. Together with gamma's 255
    // it covers both ends of the one-byte level.
    fog.info.level = 0;
    Record gamma = Full(1, "x", "");
    gamma.info.level = 255;
    const Record smart = Full(2, "", "");
    ExpectEachSent(
        {
            {"wdr", [&](int* e) { return VYK_SetWDR(&handle, &wdr, 0, e); },
             Sets(2, "imageenhance//wdr", Child("mode", "wdr") + Child("wdrlevel", "60"))},
            // Written on the backlight's path, read on a path of its own.
            {"hlc", [&](int* e) { return VYK_SetHLC(&handle, &hlc, 0, e); },
             Sets(1, "dynamicmode", Child("mode", "hlc") + Child("hlclevel", "60"))},
            {"fog", [&](int* e) { return VYK_SetFogThrough(&handle, &fog, 0, e); },
             Sets(1, "imageenhance//fogthrough",
                  Child("mode", "fogthrough") + Child("fogthroughlevel", "0"))},
            {"gamma", [&](int* e) { return VYK_SetGamma(&handle, &gamma, 0, e); },
             Sets(1, "imageenhance//gamma", Child("mode", "gamma") + Child("gammalevel", "255"))},
            {"smart ir", [&](int* e) { return VYK_SetSmartIR(&handle, &smart, 0, e); },
             Sets(2, "imageenhance//smartir",
                  Child("mode", "smartir") + Child("smartirlevel", "60"))},
        },
        1, kUntouched);
}

TEST_F(DynamicGolden, BacklightSendsTheRegionOnlyForACustomSelection) {
    LoggedIn();
    // "mycustom1" is not equal to "custom" but contains it, and that is enough for the region to
    // be sent. "center" does not contain it. Both records carry a full region, so its absence from
    // the second request is due to the selection alone.
    const Record custom = Full(1, "regionblc", "mycustom1");
    const Record other = Full(2, "regionblc", "center");
    // The region always goes out as a rectangle of two points: size "2" and type "rect" are
    // expected although the record says 4 and "poly", and only slots 0 and 1 appear.
    const std::string region =
        "\t\t<hlcarea>\n" + Child("sel", "mycustom1", 3) + Child("vgawidth", "1280", 3) +
        Child("vgaheight", "720", 3) + Child("widthmin", "16", 3) + Child("heightmin", "9", 3) +
        "\t\t\t<blcregion size=\"2\" type=\"rect\">\n" + "\t\t\t\t<point>\n" +
        Child("x", "100", 5) + Child("y", "200", 5) + "\t\t\t\t</point>\n" + "\t\t\t\t<point>\n" +
        Child("x", "101", 5) + Child("y", "201", 5) + "\t\t\t\t</point>\n" +
        "\t\t\t</blcregion>\n" + "\t\t</hlcarea>\n";
    ExpectEachSent(
        {
            {"custom", [&](int* e) { return VYK_SetBLC(&handle, &custom, 0, e); },
             Sets(1, "dynamicmode", Child("mode", "regionblc") + Child("blclevel", "60") + region)},
            {"other", [&](int* e) { return VYK_SetBLC(&handle, &other, 0, e); },
             Sets(2, "dynamicmode", Child("mode", "regionblc") + Child("blclevel", "60"))},
        },
        1, kUntouched);
    // A null record fails before anything is sent: the expected request is empty, the return value
    // is 0 and the error is the build error.
    ExpectEachSent(
        {
            {"wdr", [&](int* e) { return VYK_SetWDR(&handle, nullptr, 0, e); }, ""},
            {"blc", [&](int* e) { return VYK_SetBLC(&handle, nullptr, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(DynamicGolden, BacklightReadsTheFirstAndLastPointOfARegionMode) {
    LoggedIn();
    devsim::CameraModel& model = camera->Model();
    const std::string base = "hlcarea/blcregion/point#";
    // Several values are too large for their fields on purpose, to pin how they are narrowed. The
    // mode only contains "regionblc", which is enough to make it a region mode. Of the three
    // points, the first and third are expected in slots 0 and 1, and the second is skipped.
    model.SetSection("image/1/blc", {
                                        {"mode", "myregionblc"},
                                        {"blclevel", "300"},
                                        {"hlcarea/sel/@opt", "a,b"},
                                        {"hlcarea/sel/@more", "c"},
                                        {"hlcarea/sel", "custom"},
                                        {"hlcarea/vgawidth", "640"},
                                        {"hlcarea/blcregion/@pointsize", "259"},
                                        {"hlcarea/blcregion/@shapetype", "polygon"},
                                        {base + "1/x", "1"},
                                        {base + "1/y", "2"},
                                        {base + "2/x", "3"},
                                        {base + "2/y", "4"},
                                        {base + "3/x", "70000"},
                                        {base + "3/y", "6"},
                                    });
    TImageDynamicModeInfo info;
    // The filler makes an unwritten field visible. A field that reads 0 afterwards was cleared by
    // the call.
    std::memset(&info, 'z', sizeof(info));
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int capLen = 0;
    int len = 5;
    int error = kUntouched;
    ASSERT_EQ(VYK_GetBLC(&handle, 1, &info, &len, cap, &capLen, &error), 1);
    EXPECT_STREQ(info.mode, "myregionblc");
    // The level keeps its low byte: 300 - 256 = 44.
    EXPECT_EQ(info.level, 44);
    EXPECT_STREQ(info.sel, "custom");
    EXPECT_EQ(static_cast<int>(info.vgawidth), 0);  // written only
    EXPECT_STREQ(info.type, "polygon");
    // The camera's 259 is also cut to a byte, 259 - 256 = 3, which happens to match the number of
    // points in the model.
    EXPECT_EQ(info.size, 3);
    // The copies give EXPECT_EQ plain variables to bind its reference parameters to, instead of
    // the record's own fields.
    const uint16_t x0 = info.x[0], y0 = info.y[0], x1 = info.x[1], y1 = info.y[1];
    EXPECT_EQ(x0, 1);
    EXPECT_EQ(y0, 2);
    // Coordinates keep 16 bits, so 70000 becomes 70000 - 65536 = 4464.
    EXPECT_EQ(x1, 70000 & 0xFFFF);
    EXPECT_EQ(y1, 6);
    // The capability text is the opening tag of the sel element with its attributes in document
    // order, including the blank before the closing bracket. Its length does not count the
    // terminator.
    const std::string tag = "<sel opt=\"a,b\" more=\"c\" >";
    EXPECT_EQ(cap, tag);
    EXPECT_EQ(capLen, static_cast<int>(tag.size()));
    EXPECT_EQ(len, 5);

    // Not a region mode: mode and level only, the text left alone.
    model.SetValue("image/1/blc", "mode", "blc");
    // Marker values: a call that wrote the text or its length would replace them.
    std::strcpy(cap, "kept");
    capLen = 4;
    ASSERT_EQ(VYK_GetBLC(&handle, 1, &info, &len, cap, &capLen, &error), 1);
    // The record still holds the region from the previous call, so comparing every byte also
    // proves that the get clears old contents first.
    TImageDynamicModeInfo want{};
    Put(want.mode, "blc");
    want.level = 44;
    EXPECT_EQ(std::memcmp(&info, &want, sizeof(info)), 0);
    EXPECT_STREQ(cap, "kept");
    EXPECT_EQ(capLen, 4);

    // A region mode without its region, or without points: the region stays clear.
    for (const char* cut : {"hlcarea", "blcregion", "point"}) {
        SCOPED_TRACE(cut);
        model.SetValue("image/1/blc", "mode", "regionblc");
        model.SetFaults("//zuvapi//image//1//dynamicmode", {.omitElement = cut});
        // Refilled on each round, so that zeros come from this call and not from the round before.
        std::memset(&info, 'z', sizeof(info));
        ASSERT_EQ(VYK_GetBLC(&handle, 1, &info, &len, cap, &capLen, &error), 1);
        const uint16_t x = info.x[0], y = info.y[1];
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        // The size is read from the region's attribute, not counted from the points. With only the
        // points left out it is still 3 while the coordinates are 0, so a nonzero size does not
        // prove that points were read.
        EXPECT_EQ(info.size, std::string(cut) == "point" ? 3 : 0);
    }
    // All calls above share this variable, so one check at the end covers each of them.
    EXPECT_EQ(error, kUntouched);
}

TEST_F(DynamicGolden, LevelReadsTakeOnlyTheirLevel) {
    LoggedIn();
    devsim::CameraModel& model = camera->Model();
    model.SetValue("image/2/wdr", "wdrlevel", "77");
    // Leaves the level out of the gamma reply, to show what a get makes of a missing element.
    model.SetFaults("//zuvapi//image//2//imageenhance//gamma", {.omitElement = "gammalevel"});
    TImageDynamicModeInfo info;
    int error = kUntouched;
    TImageDynamicModeInfo want{};
    want.level = 77;
    std::memset(&info, 'z', sizeof(info));
    ASSERT_EQ(VYK_GetWDR(&handle, 2, &info, nullptr, &error), 1);
    EXPECT_EQ(std::memcmp(&info, &want, sizeof(info)), 0);  // the mode word is not read
    std::memset(&info, 'z', sizeof(info));
    ASSERT_EQ(VYK_GetGamma(&handle, 2, &info, nullptr, &error), 1);
    // A missing level is no failure: the call returns 1 and the level reads 0, the same as a level
    // that is really 0.
    want.level = 0;
    EXPECT_EQ(std::memcmp(&info, &want, sizeof(info)), 0);
    EXPECT_EQ(error, kUntouched);
}
