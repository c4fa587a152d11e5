// The exact requests of the system-information exports, written by hand from the request forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyksystem.h"

using goldentest::Head;
using goldentest::kOwnForm;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Fills the records of the system exports, calls them on a logged-in handle and compares the
// request text with one put together by hand from Child and FeatureElement. Sent returns what went
// out during the call it is given, and ExpectSent does call and comparison in one step. The order
// of the children in an expected text is part of the check, as are the fields left out of it.
// Refused calls must return 0, send nothing and set an error code. The last test leaves out the
// login on purpose, to see which check an export makes first.
class SystemGolden : public goldentest::GoldenTest {};

using goldentest::Child;
using goldentest::FeatureElement;

}  // namespace

TEST_F(SystemGolden, DeviceInfo) {
    LoggedIn();
    TDeviceInfo info{};
    int error = kUntouched;
    // The inner check looks at the call's result, the outer one at the text sent while the call
    // ran.
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_GetDeviceInfo(&handle, &info, 0, &error), 1); }),
              Head("GET", "//zuvapi//system//deviceinfo", 0));

    const struct {
        std::string name;  // put into the record, cut to its 65 bytes
        std::string sent;  // the devicename element
    } cases[] = {
        {"Gate-3", "<devicename>Gate-3</devicename>"},
        {"a&b <c>", "<devicename>a&amp;b &lt;c&gt;</devicename>"},
        {"", "<devicename/>"},
        // A name filling the field to its last byte, with no terminator, goes out whole.
        {std::string(65, 'n'), "<devicename>" + std::string(65, 'n') + "</devicename>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same record serves all rows, so each name has to replace the one before completely;
        // the empty name after a longer one shows that it does.
        Put(info.devicename, c.name);
        // Device type and source count are filled with values that the expected request lacks,
        // which shows that the name is the one field this export sends.
        Put(info.devicetype, "not sent");
        info.videosourcenum = 3;
        EXPECT_EQ(
            Sent([&] { EXPECT_EQ(VYK_SetDeviceInfo(&handle, &info, 0, &error), 1); }),
            Post("//zuvapi//system//deviceinfo", std::string("\t<deviceinfo") + kPlainForm +
                                                     ">\n\t\t" + c.sent + "\n\t</deviceinfo>\n"));
        // A successful call leaves the error variable alone, so it still holds the value it was
        // given before the first call. On a mismatch the camera model's last complaint is printed.
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    // A null record is refused before anything is sent, with the error for a request that could
    // not be built.
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetDeviceInfo(&handle, nullptr, 0, &error), 0); }), "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

// The type text must match zoomrate or irate exactly for the value to go out. ZoomRate differs in
// case and irates by one more letter, so both are sent with the type alone.
TEST_F(SystemGolden, TestToolSendsItsValueOnlyForTheTwoRateTools) {
    LoggedIn();
    const struct {
        std::string type;
        uint32_t value;
        std::string children;
    } cases[] = {
        {"zoomrate", 7, Child("type", "zoomrate") + Child("value", "7")},
        {"irate", 4294967295u, Child("type", "irate") + Child("value", "4294967295")},
        {"ZoomRate", 5, Child("type", "ZoomRate")},
        {"irates", 5, Child("type", "irates")},
        {"focus", 9, Child("type", "focus")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        TTestToolInfo info{};
        Put(info.type, c.type);
        // The value is set in all rows, so its absence from three of the requests is the export's
        // decision and not an empty field.
        info.value = c.value;
        ExpectSent([&](int* error) { return VYK_SetTestToolInfo(&handle, &info, 0, error); },
                   Post("//zuvapi//video//testtool",
                        FeatureElement("testtoolinfo", kPlainForm, c.children)));
    }
}

TEST_F(SystemGolden, SequenceNumberAndEepromBlock) {
    LoggedIn();
    TDevSeqInfo seq{};
    seq.typeId = 2;
    // The largest 32-bit value must appear as 4294967295; printed as a signed number it would read
    // -1.
    seq.chnid = 4294967295u;
    Put(seq.devseq, "SEQ-0001");
    ExpectSent([&](int* error) { return VYK_SetDevSeqInfo(&handle, &seq, 0, error); },
               Post("//zuvapi//system//devseq",
                    FeatureElement("devseqinfo", kPlainForm,
                                   Child("typeid", "2") + Child("chnid", "4294967295") +
                                       Child("devseq", "SEQ-0001"))));

    TEepromInfo eeprom{};
    eeprom.typeId = 1;
    eeprom.chnid = 200;
    Put(eeprom.devname, "cam");
    // Both id texts hold a character that has to become an entity in the request.
    Put(eeprom.pid, "P<1>");
    Put(eeprom.hid, "H&1");
    eeprom.hwver = 3;
    // 40000 lies above the signed 16-bit maximum of 32767, so a signed 16-bit print would turn it
    // negative.
    eeprom.hwsubver = 40000;
    ExpectSent(
        [&](int* error) { return VYK_SetEepromInfo(&handle, &eeprom, 0, error); },
        Post("//zuvapi//system//eeprominfo",
             FeatureElement("eeprominfo", kPlainForm,
                            Child("typeid", "1") + Child("chnid", "200") + Child("devname", "cam") +
                                Child("pid", "P&lt;1&gt;") + Child("hid", "H&amp;1") +
                                Child("hwver", "3") + Child("hwsubver", "40000"))));
}

// Two exports post to the same path with the same element name. The full one sends its switches in
// the own form, the plug-in one sends a single child in the plain form.
TEST_F(SystemGolden, AdvancedSwitchesAndTheDynamicOsdPlugin) {
    LoggedIn();
    TAdvancedInfo info{};
    ExpectSent([&](int* error) { return VYK_GetAdvanced(&handle, &info, 0, 0, 0, error); },
               Head("GET", "//zuvapi//system//advanced", 0));

    // With 2 as well as 0 the test shows that tccontrol is turned into true for a value other than
    // 0, not for 1 alone.
    for (const uint8_t tc : {uint8_t{0}, uint8_t{2}}) {
        // This text and the one in cgiavalive must not appear in the request; the expected
        // children have no element for either.
        Put(info.tulopelktimestamp, "never sent");
        Put(info.tulopelkavalive, "true");
        Put(info.onvifavalive, "false");
        Put(info.gb28181avalive, "true");
        Put(info.cgiavalive, "never sent");
        Put(info.osdpicsource, "remote");
        Put(info.osdpicfont, "song");
        info.tccontrol = tc;
        // The keep-alive switch goes out a second time between the picture source and font.
        ExpectSent([&](int* error) { return VYK_SetAdvanced(&handle, &info, 0, error); },
                   Post("//zuvapi//system//advanced",
                        FeatureElement(
                            "advanceinfo", kOwnForm,
                            Child("tulopelkavalive", "true") + Child("onvifavalive", "false") +
                                Child("gb28181avalive", "true") + Child("osdpicsource", "remote") +
                                Child("tulopelkavalive", "true") + Child("osdpicfont", "song") +
                                Child("tccontrol", tc != 0 ? "true" : "false"))));
    }

    // The byte is passed by pointer and becomes a word: 0 gives false, 1 and 255 both give true.
    for (const uint8_t state : {uint8_t{0}, uint8_t{1}, uint8_t{255}}) {
        ExpectSent([&](int* error) { return VYK_SetDynPluginState(&handle, &state, 0, error); },
                   Post("//zuvapi//system//advanced",
                        FeatureElement("advanceinfo", kPlainForm,
                                       Child("dynamicosdsupport", state != 0 ? "true" : "false"))));
    }
}

TEST_F(SystemGolden, BatterySerialPortAndLedFinder) {
    LoggedIn();
    uint16_t battery = 7;
    ExpectSent([&](int* error) { return VYK_GetBatteryStatus(&handle, &battery, 0, error); },
               Head("GET", "//zuvapi//system//batterystatus//info", 0));

    TRsInfo rs{};
    ExpectSent([&](int* error) { return VYK_GetRSInfo(&handle, &rs, 0, 0, 0, error); },
               Head("GET", "//zuvapi//system//rs", 0));
    // The request has its own order: addressnum goes out after streamcontrol, although it is set
    // before paritybit here.
    Put(rs.mode, "rs232");
    rs.baudrate = 115200;
    rs.databit = 7;
    rs.stopbit = 2;
    rs.addressnum = 255;
    Put(rs.paritybit, "even");
    Put(rs.streamcontrol, "hardware");
    Put(rs.controlprotocol, "pelco-p");
    ExpectSent(
        [&](int* error) { return VYK_SetRSInfo(&handle, &rs, 0, error); },
        Post("//zuvapi//system//rs",
             FeatureElement("rsinfo", kOwnForm,
                            Child("mode", "rs232") + Child("baudrate", "115200") +
                                Child("databit", "7") + Child("stopbit", "2") +
                                Child("paritybit", "even") + Child("streamcontrol", "hardware") +
                                Child("addressnum", "255") + Child("controlprotocol", "pelco-p"))));

    // The speed is read through the record's pointer and posted to the serial port's path.
    const std::string speed = "fast";
    // The first member is given a value that the expected request does not contain. The second is
    // a plain pointer into speed, so that string has to live until the call is over.
    TLedFindInfo led{0x7F, speed.c_str()};
    ExpectSent([&](int* error) { return VYK_LedFind(&handle, &led, 0, 0, 0, error); },
               Post("//zuvapi//system//rs",
                    FeatureElement("ledfindinfo", kOwnForm, Child("speed", "fast"))));
    // Without a speed text there is nothing to build the request from, so the call fails and stays
    // silent.
    led.speed = nullptr;
    int error = kUntouched;
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_LedFind(&handle, &led, 0, 0, 0, &error), 0); }), "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

TEST_F(SystemGolden, PowerInformationOnlyChecksTheHandle) {
    LoggedIn();
    // A number 100 above the login's handle stands for one that this test never logged in.
    int unknown = handle + 100;
    // All four calls run inside one capture, so the single empty text covers the accepted calls as
    // well as the refused ones.
    EXPECT_EQ(Sent([&] {
                  EXPECT_EQ(VYK_GetPowerInfo(&handle, 0, 0, 0, 0), 1);
                  EXPECT_EQ(VYK_SetPowerInfo(&handle, 0, 0, 0, 0), 1);
                  EXPECT_EQ(VYK_GetPowerInfo(&unknown, 0, 0, 0, 0), 0);
                  EXPECT_EQ(VYK_SetPowerInfo(nullptr, 0, 0, 0, 0), 0);
              }),
              "");
}

// Most exports take their buffers before they look up the login; the plug-in switch and the
// battery status look up the login first.
TEST_F(SystemGolden, LookupOrderOfTheExports) {
    handle = CameraHandle();  // never logged in
    // While this object lives, an export that takes its buffer first ends with VYK_ERR_NO_BUFFER.
    // One that looks up the login first ends with VYK_ERR_NOT_LOGIN, so the code tells the order
    // of the two steps.
    logintest::SlotHog hog(CMemeryManager::kSmallClass);
    TDeviceInfo info{};
    uint8_t state = 1;
    uint16_t battery = 0;
    const struct {
        const char* name;
        std::function<int(int*)> call;
        int error;
    } cases[] = {
        {"device info", [&](int* e) { return VYK_GetDeviceInfo(&handle, &info, 0, e); },
         VYK_ERR_NO_BUFFER},
        {"plug-in switch", [&](int* e) { return VYK_SetDynPluginState(&handle, &state, 0, e); },
         VYK_ERR_NOT_LOGIN},
        {"battery", [&](int* e) { return VYK_GetBatteryStatus(&handle, &battery, 0, e); },
         VYK_ERR_NOT_LOGIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, so that a code left by the row before cannot pass for this one's.
        int error = kUntouched;
        EXPECT_EQ(Sent([&] { EXPECT_EQ(c.call(&error), 0); }), "");
        EXPECT_EQ(error, c.error);
    }
}
