// The wireless, mobile-network, Wi-Fi probe and GPS exports through the loaded library against
// the simulated camera: what is set is read back, and hostile replies end in an error code or a
// bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykwireless.h"

using e2etest::ConstRecordFn;
using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::RecordFn;
using e2etest::TextOf;

namespace {

// VYK_GetWifiProbe reads from both of the first two paths: the settings from wifiprobe, then the
// device count from wifiprobelist. A test can therefore fail one half while the other still
// answers.
constexpr char kProbePath[] = "/zuvapi/network/1/wifiprobe";
constexpr char kProbeListPath[] = "/zuvapi/network/1/wifiprobelist";
constexpr char kGpsPath[] = "/zuvapi/network/1/gps";

// Hangzhou, and a text of 129 Chinese characters (258 bytes in GBK, 387 in UTF-8).
constexpr char kCityGbk[] = "\xba\xbc\xd6\xdd";
// The same two characters as kCityGbk. Each takes two bytes in GBK and three in UTF-8, so 4 bytes
// in the record become 6 at the camera.
constexpr char kCityUtf8[] = "\xe6\x9d\xad\xe5\xb7\x9e";

std::string Repeat(const std::string& text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

class E2eWireless : public e2etest::E2eRecords {
protected:
    // Checks the return value with EXPECT because googletest's ASSERT macros cannot be used in a
    // function that returns a value. The record comes back after a failed call too, so a test can
    // look at what was kept.
    TWifiProbeInfo ReadProbe(int expected = 1, int* errorOut = nullptr) {
        TWifiProbeInfo info;
        // A non-zero pattern, so that a field the export leaves unwritten shows as 0x5A bytes
        // instead of passing for a zero.
        std::memset(&info, 0x5A, sizeof(info));
        int error = kUntouched;
        EXPECT_EQ(Sym<RecordFn<TWifiProbeInfo>>("VYK_GetWifiProbe")(&handle, &info, 0, &error),
                  expected);
        if (errorOut != nullptr) {
            *errorOut = error;
        }
        return info;
    }
};

}  // namespace

TEST_F(E2eWireless, WlanAndMobileNetworkRoundTrip) {
    // The vector value-initialises its records, so wlan[2], which is not filled below, makes the
    // round trip with empty texts and channel 0.
    std::vector<TWlanInfo> wlan(3);
    PutText(wlan[0].mode, "sta");
    // Holds characters that XML must escape; they have to come back unchanged.
    PutText(wlan[0].ssid, "Cam & <Net>");
    PutText(wlan[0].securitytype, "wpa2");
    PutText(wlan[0].encrypttype, "aes");
    PutText(wlan[0].password, "secret");
    wlan[0].channel = 11;
    PutText(wlan[0].apband, "5G");
    // Texts that fill their fields.
    PutText(wlan[1].mode, "mmmm");
    PutText(wlan[1].ssid, std::string(32, 's'));
    PutText(wlan[1].securitytype, "tttt");
    PutText(wlan[1].encrypttype, "eeee");
    PutText(wlan[1].password, std::string(16, 'p'));
    wlan[1].channel = 65535;
    PutText(wlan[1].apband, "bbbb");
    // The last argument edits the record that is expected back. An empty one demands exactly what
    // was set.
    ExpectRoundTrips("VYK_SetWlanInfo", "VYK_GetWlanInfo", wlan, [](TWlanInfo&) {});

    std::vector<TMobileNetworkInfo> mobile(2);
    TMobileNetworkInfo& full = mobile[0];
    full.enable = 1;
    full.usedefaultapn = 1;
    PutText(full.apn, std::string(32, 'a'));
    PutText(full.num, std::string(32, 'n'));
    PutText(full.username, "not sent");
    PutText(full.password, std::string(63, 'p'));
    // Each field gets its own letter, from A for carrieroperator to L for simcard, so two swapped
    // fields would differ when read back.
    char* texts[] = {
        full.carrieroperator, full.authentication, full.networksystem, full.networkstatus,
        full.sigstatus,       full.imei,           full.ipaddress,     full.subnetmask,
        full.defaultgateway,  full.dns1,           full.dns2,          full.simcard};
    for (size_t i = 0; i < std::size(texts); ++i) {
        // The pointers carry no array length. 15 letters and the terminator write 16 bytes, so a
        // field added to this list needs at least that much room.
        std::memset(texts[i], static_cast<int>('A' + i), 15);
        texts[i][15] = '\0';
    }
    PutText(mobile[1].ipaddress, "10.64.0.2");
    PutText(mobile[1].dns1, "a&b");
    // The user name is the camera's, whatever the record held.
    ExpectRoundTrips("VYK_SetMobilenetwork", "VYK_GetMobilenetwork", mobile,
                     [](TMobileNetworkInfo& want) { PutText(want.username, "card"); });
}

TEST_F(E2eWireless, WifiProbeRoundTripsInGbk) {
    const auto setProbe = Sym<ConstRecordFn<TWifiProbeInfo>>("VYK_SetWifiProbe");
    const struct {
        std::string address;  // GBK
        int32_t longitude;
        int32_t latitude;
        std::string provincecode;
    } cases[] = {
        {kCityGbk, 120, 30, "33"},
        {"Gate 3 & <west>", -179, -89, ""},
        {"", 0, 0, std::string(63, 'p')},
        {Repeat(kCityGbk, 64) + "\xba\xbc", 2147, -2147, "x"},  // fills the field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.longitude);
        // Zeroed first, because the whole record is compared below and a field that is not set
        // here is expected back as zero.
        TWifiProbeInfo info{};
        info.enable = 1;
        info.reportplatform = 1;
        info.macenable = 0;
        info.signalenable = 1;
        info.timenable = 0;
        info.longitude = c.longitude;
        info.latitude = c.latitude;
        PutText(info.provincecode, c.provincecode);
        PutText(info.citycode, "3301");
        PutText(info.areacode, "330106");
        PutText(info.address, c.address);
        int error = kUntouched;
        ASSERT_EQ(setProbe(&handle, &info, 0, &error), 1)
            << error << " " << camera->Model().LastProblem();
        const TWifiProbeInfo got = ReadProbe();
        // Starts from the record that was sent, so the assignments below are the complete list of
        // allowed differences.
        TWifiProbeInfo want = info;
        // What the camera adds: the attribute flag, the scaled ranges and the list's count.
        want.macattrflag = 1;
        want.longitudescaled1 = -180;
        want.longitudescaled2 = 180;
        want.latitudescaled1 = -90;
        want.latitudescaled2 = 90;
        want.devicenum = 2;
        EXPECT_EQ(FirstDifference(&got, &want, sizeof(want)), "");
    }
    // The model still holds the address of the last case: 64 times two characters and one more,
    // 129 in total, now as 387 bytes of UTF-8.
    EXPECT_EQ(camera->Model().Value("wifiprobeinfo", "address"),
              Repeat(kCityUtf8, 64) + "\xe6\x9d\xad");
}

TEST_F(E2eWireless, WifiProbeRepliesAreReadAsTheCameraWritesThem) {
    // The scaled values are the attributes a and b divided by ten to the power c, cut to a whole
    // number and clamped to 32 bits. With c=3, 123456 gives 123 and 120 gives 0; with c=-2, 120
    // gives 12000. A missing attribute counts as 0. The flag is 1 for on="true" but 0 for
    // on="TRUE", so its case matters.
    const struct {
        const char* name;
        std::string body;
        int32_t longitude;
        int32_t scaled1;
        int32_t scaled2;
        uint8_t macattrflag;
    } cases[] = {
        {"exponent 3",
         "<longitude a=\"120\" b=\"123456\" c=\"3\">120.5</longitude>"
         "<macenable on=\"true\">TRUE</macenable>",
         120, 0, 123, 1},
        {"exponent -2",
         "<longitude a=\"120\" b=\"123456\" c=\"-2\">-7</longitude>"
         "<macenable on=\"TRUE\">true</macenable>",
         -7, 12000, 12345600, 0},
        {"values beyond 32 bits",
         "<longitude a=\"-99999999999\" b=\"2147483647\" c=\"-5\">99999999999</longitude>",
         2147483647, -2147483647 - 1, 2147483647, 0},
        {"missing attributes", "<longitude a=\"50\">x</longitude><macenable/>", 0, 50, 0, 0},
        {"a huge exponent", "<longitude a=\"5\" b=\"-5\" c=\"400\"/>", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the settings reply alone. The list path still answers from the model, which is
        // why devicenum stays 2 below.
        camera->SetReply(kProbePath, "<wifiprobeinfo>" + c.body + "</wifiprobeinfo>");
        const TWifiProbeInfo got = ReadProbe();
        EXPECT_EQ(+got.longitude, c.longitude);
        EXPECT_EQ(+got.longitudescaled1, c.scaled1);
        EXPECT_EQ(+got.longitudescaled2, c.scaled2);
        EXPECT_EQ(got.macattrflag, c.macattrflag);
        // None of the bodies has a latitude, so 0 here shows that the fill pattern was cleared.
        EXPECT_EQ(+got.latitude, 0);
        EXPECT_EQ(+got.devicenum, 2u);
    }
    // The fixed reply must go first, or the values set in the model below would not reach the
    // export.
    camera->ClearReplies();

    // An address without a GBK form fails the call rather than reading as another text.
    for (const std::string address : {"\xf0\x9f\x98\x80", "ab\xff", "\xe6\x9d"}) {
        // The three addresses are a valid four-byte character outside GBK, a byte that cannot
        // occur in UTF-8, and a three-byte character cut after two bytes.
        SCOPED_TRACE(address);
        camera->Model().SetValue("wifiprobeinfo", "address", address);
        int error = 0;
        const TWifiProbeInfo got = ReadProbe(0, &error);
        EXPECT_EQ(error, VYK_ERR_SEND);
        EXPECT_EQ(TextOf(got.address), "");
    }

    // The list's count failing after the settings were read: its status, the settings kept.
    camera->Model().SetValue("wifiprobeinfo", "address", kCityUtf8);
    // The address was made convertible again just before, since otherwise the call would already
    // fail on the settings and not reach the list.
    camera->Model().SetFaults(kProbeListPath, {.errorStatus = 7});
    int error = 0;
    const TWifiProbeInfo got = ReadProbe(0, &error);
    EXPECT_EQ(error, 7);
    EXPECT_EQ(TextOf(got.address), kCityGbk);
    EXPECT_EQ(+got.longitude, 120);
    // The count that was not obtained reads as 0, not as the fill pattern.
    EXPECT_EQ(+got.devicenum, 0u);
}

TEST_F(E2eWireless, ProbeListFillsWholeItemsUpToTheCount) {
    const auto getList = Sym<int (*)(int*, TWifiProbeDevice*, int, int*)>("VYK_GetWifiProbeList");
    // An item is 780 bytes and the size given is in bytes: 2340 holds three items, 2339 only two
    // whole ones, and 779 none. Zero and negative sizes fill nothing, yet the call still returns
    // 1.
    const struct {
        const char* name;
        size_t items;  // listed by the camera (0: its two)
        int bytes;
        size_t filled;
        size_t longText;  // > 0: every text of the reply this long
    } cases[] = {
        {"the camera's two", 0, 3 * 780, 2, 0},
        {"five into three", 5, 2340, 3, 0},
        {"five into less than three", 5, 2339, 2, 0},
        {"less than one", 5, 779, 0, 0},
        {"none asked", 5, 0, 0, 0},
        {"a negative size", 5, -780, 0, 0},
        {"long texts", 0, 2 * 780, 2, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kProbeListPath, {.longTexts = c.longText, .itemCount = c.items});
        // The buffer has exactly the size announced, so a write past it lands in the guards. A
        // negative size gets an empty buffer but is passed on to the export as it is.
        GuardedBytes devices(c.bytes > 0 ? static_cast<size_t>(c.bytes) : 0);
        int error = kUntouched;
        ASSERT_EQ(getList(&handle, static_cast<TWifiProbeDevice*>(devices.get()), c.bytes, &error),
                  1)
            << error;
        EXPECT_TRUE(devices.GuardsKept());
        const auto* items = reinterpret_cast<const TWifiProbeDevice*>(devices.data());
        for (size_t i = 0; i < c.filled; ++i) {
            // Each item after the first is expected to carry the second address, including the
            // third one in "five into three". Long texts of 300 are cut to 63 characters.
            const std::string mac = TextOf(items[i].mac);
            EXPECT_EQ(mac, c.longText > 0 ? std::string(63, 'L')
                           : i == 0       ? "00:11:22:33:44:55"
                                          : "66:77:88:99:AA:BB");
        }
        // Bytes after the filled items are cleared.
        for (size_t at = c.filled * sizeof(TWifiProbeDevice); at < devices.size(); ++at) {
            ASSERT_EQ(devices.data()[at], 0) << at;
        }
    }
}

TEST_F(E2eWireless, GpsNumbersAreClampedToTheirFields) {
    const auto getGps = Sym<RecordFn<TGpsInfo>>("VYK_GetGpsInfo");
    // Numbers above 4294967295 stop there, even one of 20 digits that would not fit 64 bits. A
    // negative number gives 0, and reading ends at the first character that is not a digit, so
    // "12abc" is 12.
    const struct {
        const char* camera;
        uint32_t read;
    } cases[] = {
        {"10", 10},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"99999999999999999999", 4294967295u},
        {"-5", 0},
        {"12abc", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        camera->Model().SetValue("gpsinfo", "speedkm", c.camera);
        TGpsInfo info;
        std::memset(&info, 0x5A, sizeof(info));
        int error = kUntouched;
        ASSERT_EQ(getGps(&handle, &info, 0, &error), 1);
        EXPECT_EQ(+info.speedkm, c.read);
        // These values come from the model unchanged, so an odd speedkm must not disturb its
        // neighbours.
        EXPECT_EQ(+info.rptinterval, 10u);
        EXPECT_EQ(+info.speedmile, 0u);
        EXPECT_EQ(info.enable, 1);
        EXPECT_EQ(TextOf(info.posmode), "gps");
        EXPECT_EQ(TextOf(info.spdunit), "km/h");
        EXPECT_EQ(TextOf(info.location), "120.1,30.2");
    }
}

TEST_F(E2eWireless, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // The probe list into an array of three items.
    const auto getList = Sym<int (*)(int*, TWifiProbeDevice*, int, int*)>("VYK_GetWifiProbeList");
    constexpr int kListBytes = 3 * sizeof(TWifiProbeDevice);
    // The list row is written out because its target is an array whose byte size is an argument of
    // the call. VYK_GetWifiProbe appears twice, once for each path it reads, so both replies are
    // turned hostile.
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(),
        {
            {"VYK_GetWifiProbeList", kProbeListPath, kListBytes,
             [&](void* r, int* e) {
                 return getList(&handle, static_cast<TWifiProbeDevice*>(r), kListBytes, e);
             },
             "wifiprobelistinfo"},
            Get<TWlanInfo>("VYK_GetWlanInfo", "/zuvapi/network/1/wlan/config", "wlanconfiginfo"),
            Get<TMobileNetworkInfo>("VYK_GetMobilenetwork", "/zuvapi/network/1/mobilenetwork",
                                    "mobilenetworkinfo"),
            Get<TWifiProbeInfo>("VYK_GetWifiProbe", kProbePath, nullptr),
            Get<TWifiProbeInfo>("VYK_GetWifiProbe", kProbeListPath, nullptr),
            Get<TGpsInfo>("VYK_GetGpsInfo", kGpsPath, "gpsinfo"),
        });
}
