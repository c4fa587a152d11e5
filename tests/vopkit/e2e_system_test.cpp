// The system-information exports through the loaded library against the simulated camera: what
// is set is read back, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "support/packed_field.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyksystem.h"

using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using DeviceInfoFn = int (*)(int*, TDeviceInfo*, int, int*);

// Used where the tests of this one reply change how the camera answers; the table at the end of
// this group spells the path out again for its own row.
constexpr char kDeviceInfoPath[] = "/zuvapi/system/deviceinfo";

// Each test gets a fresh object of this fixture, so nothing is carried over from one test to the
// next. Only the device information pair, which several tests call, is looked up here; the other
// exports are looked up by name inside the tests that call them.
class E2eSystem : public e2etest::E2eCamera {
protected:
    // The base class is set up before the lookups, as Sym belongs to what it provides. A derived
    // SetUp hides the base one, so without this explicit call the base would not be set up.
    void SetUp() override {
        E2eCamera::SetUp();
        getDeviceInfo = Sym<DeviceInfoFn>("VYK_GetDeviceInfo");
        setDeviceInfo = Sym<DeviceInfoFn>("VYK_SetDeviceInfo");
    }
    DeviceInfoFn getDeviceInfo = nullptr;
    DeviceInfoFn setDeviceInfo = nullptr;
};

// A record inside guard bytes that no call may touch.
struct Guarded {
    // The arrays on both sides of the record are plain bytes with no alignment of their own, so a
    // write one byte past the end of info lands in after[0] and is seen.
    char before[32];
    TDeviceInfo info;
    char after[32];
};

// Expects the whole struct to have been filled with '#' before the call under test. One loop
// serves both arrays because they have the same length. A failed ASSERT leaves only this helper,
// so the calling test goes on with its other checks.
void ExpectGuardsKept(const Guarded& g) {
    for (size_t i = 0; i < sizeof(g.before); ++i) {
        ASSERT_EQ(g.before[i], '#');
        ASSERT_EQ(g.after[i], '#');
    }
}

}  // namespace

TEST_F(E2eSystem, DeviceNamesSetAreReadBack) {
    TDeviceInfo info{};
    // Set once and compared only after the loop. By then one get and five pairs of set and get
    // have run, so this shows that none of these eleven successful calls left another value in the
    // error slot.
    int error = kUntouched;
    ASSERT_EQ(getDeviceInfo(&handle, &info, 0, &error), 1);
    // These are the values the simulated camera starts with, so this block has to run before the
    // first set changes the name.
    EXPECT_EQ(TextOf(info.devicename), "IPCamera");
    EXPECT_EQ(TextOf(info.devicetype), "IPC");
    EXPECT_EQ(TextOf(info.deviceserial), "ZV20261218A0001");
    EXPECT_EQ(TextOf(info.firmwareversion), "V7.1.3.1");
    EXPECT_EQ(TextOf(info.softversion), "7.1.3.1 build 261218");
    EXPECT_EQ(TextOf(info.seriesname), "ZV-S");
    EXPECT_EQ(info.videosourcenum, 1);
    EXPECT_EQ(info.cardnum, 0);
    EXPECT_EQ(info.slotnum, 1);
    EXPECT_EQ(info.casenum, 0);

    // The names cover a space, characters that markup must escape, an empty text, the longest name
    // that comes back whole (63 characters) and bytes outside ASCII.
    const std::string names[] = {"Gate 3", "a&b <c> \"d\"", "", std::string(63, 'n'),
                                 "\xe5\x8d\x97\xe9\x97\xa8"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TDeviceInfo set{};
        PutText(set.devicename, name);
        // A set carries over the name alone: this text is sent in the record, yet the get below
        // still expects the camera's own "IPC".
        PutText(set.devicetype, "ignored");
        ASSERT_EQ(setDeviceInfo(&handle, &set, 0, &error), 1);
        // Looking into the camera's model as well as reading back keeps two matching mistakes,
        // such as a wrong escape undone by an equally wrong unescape, from passing as a round
        // trip.
        EXPECT_EQ(camera->Model().Value("deviceinfo", "devicename"), name);
        TDeviceInfo got;
        // The fill makes a field that the get leaves out visible. With a zeroed record, the empty
        // name would compare equal even if nothing had been written.
        std::memset(&got, 0x5A, sizeof(got));
        ASSERT_EQ(getDeviceInfo(&handle, &got, 0, &error), 1);
        EXPECT_EQ(TextOf(got.devicename), name);
        EXPECT_EQ(TextOf(got.devicetype), "IPC");
        EXPECT_EQ(TextOf(got.seriesname), "ZV-S");
        EXPECT_EQ(got.videosourcenum, 1);
        EXPECT_EQ(got.slotnum, 1);
    }
    EXPECT_EQ(error, kUntouched);

    // A name longer than the reader takes comes back cut to 63 characters.
    TDeviceInfo set{};
    PutText(set.devicename, std::string(64, 'm'));
    ASSERT_EQ(setDeviceInfo(&handle, &set, 0, &error), 1);
    ASSERT_EQ(getDeviceInfo(&handle, &info, 0, &error), 1);
    EXPECT_EQ(TextOf(info.devicename), std::string(63, 'm'));
}

TEST_F(E2eSystem, HostileDeviceInfoRepliesGiveAnErrorOrABoundedRecord) {
    // Each row gives one fault and what the caller then sees. Texts are cut to 63 characters, and
    // a number is read from its leading digits: "abc" gives 0 and "12abc" gives 12. It is then
    // stored in one byte, so "300" becomes 300 - 256 = 44. The last two columns count only in rows
    // whose result is 1.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        std::string devicename;  // when the call succeeds
        uint8_t videosourcenum;
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5, "", 0},
        {"a missing text", {.omitElement = "devicename"}, 1, kUntouched, "", 1},
        {"a missing number", {.omitElement = "videosourcenum"}, 1, kUntouched, "IPCamera", 0},
        {"over-long texts", {.longTexts = 100}, 1, kUntouched, std::string(63, 'L'), 1},
        {"texts beyond the buffer", {.longTexts = 5000}, 0, VYK_ERR_SEND, "", 0},
        {"a word for a number", {.numberText = "abc"}, 1, kUntouched, "IPCamera", 0},
        {"a number beyond its byte", {.numberText = "300"}, 1, kUntouched, "IPCamera", 44},
        {"digits then a word", {.numberText = "12abc"}, 1, kUntouched, "IPCamera", 12},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No fault is cleared between rows, so the table relies on this call replacing the
        // previous one: the missing text row expects success right after the error status row.
        camera->Model().SetFaults(kDeviceInfoPath, c.faults);
        Guarded g;
        std::memset(&g, '#', sizeof(g));
        int error = kUntouched;
        EXPECT_EQ(getDeviceInfo(&handle, &g.info, 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        // Checked for failing calls too, since a call that reports an error must still stay inside
        // the record.
        ExpectGuardsKept(g);
        if (c.result == 1) {
            EXPECT_EQ(TextOf(g.info.devicename), c.devicename);
            EXPECT_EQ(g.info.videosourcenum, c.videosourcenum);
            // Without long texts the type is "IPC", 3 characters. Of the two long text rows only
            // the one with 100 succeeds and gets here, cut to 63.
            EXPECT_EQ(TextOf(g.info.devicetype).size(), c.faults.longTexts > 0 ? 63u : 3u);
        }
    }

    // A reply without the block clears the record's first four bytes and leaves the rest.
    camera->Model().SetFaults(kDeviceInfoPath, {.omitElement = "deviceinfo"});
    Guarded g;
    std::memset(&g, '#', sizeof(g));
    int error = kUntouched;
    EXPECT_EQ(getDeviceInfo(&handle, &g.info, 0, &error), 1);
    ExpectGuardsKept(g);
    // Eight bytes are compared so that the edge itself is pinned: four cleared, the next four
    // still '#'. It needs memcmp with a length, because a string comparison would stop at the
    // first zero byte.
    EXPECT_EQ(std::memcmp(g.info.devicename, "\0\0\0\0####", 8), 0);
    EXPECT_EQ(g.info.casenum, '#');
}

namespace {

using AdvancedGetFn = int (*)(int*, TAdvancedInfo*, int, int, int, int*);
using AdvancedSetFn = int (*)(int*, const TAdvancedInfo*, int, int*);
using RsGetFn = int (*)(int*, TRsInfo*, int, int, int, int*);
using RsSetFn = int (*)(int*, const TRsInfo*, int, int*);

}  // namespace

TEST_F(E2eSystem, AdvancedSwitchesSetAreReadBack) {
    const auto get = Sym<AdvancedGetFn>("VYK_GetAdvanced");
    const auto set = Sym<AdvancedSetFn>("VYK_SetAdvanced");
    const auto plugin = Sym<int (*)(int*, const uint8_t*, int, int*)>("VYK_SetDynPluginState");
    // The switches travel as texts, so the rows also try an empty text, markup characters and a
    // text of 32 characters. The last value is a number that comes back as 0 or 1 only, which is
    // why one row sends 9.
    const struct {
        std::string keepAlive;
        const char* onvif;
        const char* gb;
        const char* source;
        const char* font;
        uint8_t tccontrol;
    } cases[] = {
        {"true", "false", "true", "remote", "song", 1},
        {"false", "true", "false", "<local & remote>", "", 0},
        {std::string(32, 'k'), "true", "true", "a", "b", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TAdvancedInfo info{};
        PutText(info.tulopelkavalive, c.keepAlive);
        PutText(info.onvifavalive, c.onvif);
        PutText(info.gb28181avalive, c.gb);
        PutText(info.osdpicsource, c.source);
        PutText(info.osdpicfont, c.font);
        // A set must not change this field: the get below expects the camera's own "1766044800" in
        // place of this text.
        PutText(info.tulopelktimestamp, "only read");
        info.tccontrol = c.tccontrol;
        int error = kUntouched;
        ASSERT_EQ(set(&handle, &info, 0, &error), 1);
        TAdvancedInfo got;
        std::memset(&got, 0x5A, sizeof(got));
        ASSERT_EQ(get(&handle, &got, 0, 0, 0, &error), 1);
        // Compared with what the sent record holds, not with the table's text, so a text that
        // fills its field is read in the same way on both sides.
        EXPECT_EQ(TextOf(got.tulopelkavalive), TextOf(info.tulopelkavalive));
        EXPECT_EQ(TextOf(got.onvifavalive), c.onvif);
        EXPECT_EQ(TextOf(got.gb28181avalive), c.gb);
        EXPECT_EQ(TextOf(got.osdpicsource), c.source);
        EXPECT_EQ(TextOf(got.osdpicfont), c.font);
        EXPECT_EQ(got.tccontrol, c.tccontrol != 0 ? 1 : 0);
        // The two switches only the camera sets.
        EXPECT_EQ(TextOf(got.tulopelktimestamp), "1766044800");
        EXPECT_EQ(TextOf(got.cgiavalive), "true");
        EXPECT_EQ(error, kUntouched);
    }
    // The export takes a pointer to a single byte. Any value but 0 counts as on, so 7 is stored as
    // "true"; the 0 that follows shows that the switch can be turned off again.
    for (const uint8_t state : {uint8_t{7}, uint8_t{0}}) {
        int error = kUntouched;
        ASSERT_EQ(plugin(&handle, &state, 0, &error), 1);
        EXPECT_EQ(camera->Model().Value("advanceinfo", "dynamicosdsupport"),
                  state != 0 ? "true" : "false");
    }
}

TEST_F(E2eSystem, SerialPortSetIsReadBack) {
    const auto get = Sym<RsGetFn>("VYK_GetRSInfo");
    const auto set = Sym<RsSetFn>("VYK_SetRSInfo");
    // 4294967295 is the largest 32-bit unsigned value and would not survive a conversion through a
    // signed int; 255 is likewise the largest value of the address byte.
    const struct {
        std::string mode;
        uint32_t baudrate;
        uint8_t addressnum;
        const char* protocol;
    } cases[] = {
        {"rs232", 115200, 255, "pelco-p"},
        {"rs485", 4294967295u, 0, ""},
        {std::string(32, 'm'), 1200, 17, "a protocol of 63 characters at the most ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TRsInfo info{};
        PutText(info.mode, c.mode);
        info.baudrate = c.baudrate;
        info.databit = 7;
        info.stopbit = 2;
        info.addressnum = c.addressnum;
        PutText(info.paritybit, "odd");
        PutText(info.streamcontrol, "xon/xoff");
        PutText(info.controlprotocol, c.protocol);
        int error = kUntouched;
        ASSERT_EQ(set(&handle, &info, 0, &error), 1);
        TRsInfo got;
        std::memset(&got, 0x5A, sizeof(got));
        ASSERT_EQ(get(&handle, &got, 0, 0, 0, &error), 1);
        EXPECT_EQ(TextOf(got.mode), TextOf(info.mode));
        // EXPECT_EQ takes its arguments by reference, and a reference can't bind to a multi-byte
        // field of a packed record, so Copy hands over the value. The one-byte address below is
        // compared directly.
        EXPECT_EQ(Copy(got.baudrate), c.baudrate);
        EXPECT_EQ(Copy(got.databit), 7u);
        EXPECT_EQ(Copy(got.stopbit), 2u);
        EXPECT_EQ(got.addressnum, c.addressnum);
        EXPECT_EQ(TextOf(got.paritybit), "odd");
        EXPECT_EQ(TextOf(got.streamcontrol), "xon/xoff");
        EXPECT_EQ(TextOf(got.controlprotocol), c.protocol);
        EXPECT_EQ(error, kUntouched);
    }
}

// The sets without a get of their own reach the camera's model whole.
TEST_F(E2eSystem, SetsWithoutAGetReachTheCamera) {
    // Shared by the four sets below and compared after the last of them.
    int error = kUntouched;
    TTestToolInfo tool{};
    PutText(tool.type, "irate");
    tool.value = 42;
    ASSERT_EQ(Sym<int (*)(int*, const TTestToolInfo*, int, int*)>("VYK_SetTestToolInfo")(
                  &handle, &tool, 0, &error),
              1);
    EXPECT_EQ(camera->Model().Value("testtoolinfo", "type"), "irate");
    EXPECT_EQ(camera->Model().Value("testtoolinfo", "value"), "42");

    TDevSeqInfo seq{};
    seq.typeId = 3;
    seq.chnid = 1;
    PutText(seq.devseq, std::string(127, 's'));
    ASSERT_EQ(Sym<int (*)(int*, const TDevSeqInfo*, int, int*)>("VYK_SetDevSeqInfo")(&handle, &seq,
                                                                                     0, &error),
              1);
    EXPECT_EQ(camera->Model().Value("devseqinfo", "devseq"), std::string(127, 's'));
    EXPECT_EQ(camera->Model().Value("devseqinfo", "typeid"), "3");

    TEepromInfo eeprom{};
    eeprom.typeId = 9;
    eeprom.chnid = 2;
    PutText(eeprom.devname, std::string(127, 'd'));
    PutText(eeprom.pid, "pid-1");
    PutText(eeprom.hid, "hid-1");
    eeprom.hwver = 5;
    eeprom.hwsubver = 6;
    ASSERT_EQ(Sym<int (*)(int*, const TEepromInfo*, int, int*)>("VYK_SetEepromInfo")(
                  &handle, &eeprom, 0, &error),
              1);
    // The elements of a braced list must all have one type, so the short values are written as
    // std::string to match the built one. The path is added to the message because the loop
    // otherwise hides which field failed.
    for (const auto& [path, value] :
         {std::pair{"typeid", std::string("9")}, std::pair{"chnid", std::string("2")},
          std::pair{"devname", std::string(127, 'd')}, std::pair{"pid", std::string("pid-1")},
          std::pair{"hid", std::string("hid-1")}, std::pair{"hwver", std::string("5")},
          std::pair{"hwsubver", std::string("6")}}) {
        EXPECT_EQ(camera->Model().Value("eeprominfo", path), value) << path;
    }

    const std::string speed = "slow";
    // The record is given a pointer to the text, so speed must stay alive and unchanged until the
    // call has returned.
    const TLedFindInfo led{0, speed.c_str()};
    ASSERT_EQ(Sym<int (*)(int*, const TLedFindInfo*, int, int, int, int*)>("VYK_LedFind")(
                  &handle, &led, 0, 0, 0, &error),
              1);
    EXPECT_EQ(camera->Model().Value("ledfindinfo", "speed"), "slow");
    EXPECT_EQ(error, kUntouched);

    // Power information sends nothing and knows the handle.
    camera->ClearJournal();
    const auto power = Sym<int (*)(int*, int, int, int, int)>("VYK_GetPowerInfo");
    // A number other than the one open handle of this test, so the call must refuse it with 0. The
    // journal check afterwards covers both calls, the accepted and the refused one.
    int unknown = handle + 1;
    EXPECT_EQ(power(&handle, 0, 0, 0, 0), 1);
    EXPECT_EQ(power(&unknown, 0, 0, 0, 0), 0);
    EXPECT_TRUE(camera->Journal().empty());
}

TEST_F(E2eSystem, BatteryStatusIsReadAndZeroWhenMissing) {
    const auto get = Sym<int (*)(int*, uint16_t*, int, int*)>("VYK_GetBatteryStatus");
    int error = kUntouched;
    uint16_t status = 0;
    // 65535 is the largest value the 16-bit result can hold; the comparison is made as text so
    // that the model's value can be used as it stands.
    for (const char* value : {"100", "65535", "7"}) {
        camera->Model().SetValue("batterystatusinfo", "batterystatus", value);
        ASSERT_EQ(get(&handle, &status, 0, &error), 1);
        EXPECT_EQ(std::to_string(status), value);
    }
    camera->Model().SetFaults("/zuvapi/system/batterystatus/info",
                              {.omitElement = "batterystatus"});
    // The model still holds "7" from the loop and the variable now holds 99, so a 0 afterwards can
    // only come from the get clearing the result when the element is missing.
    status = 99;
    ASSERT_EQ(get(&handle, &status, 0, &error), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(error, kUntouched);
}

// Every get of the family under each fault knob.
TEST_F(E2eSystem, HostileRepliesToEveryGet) {
    const auto advanced = Sym<AdvancedGetFn>("VYK_GetAdvanced");
    const auto rs = Sym<RsGetFn>("VYK_GetRSInfo");
    const auto battery = Sym<int (*)(int*, uint16_t*, int, int*)>("VYK_GetBatteryStatus");
    // Each row names the path, the element in the reply, the record's size and the call. The
    // lambda casts the raw buffer back to the record type, so the size and the cast in a row must
    // name the same type; otherwise the bounds would be checked against the wrong length.
    ExpectHostileRepliesBounded({
        {"/zuvapi/system/deviceinfo", "deviceinfo", sizeof(TDeviceInfo),
         [&](void* r, int* e) {
             return getDeviceInfo(&handle, static_cast<TDeviceInfo*>(r), 0, e);
         }},
        {"/zuvapi/system/advanced", "advanceinfo", sizeof(TAdvancedInfo),
         [&](void* r, int* e) {
             return advanced(&handle, static_cast<TAdvancedInfo*>(r), 0, 0, 0, e);
         }},
        {"/zuvapi/system/rs", "rsinfo", sizeof(TRsInfo),
         [&](void* r, int* e) { return rs(&handle, static_cast<TRsInfo*>(r), 0, 0, 0, e); }},
        {"/zuvapi/system/batterystatus/info", "batterystatusinfo", sizeof(uint16_t),
         [&](void* r, int* e) { return battery(&handle, static_cast<uint16_t*>(r), 0, e); }},
    });
}
