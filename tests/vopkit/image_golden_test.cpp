// The exact requests of the image-settings exports, written by hand from the request forms, and
// how a get reads the camera's reply into its record and capability text.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "image_prefixed.h"
#include "vopkit/vykimage.h"

using goldentest::Head;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Compares the requests of the image-settings exports with texts written by hand, then checks how
// replies fill records and capability texts. The gets take the channel as an argument, while the
// sets and the restore call read it from the front of the record, so the sets use Prefixed
// records. Request tests log in and pass ExpectEachSent a list of calls with their expected texts,
// where an empty text means nothing was sent, plus one result and error for the whole list. Reply
// tests change the camera's model or its faults first and then inspect the record, the text, its
// length and the error.
class ImageGolden : public goldentest::GoldenTest {};

// Put into the capability buffer before a get, to tell a text left alone from one that was
// emptied.
constexpr char kCapUntouched[] = "untouched";

}  // namespace

TEST_F(ImageGolden, GetsPostTheLoginDocumentOnTheChannelsPath) {
    LoggedIn();
    TImageColorInfo color{};
    TImageFocusInfo focus{};
    TImageWhiteBlanceInfo wb{};
    TImageIrisInfo iris{};
    TImageShutterInfo shutter{};
    TImageGainInfo gain{};
    TImageInfraredInfo infrared{};
    TImageLaserInfo laser{};
    TImageCorridorModeInfo corridor{};
    TImageModeInfo mode{};
    TImageDenoise2DInfo d2{};
    TImageDenoise3DInfo d3{};
    TImageLocalEchoInfo echo{};
    TImagePowerLineFrequencyInfo power{};
    // The cases share this buffer and length, since the test compares requests and not what the
    // replies put here. The gets for color, iris and gain have no capability text and take
    // neither.
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int len = 0;
    // Two cases pass channels above 255: 258 is 256 + 2 and asks for channel 2, and gain's 513 is
    // 2 * 256 + 1 and asks for channel 1.
    ExpectEachSent(
        {
            {"color", [&](int* e) { return VYK_GetColor(&handle, 1, &color, 0, e); },
             Post(ImagePath(1, "color"), "")},
            // Only the channel's low 8 bits are used.
            {"color 258", [&](int* e) { return VYK_GetColor(&handle, 258, &color, 0, e); },
             Post(ImagePath(2, "color"), "")},
            {"focus", [&](int* e) { return VYK_GetFocus(&handle, 2, &focus, 0, cap, &len, e); },
             Post(ImagePath(2, "focus"), "")},
            {"white balance",
             [&](int* e) { return VYK_GetWhiteBlance(&handle, 1, &wb, 0, cap, &len, e); },
             Post(ImagePath(1, "whiteblance"), "")},
            {"iris", [&](int* e) { return VYK_GetIris(&handle, 1, &iris, 0, e); },
             Post(ImagePath(1, "iris"), "")},
            {"shutter",
             [&](int* e) { return VYK_GetShutter(&handle, 1, &shutter, 0, cap, &len, e); },
             Post(ImagePath(1, "shutter"), "")},
            {"gain", [&](int* e) { return VYK_GetGain(&handle, 513, &gain, 0, e); },
             Post(ImagePath(1, "gain"), "")},
            {"infrared",
             [&](int* e) { return VYK_GetInfrared(&handle, 1, &infrared, 0, cap, &len, e); },
             Post(ImagePath(1, "infrared"), "")},
            {"laser", [&](int* e) { return VYK_GetLaser(&handle, 1, &laser, 0, cap, &len, e); },
             Post(ImagePath(1, "laser"), "")},
            {"corridor",
             [&](int* e) { return VYK_GetCorridorMode(&handle, 1, &corridor, 0, cap, &len, e); },
             Post(ImagePath(1, "corridormode"), "")},
            {"image mode",
             [&](int* e) { return VYK_GetImageMode(&handle, 1, &mode, 0, cap, &len, e); },
             Post(ImagePath(1, "imagemode"), "")},
            {"2d", [&](int* e) { return VYK_Get2DDenoise(&handle, 1, &d2, 0, cap, &len, e); },
             Post(ImagePath(1, "noisereduce2d"), "")},
            {"3d", [&](int* e) { return VYK_Get3DDenoise(&handle, 1, &d3, 0, cap, &len, e); },
             Post(ImagePath(1, "noisereduce3d"), "")},
            {"echo", [&](int* e) { return VYK_GetLocalEcho(&handle, 1, &echo, 0, cap, &len, e); },
             Post(ImagePath(1, "localecho"), "")},
            {"power line",
             [&](int* e) { return VYK_GetPowerLineFrequency(&handle, 1, &power, 0, cap, &len, e); },
             Post(ImagePath(1, "powerlinefrequency"), "")},
        },
        1, kUntouched);
}

TEST_F(ImageGolden, SetsSendTheFeatureElementOnTheRecordsChannel) {
    LoggedIn();
    // The first value is the channel, which goes into the path; the record's own fields follow and
    // become the children. The four levels differ so that exchanged fields show.
    Prefixed<TImageColorInfo> color{1, {50, 60, 70, 80}};
    // Channel 2 here and for 3d noise reduction, so a set that ignored the record's channel and
    // used 1 would fail.
    Prefixed<TImageFocusInfo> focus{2, {}};
    Put(focus.info.focusstyle, "manual");
    // The less-than sign and the ampersand must go out as entities, or they would break the
    // element they stand in.
    Put(focus.info.focusmin, "a<b&c");
    Put(focus.info.focusmax, std::string(17, 'm'));  // fills the field: all of it goes out
    Prefixed<TImageWhiteBlanceInfo> wb{1, {}};
    Put(wb.info.whiteblancestyle, "indoor");
    // 0 and 255 are the ends of a byte: a zero still gets its element, and 255 must not go out as
    // a negative number.
    wb.info.whiteblancered = 0;
    wb.info.whiteblanceblue = 255;
    Prefixed<TImageIrisInfo> iris{1, {}};
    Put(iris.info.irismode, "manual");
    iris.info.irissize = 3;
    iris.info.irislevel = 9;
    Prefixed<TImageShutterInfo> shutter{1, {}};
    Put(shutter.info.shutermode, "manual");
    Put(shutter.info.shutermin, "1/50");
    // The record's field name and the element name differ here, so the expected text below cannot
    // be derived from the field.
    Put(shutter.info.shutterlevel, "1/200");
    Prefixed<TImageGainInfo> gain{1, {}};
    Put(gain.info.gainmode, "manual");
    gain.info.gainmax = 70;
    gain.info.gainlevel = 20;
    Prefixed<TImageInfraredInfo> infrared{1, {}};
    // Turning the light off does not drop the level: both children are expected, whatever the mode
    // says.
    Put(infrared.info.contrlmode, "off");
    infrared.info.level = 1;
    Prefixed<TImageLaserInfo> laser{1, {}};
    Put(laser.info.controlmode, "manual");
    laser.info.level = 100;
    Put(laser.info.spotmode, "large");
    Prefixed<TImageCorridorModeInfo> corridor{1, {}};
    Put(corridor.info.corridormode, "90");
    Prefixed<TImageModeInfo> mode{1, {}};
    Put(mode.info.mode, "bright");
    Prefixed<TImageDenoise2DInfo> d2{1, {}};
    Put(d2.info.mode, "manual");
    d2.info.level = 12;
    Prefixed<TImageDenoise3DInfo> d3{2, {}};
    Put(d3.info.mode, "off");
    // Off and 0 together still send both elements; neither value counts as "not set".
    d3.info.level = 0;
    Prefixed<TImageLocalEchoInfo> echo{1, {}};
    Put(echo.info.enable, "open");  // the text goes as it is, no truth value
    Prefixed<TImagePowerLineFrequencyInfo> power{1, {}};
    Put(power.info.mode, "60hz");
    // As with the gets, each call must return 1 and leave the error variable alone.
    ExpectEachSent(
        {
            {"color", [&](int* e) { return VYK_SetColor(&handle, &color, 0, e); },
             Feature(ImagePath(1, "color"), "colorinfo",
                     {"<brightnesslevel>50</brightnesslevel>", "<contrastlevel>60</contrastlevel>",
                      "<saturationlevel>70</saturationlevel>", "<huelevel>80</huelevel>"})},
            {"focus", [&](int* e) { return VYK_SetFocus(&handle, &focus, 0, e); },
             Feature(ImagePath(2, "focus"), "focus",
                     {"<focusstyle>manual</focusstyle>", "<focusmin>a&lt;b&amp;c</focusmin>",
                      "<focusmax>" + std::string(17, 'm') + "</focusmax>"})},
            {"white balance", [&](int* e) { return VYK_SetWhiteBlance(&handle, &wb, 0, e); },
             Feature(
                 ImagePath(1, "whiteblance"), "whiteblance",
                 {"<whiteblancestyle>indoor</whiteblancestyle>",
                  "<whiteblancered>0</whiteblancered>", "<whiteblanceblue>255</whiteblanceblue>"})},
            {"iris", [&](int* e) { return VYK_SetIris(&handle, &iris, 0, e); },
             Feature(ImagePath(1, "iris"), "irisinfo",
                     {"<irismode>manual</irismode>", "<irissize>3</irissize>",
                      "<irislevel>9</irislevel>"})},
            // The level goes out as "level".
            {"shutter", [&](int* e) { return VYK_SetShutter(&handle, &shutter, 0, e); },
             Feature(ImagePath(1, "shutter"), "shutterinfo",
                     {"<shutermode>manual</shutermode>", "<shutermin>1/50</shutermin>",
                      "<level>1/200</level>"})},
            {"gain", [&](int* e) { return VYK_SetGain(&handle, &gain, 0, e); },
             Feature(ImagePath(1, "gain"), "gaininfo",
                     {"<gainmode>manual</gainmode>", "<gainmax>70</gainmax>",
                      "<gainlevel>20</gainlevel>"})},
            {"infrared", [&](int* e) { return VYK_SetInfrared(&handle, &infrared, 0, e); },
             Feature(ImagePath(1, "infrared"), "infraredinfo",
                     {"<contrlmode>off</contrlmode>", "<level>1</level>"})},
            {"laser", [&](int* e) { return VYK_SetLaser(&handle, &laser, 0, e); },
             Feature(ImagePath(1, "laser"), "laserinfo",
                     {"<controlmode>manual</controlmode>", "<level>100</level>",
                      "<spotmode>large</spotmode>"})},
            {"corridor", [&](int* e) { return VYK_SetCorridorMode(&handle, &corridor, 0, e); },
             Feature(ImagePath(1, "corridormode"), "corridormodeinfo",
                     {"<corridormode>90</corridormode>"})},
            {"image mode", [&](int* e) { return VYK_SetImageMode(&handle, &mode, 0, e); },
             Feature(ImagePath(1, "imagemode"), "imagemodeinfo", {"<mode>bright</mode>"})},
            {"2d", [&](int* e) { return VYK_Set2DDenoise(&handle, &d2, 0, e); },
             Feature(ImagePath(1, "noisereduce2d"), "noisereduce2dinfo",
                     {"<mode>manual</mode>", "<level>12</level>"})},
            {"3d", [&](int* e) { return VYK_Set3DDenoise(&handle, &d3, 0, e); },
             Feature(ImagePath(2, "noisereduce3d"), "noisereduce3dinfo",
                     {"<mode>off</mode>", "<level>0</level>"})},
            {"echo", [&](int* e) { return VYK_SetLocalEcho(&handle, &echo, 0, e); },
             Feature(ImagePath(1, "localecho"), "localechoinfo", {"<enable>open</enable>"})},
            {"power line", [&](int* e) { return VYK_SetPowerLineFrequency(&handle, &power, 0, e); },
             Feature(ImagePath(1, "powerlinefrequency"), "powerlinefrequencyinfo",
                     {"<mode>60hz</mode>"})},
        },
        1, kUntouched);
}

// Restoring defaults has no feature element: the section's name from the record becomes the last
// part of the path, and the body is the one the gets use.
TEST_F(ImageGolden, RestoreDefaultsPostsTheLoginDocumentOnTheSectionsPath) {
    LoggedIn();
    TImageDefInfo color{1, "color"};
    TImageDefInfo laser{2, "laser"};
    ExpectEachSent(
        {
            {"color", [&](int* e) { return VYK_Img_Def(&handle, &color, 0, e); },
             Post(ImagePath(1, "def//color"), "")},
            {"laser", [&](int* e) { return VYK_Img_Def(&handle, &laser, 0, e); },
             Post(ImagePath(2, "def//laser"), "")},
        },
        1, kUntouched);
}

// Each call must fail while the request is built, with result 0 and VYK_ERR_BUILD, and without a
// byte sent. The login rules out a missing one as the cause.
TEST_F(ImageGolden, RequestsWithoutARecordOrWithAnUnsafeSectionSendNothing) {
    LoggedIn();
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int len = 0;
    // Record, text and length are all usable, so each focus case has exactly one null argument to
    // be refused for.
    TImageFocusInfo focus{};
    // The fixed cases come first; the section names are added to the same list further down.
    std::vector<goldentest::SentCase> cases = {
        {"set color", [&](int* e) { return VYK_SetColor(&handle, nullptr, 0, e); }, ""},
        {"set shutter", [&](int* e) { return VYK_SetShutter(&handle, nullptr, 0, e); }, ""},
        {"set power line",
         [&](int* e) { return VYK_SetPowerLineFrequency(&handle, nullptr, 0, e); }, ""},
        {"defaults", [&](int* e) { return VYK_Img_Def(&handle, nullptr, 0, e); }, ""},
        {"get color", [&](int* e) { return VYK_GetColor(&handle, 1, nullptr, 0, e); }, ""},
        {"get focus", [&](int* e) { return VYK_GetFocus(&handle, 1, nullptr, 0, cap, &len, e); },
         ""},
        {"focus without text",
         [&](int* e) { return VYK_GetFocus(&handle, 1, &focus, 0, nullptr, &len, e); }, ""},
        {"focus without length",
         [&](int* e) { return VYK_GetFocus(&handle, 1, &focus, 0, cap, nullptr, e); }, ""},
    };
    // Section names that would change the request line or the path's meaning, and one whose
    // path would not fit its buffer.
    std::vector<TImageDefInfo> sections;
    // A blank, tab or line break would end the path early or start a header line of its own, as
    // "X: y" would. "../" climbs out of the def path, "?" starts a query, and \x7f is a control
    // character. The empty name leaves no section at all.
    for (const std::string name :
         {"", "a b", "a\tb", "color\r\nX: y", "a\nb", "../color", "color?x=1", "a\x7f"}) {
        TImageDefInfo def{1, {}};
        Put(def.section, name);
        sections.push_back(def);
    }
    // A loop of its own, after the vector is complete: the cases keep references to its elements,
    // and a later push_back could move them. For the same reason sections must live until
    // ExpectEachSent has run.
    for (const TImageDefInfo& def : sections) {
        cases.push_back(
            {"section", [&def, this](int* e) { return VYK_Img_Def(&handle, &def, 0, e); }, ""});
    }
    // A record that runs on beyond its field with a name one character too long for the path.
    char longest[600] = {};
    // Byte 0 is the record's channel and the name starts at byte 1. The array is larger than both
    // and zeroed, so the name has an end even though it runs past the record's field.
    longest[0] = static_cast<char>(255);
    // The path before the name is 27 characters for channel 255, so 485 more make 512 and leave no
    // room for the terminator in the 512-byte buffer.
    std::memset(longest + 1, 'x', 485);
    cases.push_back({"too long", [&](int* e) { return VYK_Img_Def(&handle, longest, 0, e); }, ""});
    ExpectEachSent(cases, 0, VYK_ERR_BUILD);

    // The longest name that fits: the path and its terminator take the 512 bytes.
    TImageDefInfo fits{255, {}};
    // Taken from the helper, so the length below follows the path's form; with its 27 characters,
    // 511 - 27 = 484 are left for the name.
    const std::string head = ImagePath(255, "def//");
    std::memset(fits.section, 'x', 511 - head.size());
    int error = kUntouched;
    int result = 0;
    // One character less than the refused name, and the request goes out whole, which pins the
    // limit from both sides.
    EXPECT_EQ(SentBy([&](int* e) { return VYK_Img_Def(&handle, &fits, 0, e); }, &result, &error),
              Post(head + fits.section, ""));
}

TEST_F(ImageGolden, GetsReadTheirFieldsAndCapabilityTexts) {
    LoggedIn();
    devsim::CameraModel& model = camera->Model();
    // The model files this section under the element's name, colorinfo, not under the path's
    // color; shutterinfo below is the same.
    model.SetValue("image/1/colorinfo", "brightnesslevel", "300");  // the low 8 bits stay
    model.SetValue("image/1/colorinfo", "huelevel", "-1");
    model.SetValue("image/1/focus", "focusmin", std::string(20, 'f'));  // cut to 16
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    int len = 0;
    int error = kUntouched;

    TImageColorInfo color{};
    ASSERT_EQ(VYK_GetColor(&handle, 1, &color, 0, &error), 1);
    // 300 is 256 + 44, so 44 stays. The -1 wraps to 255 in the same 8 bits.
    EXPECT_EQ(color.brightnesslevel, 44);
    EXPECT_EQ(color.contrastlevel, 50);
    EXPECT_EQ(color.saturationlevel, 50);
    EXPECT_EQ(color.huelevel, 255);

    TImageFocusInfo focus{};
    ASSERT_EQ(VYK_GetFocus(&handle, 1, &focus, 0, cap, &len, &error), 1);
    EXPECT_STREQ(focus.focusstyle, "auto");
    // The field takes 17 characters, as the set test shows by filling it. A get stops at 16 and
    // uses the last place for the terminator.
    EXPECT_STREQ(focus.focusmin, std::string(16, 'f').c_str());
    EXPECT_STREQ(focus.focusmax, "infinity");
    // The capability text is the opening tags of the listed elements, one after the other in the
    // record's order, each with its attributes and a blank before the closing bracket. The
    // elements' values are left out.
    const std::string tags =
        "<focusstyle opt=\"auto,manual,semiauto\" ><focusmin opt=\"10cm,1m,3m\" >"
        "<focusmax opt=\"3m,10m,infinity\" >";
    EXPECT_EQ(cap, tags);
    // The length counts the characters without the terminator.
    EXPECT_EQ(len, static_cast<int>(tags.size()));

    // One element's tag, its length through the sixth argument.
    TImageWhiteBlanceInfo wb{};
    // The same buffer and length are used again: the shorter text must replace the focus tags, and
    // the length must drop with it.
    ASSERT_EQ(VYK_GetWhiteBlance(&handle, 1, &wb, 0, cap, &len, &error), 1);
    EXPECT_EQ(std::string(cap), "<whiteblancestyle opt=\"auto,manual,indoor,outdoor\" >");
    EXPECT_EQ(len, 52);
    EXPECT_EQ(wb.whiteblancered, 128);

    // A listed element without attributes gives its bare tag, a missing one nothing.
    model.SetSection("image/1/shutterinfo",
                     {{"shutermode", "auto"}, {"shutermin", "1/25"}, {"level", "1/50"}});
    TImageShutterInfo shutter{};
    // Set beforehand so that the empty string checked below proves the get cleared the field.
    Put(shutter.shutterlevel, "stale");
    ASSERT_EQ(VYK_GetShutter(&handle, 1, &shutter, 0, cap, &len, &error), 1);
    EXPECT_STREQ(shutter.shutermode, "auto");
    // The reply does hold a "level" of 1/50, but under that name it does not reach the field.
    EXPECT_STREQ(shutter.shutterlevel, "");  // read from "shutterlevel" only
    EXPECT_EQ(std::string(cap), "<shutermode ><shutermin >");
    // 13 characters for the shutermode tag and 12 for shutermin. The shutterlevel element is not
    // in the reply and adds nothing.
    EXPECT_EQ(len, 25);
    EXPECT_EQ(error, kUntouched);
}

// A reply without the expected element still counts as success: the call returns 1 and sets no
// error, so a caller sees the lack by the zeroed record alone.
TEST_F(ImageGolden, AReplyWithoutTheFeatureClearsTheRecordAndKeepsTheText) {
    LoggedIn();
    // The fault is tied to the laser path and takes the laserinfo element out of that reply.
    camera->Model().SetFaults(ImagePath(1, "laser"), {.omitElement = "laserinfo"});
    TImageLaserInfo laser;
    // Nonzero bytes throughout, so that the comparison with a zeroed record shows the get cleared
    // all of it.
    std::memset(&laser, 'z', sizeof(laser));
    char cap[VYK_IMAGE_CAPABILITY_BYTES];
    std::strcpy(cap, kCapUntouched);
    // A value the get would not produce by chance; it must survive together with the text, as the
    // two are written or left as a pair.
    int len = 42;
    int error = kUntouched;
    EXPECT_EQ(VYK_GetLaser(&handle, 1, &laser, 0, cap, &len, &error), 1);
    const TImageLaserInfo zero{};
    // Compares whole records byte by byte, which also covers what lies behind the terminators of
    // the text fields.
    EXPECT_EQ(std::memcmp(&laser, &zero, sizeof(laser)), 0);
    EXPECT_STREQ(cap, kCapUntouched);
    EXPECT_EQ(len, 42);
    EXPECT_EQ(error, kUntouched);
}
