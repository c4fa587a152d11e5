// The exact requests of the fill light, colorize, hot point, assist and MTCF exports, and how
// their gets turn the camera's words back into numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykimageaux.h"

using goldentest::Child;
using goldentest::FeatureElement;
using goldentest::Head;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Compares the requests these exports send with texts built from the paths and words below, and
// checks what the gets make of the simulated camera's replies. A test logs in, then hands
// ExpectEachSent a list of named calls, each with the request it should produce, followed by the
// return value and error the list shares; an empty request stands for nothing sent. Sets wraps
// child lines in a feature element and posts them. The reply test goes the other way: it changes
// the camera's model and reads records back. The slot test uses a handle of its own that was never
// logged in.
class AuxGolden : public goldentest::GoldenTest {
protected:
    std::string Sets(const std::string& path, const std::string& root,
                     const std::string& children) const {
        return Post(path, FeatureElement(root, kPlainForm, children));
    }
};

// The gets below pass zeroed records and zeros, so the 1 in the later paths has to come from the
// export itself.
constexpr char kFillLight[] = "//zuvapi//ext//plugin//filllight";
constexpr char kColorize[] = "//zuvapi//image//1//colorize";
constexpr char kHotPoint[] = "//zuvapi//image//1//hotpointswitch";
constexpr char kTeleZoom[] = "//zuvapi//assist//telezoom//1";
constexpr char kMalf[] = "//zuvapi//assist//malf//1";
constexpr char kMtcf[] = "//zuvapi//video//1//mtcf";

// Fills the record by position. The seven numbers between level and widescale get the distinct
// values 1 to 7, so two fields exchanged on the way out show up in the text.
TAssTeleZoomInfo TeleZoom(uint8_t mode, uint8_t level, float widescale) {
    return {mode, level, 1, 2, 3, 4, 5, 6, 7, widescale};
}

// The children that a record from TeleZoom must produce, in sending order. That is not the
// record's order: adjhigh follows level, though its 7 is the last of the seven numbers. The caller
// gives mode, level and widescale as the words and hundredths it expects.
std::string TeleZoomLines(const std::string& mode, const std::string& level,
                          const std::string& widescale) {
    // The widescale line is written out in full because of its attribute, whose spelling is part
    // of the compared text.
    return Child("mode", mode) + Child("level", level) + Child("adjhigh", "7") +
           Child("telezoominratio", "1") + Child("telecurlevel", "2") + Child("telemultval", "3") +
           Child("wideratio", "4") + Child("midwidth", "5") + Child("midheight", "6") +
           "\t\t<widescale mutiple=\"2\">" + widescale + "</widescale>\n";
}

}  // namespace

TEST_F(AuxGolden, GetsAskTheirPathsColorizeAndHotPointWithoutABody) {
    LoggedIn();
    TFillLightInfo fill{};
    TColorizeInfo colorize{};
    char attr[VYK_COLORIZE_ATTR_BYTES];
    THotPointInfo hot{};
    TAssTeleZoomInfo tele{};
    TAssMalfInfo malf{};
    TMtcfInfo mtcf{};
    // The 1 and kUntouched that close the list are the result and error expected of each call: a
    // get that succeeds leaves the caller's error variable as it was.
    ExpectEachSent(
        {
            {"fill light", [&](int* e) { return VYK_GetFillLight(&handle, &fill, 0, e); },
             Post(kFillLight, "")},
            {"colorize",
             [&](int* e) { return VYK_GetColorSize(&handle, &colorize, 0, attr, 0, e); },
             Head("GET", kColorize, 0)},
            {"hot point", [&](int* e) { return VYK_GethotPointState(&handle, &hot, 0, e); },
             Head("GET", kHotPoint, 0)},
            {"tele zoom", [&](int* e) { return VYK_GetAssTeleZoomInfo(&handle, &tele, 0, e); },
             Post(kTeleZoom, "")},
            {"malfunction", [&](int* e) { return VYK_GetAssMalfInfo(&handle, &malf, 0, e); },
             Post(kMalf, "")},
            {"mtcf", [&](int* e) { return VYK_GetMTCF(&handle, &mtcf, 0, e); }, Post(kMtcf, "")},
        },
        1, kUntouched);
}

TEST_F(AuxGolden, SetsSendTheirWords) {
    LoggedIn();
    TFillLightInfo autoFill{};
    Put(autoFill.mode, "auto");
    // This 9 must not show up in a request: auto and close send the mode alone, while manual adds
    // brightness and threshold. closeFill copies it for the same reason.
    autoFill.brightness = 9;
    TFillLightInfo closeFill = autoFill;
    Put(closeFill.mode, "close");
    TFillLightInfo manual{};
    Put(manual.mode, "manual");
    // The largest 16-bit number; a brightness taken as signed would go out as -1.
    manual.brightness = 65535;
    manual.threshold = 12;
    TColorizeInfo colorize{};
    // These characters have a meaning in XML and must leave as entities, or the value would open a
    // tag inside the element.
    Put(colorize.colorize, "open<&>");
    THotPointInfo hot{};
    Put(hot.enable, std::string(64, 'h'));  // fills the field: all of it goes out
    // 0.125 is 12.5 hundredths and goes out as 13, so cutting the fraction off would fail here.
    // teleOther's 2.994 is 299.4 hundredths and goes out as 299, so rounding up would fail there.
    const auto tele = TeleZoom(0, 0, 0.125f);
    const auto teleMiddle = TeleZoom(1, 1, 1.5f);
    // Mode is a truth value: 9 goes out as open just as 1 does, and 0 as close.
    const auto teleLow = TeleZoom(9, 2, 0.0f);
    const auto teleCustom = TeleZoom(1, 3, 10.0f);
    // Levels 0, 1 and 2 are high, middle and low. 3 is custom, and so is the unlisted 7.
    const auto teleOther = TeleZoom(1, 7, 2.994f);
    // param1 is the largest 32-bit unsigned number and must not turn negative as text. The mode
    // follows tele zoom's rule, so the 200 below goes out as open.
    const TAssMalfInfo malf{0, 4294967295u, 0};
    const TAssMalfInfo malfOpen{200, 1, 2};
    const TMtcfInfo stream2{0};
    const TMtcfInfo ldc{1};
    // The blank belongs to the set; the fill light get asks the bare path, which is why kFillLight
    // does not hold it.
    const std::string fill = std::string(kFillLight) + " ";
    ExpectEachSent(
        {
            // The set's path ends in a blank: two blanks before the version.
            {"fill light auto", [&](int* e) { return VYK_SetFillLight(&handle, &autoFill, 0, e); },
             Sets(fill, "filllightinfo", Child("mode", "auto"))},
            {"fill light close",
             [&](int* e) { return VYK_SetFillLight(&handle, &closeFill, 0, e); },
             Sets(fill, "filllightinfo", Child("mode", "close"))},
            {"fill light manual", [&](int* e) { return VYK_SetFillLight(&handle, &manual, 0, e); },
             Sets(fill, "filllightinfo",
                  Child("mode", "manual") + Child("brightness", "65535") +
                      Child("threshold", "12"))},
            {"colorize", [&](int* e) { return VYK_SetColorSize(&handle, &colorize, 0, e); },
             Sets(kColorize, "colorizeinfo", Child("colorize", "open&lt;&amp;&gt;"))},
            {"hot point", [&](int* e) { return VYK_SethotPointState(&handle, &hot, 0, e); },
             Sets(kHotPoint, "hotpointinfo", Child("enable", std::string(64, 'h')))},
            // The scale in hundredths, rounded.
            {"tele zoom", [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &tele, 0, e); },
             Sets(kTeleZoom, "asstelezoominfo", TeleZoomLines("close", "high", "13"))},
            {"tele zoom middle",
             [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &teleMiddle, 0, e); },
             Sets(kTeleZoom, "asstelezoominfo", TeleZoomLines("open", "middle", "150"))},
            {"tele zoom low", [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &teleLow, 0, e); },
             Sets(kTeleZoom, "asstelezoominfo", TeleZoomLines("open", "low", "0"))},
            {"tele zoom custom",
             [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &teleCustom, 0, e); },
             Sets(kTeleZoom, "asstelezoominfo", TeleZoomLines("open", "custom", "1000"))},
            {"tele zoom level 7",
             [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &teleOther, 0, e); },
             Sets(kTeleZoom, "asstelezoominfo", TeleZoomLines("open", "custom", "299"))},
            {"malfunction", [&](int* e) { return VYK_AssMalfInfo(&handle, &malf, 0, e); },
             Sets(kMalf, "assmalfinfo",
                  Child("mode", "close") + Child("param1", "4294967295") + Child("param2", "0"))},
            {"malfunction open", [&](int* e) { return VYK_AssMalfInfo(&handle, &malfOpen, 0, e); },
             Sets(kMalf, "assmalfinfo",
                  Child("mode", "open") + Child("param1", "1") + Child("param2", "2"))},
            {"mtcf stream2", [&](int* e) { return VYK_SetMTCF(&handle, &stream2, 0, e); },
             Sets(kMtcf, "mtcfinfo", Child("mode", "stream2"))},
            {"mtcf ldc", [&](int* e) { return VYK_SetMTCF(&handle, &ldc, 0, e); },
             Sets(kMtcf, "mtcfinfo", Child("mode", "ldc"))},
        },
        1, kUntouched);
}

// Every call here is refused while its request is built: it returns 0 with VYK_ERR_BUILD and the
// camera gets nothing. The login comes first so that a missing one cannot be the cause.
TEST_F(AuxGolden, RequestsThatCannotBeSentSendNothing) {
    LoggedIn();
    // A scale whose hundredths are no 32-bit unsigned number.
    const auto negative = TeleZoom(1, 1, -1.0f);
    // 1e10 times 100 is 1e12, far above 4294967295, while -1 gives -100. NaN compares false with
    // both limits, so a check that only rejects "below" and "above" would let it through.
    const auto huge = TeleZoom(1, 1, 1e10f);
    const auto nan = TeleZoom(1, 1, std::numeric_limits<float>::quiet_NaN());
    // A usable record, so that the null text pointer is the one thing wrong with the colorize get.
    TColorizeInfo colorize{};
    ExpectEachSent(
        {
            {"negative scale",
             [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &negative, 0, e); }, ""},
            {"huge scale", [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &huge, 0, e); }, ""},
            {"no number", [&](int* e) { return VYK_AssTeleZoomInfo(&handle, &nan, 0, e); }, ""},
            {"fill light", [&](int* e) { return VYK_SetFillLight(&handle, nullptr, 0, e); }, ""},
            {"colorize", [&](int* e) { return VYK_SetColorSize(&handle, nullptr, 0, e); }, ""},
            {"hot point", [&](int* e) { return VYK_SethotPointState(&handle, nullptr, 0, e); }, ""},
            {"tele zoom", [&](int* e) { return VYK_AssTeleZoomInfo(&handle, nullptr, 0, e); }, ""},
            {"malfunction", [&](int* e) { return VYK_AssMalfInfo(&handle, nullptr, 0, e); }, ""},
            {"mtcf", [&](int* e) { return VYK_SetMTCF(&handle, nullptr, 0, e); }, ""},
            {"get colorize without text",
             [&](int* e) { return VYK_GetColorSize(&handle, &colorize, 0, nullptr, 0, e); }, ""},
            {"get mtcf", [&](int* e) { return VYK_GetMTCF(&handle, nullptr, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

// Another MTCF value sends the element without a mode, which the camera takes as no change.
TEST_F(AuxGolden, AnotherMtcfValueSendsTheElementEmpty) {
    LoggedIn();
    // 0 and 1 have the words stream2 and ldc; 2 has none, and the request still goes out instead
    // of being refused.
    const TMtcfInfo other{2};
    ExpectSent([&](int* e) { return VYK_SetMTCF(&handle, &other, 0, e); },
               Post(kMtcf, std::string("\t<mtcfinfo") + kPlainForm + "/>\n"));
}

// The reads of colorize and hot point look up the login before the slots, their writes the
// slots first; a write refused for want of a login gives its slots back.
TEST_F(AuxGolden, ColorizeAndHotPointLookUpLoginAndSlotsInTheirOrder) {
    // Hides the fixture's handle, since this test needs one without a login.
    int handle = CameraHandle();  // never logged in
    TColorizeInfo colorize{};
    THotPointInfo hot{};
    char attr[VYK_COLORIZE_ATTR_BYTES];
    int error = kUntouched;
    {
        // While the hog lives the small slots are taken, so both conditions fail at once and the
        // error tells which was checked first: the gets report the login, the sets the buffer. The
        // end of the block gives the slots back.
        logintest::SlotHog hog(CMemeryManager::kSmallClass);
        EXPECT_EQ(VYK_GetColorSize(&handle, &colorize, 0, attr, 0, &error), 0);
        EXPECT_EQ(error, VYK_ERR_NOT_LOGIN);
        EXPECT_EQ(VYK_GethotPointState(&handle, &hot, 0, &error), 0);
        EXPECT_EQ(error, VYK_ERR_NOT_LOGIN);
        EXPECT_EQ(VYK_SetColorSize(&handle, &colorize, 0, &error), 0);
        EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
        EXPECT_EQ(VYK_SethotPointState(&handle, &hot, 0, &error), 0);
        EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    }
    // With slots free again, the set passes that check and stops at the login, at a point where it
    // already holds its slots.
    EXPECT_EQ(VYK_SetColorSize(&handle, &colorize, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_NOT_LOGIN);
    // A second hog counts what is left: had the refused set kept a slot, Held would fall short of
    // kSmallSlots.
    const logintest::SlotHog all(CMemeryManager::kSmallClass);
    EXPECT_EQ(all.Held(), CMemeryManager::kSmallSlots);
    EXPECT_TRUE(camera->Journal().empty());
}

TEST_F(AuxGolden, GetsTurnTheCamerasWordsIntoNumbers) {
    LoggedIn();
    devsim::CameraModel& model = camera->Model();
    int error = kUntouched;

    model.SetSection("image/filllight",
                     {{"mode", "manual-long"}, {"brightness", "70000"}, {"threshold", "7"}});
    TFillLightInfo fill;
    // The fill makes missing writes visible: a mode without its terminator would run on into the
    // 'z' bytes.
    std::memset(&fill, 'z', sizeof(fill));
    ASSERT_EQ(VYK_GetFillLight(&handle, &fill, 0, &error), 1);
    EXPECT_STREQ(fill.mode, "manual");  // cut to its field
    // 70000 is 65536 + 4464, so 4464 stays in the 16-bit field.
    EXPECT_EQ(static_cast<int>(fill.brightness), 70000 & 0xFFFF);
    EXPECT_EQ(static_cast<int>(fill.threshold), 7);

    // The first attribute's value, and an empty text for an element without one.
    TColorizeInfo colorize;
    char attr[VYK_COLORIZE_ATTR_BYTES];
    ASSERT_EQ(VYK_GetColorSize(&handle, &colorize, 0, attr, 0, &error), 1);
    EXPECT_STREQ(colorize.colorize, "close");
    EXPECT_STREQ(attr, "open,close,auto");
    // The new section has no attributes and a value that is too long: 63 of its 80 characters
    // stay, followed by the terminator.
    model.SetSection("image/1/colorize", {{"colorize", std::string(80, 'c')}});
    ASSERT_EQ(VYK_GetColorSize(&handle, &colorize, 0, attr, 0, &error), 1);
    EXPECT_EQ(std::string(colorize.colorize), std::string(63, 'c'));
    // The buffer still held the list from the get before, so the call has to empty it itself.
    EXPECT_STREQ(attr, "");

    // The words are searched for within the text, not compared whole: reopened counts as open and
    // xlowx as low. highmiddle holds two words and gives high's number. A text without a known
    // word gives 0, so closed and mild read like close and high.
    const struct {
        const char* mode;
        const char* level;
        uint8_t wantMode;
        uint8_t wantLevel;
    } words[] = {
        {"open", "custom", 1, 3},
        {"close", "middle", 0, 1},
        {"reopened", "xlowx", 1, 2},
        {"", "", 0, 0},
        {"opal", "highmiddle", 0, 0},
        {"closed", "mild", 0, 0},
        {"012345678901234567open", "012345678901234567low", 0, 0},  // beyond the working text
    };
    for (const auto& w : words) {
        SCOPED_TRACE(w.mode);
        // The same mode text goes to tele zoom and malfunction, whose gets must read it alike.
        model.SetValue("assist/telezoom/1", "mode", w.mode);
        model.SetValue("assist/telezoom/1", "level", w.level);
        model.SetValue("assist/malf/1", "mode", w.mode);
        TAssTeleZoomInfo tele;
        // Many rows want 0, so the record starts as something else; a get that skipped a field
        // would leave 'z', which is 122.
        std::memset(&tele, 'z', sizeof(tele));
        ASSERT_EQ(VYK_GetAssTeleZoomInfo(&handle, &tele, 0, &error), 1);
        EXPECT_EQ(tele.mode, w.wantMode);
        EXPECT_EQ(tele.level, w.wantLevel);
        // The loop changes mode and level alone, so the scale and the heights must read the same
        // for every row.
        const float scale = tele.widescale;
        EXPECT_FLOAT_EQ(scale, 1.5f);
        const uint32_t adjhigh = tele.adjhigh, midheight = tele.midheight;
        EXPECT_EQ(adjhigh, 10u);
        EXPECT_EQ(midheight, 540u);
        TAssMalfInfo malf;
        std::memset(&malf, 'z', sizeof(malf));
        ASSERT_EQ(VYK_GetAssMalfInfo(&handle, &malf, 0, &error), 1);
        EXPECT_EQ(malf.mode, w.wantMode);
    }

    // Again a search within the text: xldcx gives 1. stream2ldc holds both words and gives 0, so
    // stream2 outweighs ldc, and a text with neither gives 0 as well.
    const struct {
        const char* mode;
        uint8_t want;
    } modes[] = {{"stream2", 0}, {"ldc", 1}, {"stream2ldc", 0}, {"xldcx", 1}, {"neither", 0}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.mode);
        model.SetValue("video/1/mtcf", "mode", m.mode);
        // 7 is neither possible result, so a get that left the mode alone would fail the check.
        TMtcfInfo mtcf{7};
        ASSERT_EQ(VYK_GetMTCF(&handle, &mtcf, 0, &error), 1);
        EXPECT_EQ(mtcf.mode, m.want);
    }
    // Words the gets do not know are no error: none of the calls above wrote to the variable.
    EXPECT_EQ(error, kUntouched);
}
