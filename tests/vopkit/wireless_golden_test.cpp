// The exact requests of the wireless, mobile-network, Wi-Fi probe and GPS exports, written by
// hand from the request forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykwireless.h"

using goldentest::Head;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Checks the requests of the WLAN, mobile network, Wi-Fi probe and GPS exports against texts
// written by hand. Most calls go through ExpectEachSent tables, which pair a call with the one
// request it must send. The probe getter sends two requests, so its test reads the camera's
// journal instead, and the probe setter runs in a loop over addresses and coordinates, which it
// converts before sending. Calls without a record, or with an address that can't be converted,
// must send nothing and fail with VYK_ERR_BUILD.
class WirelessGolden : public goldentest::GoldenTest {};

constexpr char kWlan[] = "//zuvapi//network//1//wlan//config";
constexpr char kMobile[] = "//zuvapi//network//1//mobilenetwork";
constexpr char kProbe[] = "//zuvapi//network//1//wifiprobe";
constexpr char kProbeList[] = "//zuvapi//network//1//wifiprobelist";

// Hangzhou in GBK and in UTF-8.
constexpr char kCityGbk[] = "\xba\xbc\xd6\xdd";
// The same two characters take four bytes in GBK and six in UTF-8, so a request that carried the
// address unconverted would differ from the expected one in both bytes and length.
constexpr char kCityUtf8[] = "\xe6\x9d\xad\xe5\xb7\x9e";

}  // namespace

TEST_F(WirelessGolden, GetsAskWithTheirPathAndForm) {
    LoggedIn();
    TWlanInfo wlan{};
    TMobileNetworkInfo mobile{};
    // The list getter takes the size of the whole array in bytes, not the number of entries, hence
    // sizeof(devices) in the call below.
    TWifiProbeDevice devices[2];
    TGpsInfo gps{};
    ExpectEachSent(
        {
            {"wlan", [&](int* e) { return VYK_GetWlanInfo(&handle, &wlan, 0, e); },
             Head("GET", kWlan, 0)},
            {"mobile", [&](int* e) { return VYK_GetMobilenetwork(&handle, &mobile, 0, e); },
             Post(kMobile, "")},
            {"probe list",
             [&](int* e) { return VYK_GetWifiProbeList(&handle, devices, sizeof(devices), e); },
             Head("GET", kProbeList, 0)},
            {"gps", [&](int* e) { return VYK_GetGpsInfo(&handle, &gps, 0, e); },
             Head("GET", "//zuvapi//network//1//gps", 0)},
        },
        1, kUntouched);

    // The probe's settings, then its list.
    TWifiProbeInfo probe{};
    int error = kUntouched;
    // The journal still holds the requests of the calls above. Without clearing it, the comparison
    // below would see those as well as the two of this call.
    camera->ClearJournal();
    // One call has to produce both requests in this order, and its single return value and error
    // cover the pair.
    EXPECT_EQ(VYK_GetWifiProbe(&handle, &probe, 0, &error), 1);
    EXPECT_EQ(camera->Journal(),
              (std::vector<std::string>{Head("GET", kProbe, 0), Head("GET", kProbeList, 0)}));
    EXPECT_EQ(error, kUntouched);
}

TEST_F(WirelessGolden, WlanAndMobileSendTheirFieldsInOrder) {
    LoggedIn();
    TWlanInfo wlan{};
    Put(wlan.mode, "ap&");
    Put(wlan.ssid, std::string(33, 's'));  // fills the field: all of it goes out
    Put(wlan.securitytype, "wpa2");
    Put(wlan.encrypttype, "tkip");
    Put(wlan.password, "p<16>");
    // The largest value of 16 bits must go out whole and unsigned.
    wlan.channel = 65535;
    Put(wlan.apband, "5G");
    TMobileNetworkInfo mobile{};
    // Any non-zero switch is sent as true, so 2 gives the same element as 1 would, and the 0 of
    // the next field gives false.
    mobile.enable = 2;
    mobile.usedefaultapn = 0;
    Put(mobile.apn, "cmnet");
    Put(mobile.num, "*99#");
    // The expected request has no username element: password follows num directly. The field is
    // filled so that a writer that started to send it would break the comparison.
    Put(mobile.username, "never sent");
    Put(mobile.password, "pw");
    Put(mobile.carrieroperator, "CMCC");
    Put(mobile.authentication, "pap");
    Put(mobile.networksystem, "4G");
    Put(mobile.networkstatus, "online");
    Put(mobile.sigstatus, "3");
    Put(mobile.imei, std::string(16, '8'));
    Put(mobile.ipaddress, "10.64.0.2");
    Put(mobile.subnetmask, "255.255.255.0");
    Put(mobile.defaultgateway, "10.64.0.1");
    Put(mobile.dns1, "10.64.0.53");
    // An empty text keeps its place in the order as the empty element dns2 instead of being left
    // out.
    Put(mobile.dns2, "");
    Put(mobile.simcard, "ready");
    ExpectEachSent(
        {
            {"wlan", [&](int* e) { return VYK_SetWlanInfo(&handle, &wlan, 0, e); },
             Feature(kWlan, "wlanconfiginfo",
                     {"<mode>ap&amp;</mode>", "<ssid>" + std::string(33, 's') + "</ssid>",
                      "<securitytype>wpa2</securitytype>", "<encrypttype>tkip</encrypttype>",
                      "<password>p&lt;16&gt;</password>", "<channel>65535</channel>",
                      "<apband>5G</apband>"})},
            {"mobile", [&](int* e) { return VYK_SetMobilenetwork(&handle, &mobile, 0, e); },
             Feature(
                 kMobile, "mobilenetworkinfo",
                 {"<enable>true</enable>", "<usedefaultapn>false</usedefaultapn>",
                  "<apn>cmnet</apn>", "<num>*99#</num>", "<password>pw</password>",
                  "<carrieroperator>CMCC</carrieroperator>", "<authentication>pap</authentication>",
                  "<networksystem>4G</networksystem>", "<networkstatus>online</networkstatus>",
                  "<sigstatus>3</sigstatus>", "<imei>" + std::string(16, '8') + "</imei>",
                  "<ipaddress>10.64.0.2</ipaddress>", "<subnetmask>255.255.255.0</subnetmask>",
                  "<defaultgateway>10.64.0.1</defaultgateway>", "<dns1>10.64.0.53</dns1>",
                  "<dns2/>", "<simcard>ready</simcard>"})},
        },
        1, kUntouched);
}

TEST_F(WirelessGolden, SetWifiProbeSendsUtf8AndMillionths) {
    LoggedIn();
    // Each row gives the input address and whole degrees, then the texts expected in the request.
    // Degrees are multiplied by 1000000, so 120 becomes 120000000. For 3000 the product 3000000000
    // passes the 32-bit maximum and 2147483647 is sent, and -3000 stops at -2147483648 in the same
    // way.
    const struct {
        std::string address;  // GBK
        int32_t longitude;
        int32_t latitude;
        std::string sentAddress;
        std::string sentLongitude;
        std::string sentLatitude;
    } cases[] = {
        {kCityGbk, 120, 30, kCityUtf8, "120000000", "30000000"},
        {"A&B", -120, -30, "A&amp;B", "-120000000", "-30000000"},
        {"", 0, 0, "", "0", "0"},
        // Beyond the 32-bit range the millionths stop at its ends.
        {"x", 3000, -3000, "x", "2147483647", "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentLongitude);
        TWifiProbeInfo info{};
        info.enable = 1;
        info.reportplatform = 0;
        // No element for this flag is expected, and neither is one for longitudescaled1 or
        // devicenum. They are set to non-zero values so that sending them by mistake would show.
        info.macattrflag = 1;
        info.macenable = 1;
        info.signalenable = 0;
        info.timenable = 1;
        info.longitude = c.longitude;
        // Does not enter the sent longitude: with 120 degrees and 5 here the request still says
        // 120000000.
        info.longitudescaled1 = 5;
        info.latitude = c.latitude;
        info.devicenum = 9;
        Put(info.provincecode, "33");
        Put(info.citycode, "3301");
        // A text of 259 characters must arrive without being cut.
        Put(info.areacode, std::string(259, 'a'));
        Put(info.address, c.address);
        // Starts at 0 so that the 1 checked below can only come from the call.
        int result = 0;
        int error = kUntouched;
        // The printer writes an element without text in its short form, so the row with the empty
        // address needs a different expected text.
        const std::string address =
            c.sentAddress.empty() ? "<address/>" : "<address>" + c.sentAddress + "</address>";
        EXPECT_EQ(
            SentBy([&](int* e) { return VYK_SetWifiProbe(&handle, &info, 0, e); }, &result, &error),
            Feature(
                kProbe, "wifiprobeinfo",
                {"<enable>true</enable>", "<reportplatform>false</reportplatform>",
                 "<macenable>true</macenable>", "<signalenable>false</signalenable>",
                 "<timenable>true</timenable>", "<provincecode>33</provincecode>",
                 "<citycode>3301</citycode>", "<areacode>" + std::string(259, 'a') + "</areacode>",
                 address, "<longitude>" + c.sentLongitude + "</longitude>",
                 "<latitude>" + c.sentLatitude + "</latitude>"}));
        EXPECT_EQ(result, 1);
        // If the error was changed, the failure message adds the last problem the camera model
        // noted.
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }
}

TEST_F(WirelessGolden, SetsWithoutARecordOrWithAnUnconvertibleAddressSendNothing) {
    LoggedIn();
    TWifiProbeInfo cut{};
    Put(cut.address, "\x81");  // a lead byte without its second byte
    TWifiProbeInfo foreign{};
    // The leading letters are valid on their own, so this shows that one bad sequence refuses the
    // whole address and that no converted part of it is sent.
    Put(foreign.address, "ab\xff\xfe");  // bytes that are no GBK character
    // The null probe list still comes with a size of 780, so the missing pointer and not a zero
    // size is what gets refused.
    ExpectEachSent(
        {
            {"wlan", [&](int* e) { return VYK_SetWlanInfo(&handle, nullptr, 0, e); }, ""},
            {"mobile", [&](int* e) { return VYK_SetMobilenetwork(&handle, nullptr, 0, e); }, ""},
            {"probe", [&](int* e) { return VYK_SetWifiProbe(&handle, nullptr, 0, e); }, ""},
            {"probe list", [&](int* e) { return VYK_GetWifiProbeList(&handle, nullptr, 780, e); },
             ""},
            {"a cut address", [&](int* e) { return VYK_SetWifiProbe(&handle, &cut, 0, e); }, ""},
            {"a foreign address", [&](int* e) { return VYK_SetWifiProbe(&handle, &foreign, 0, e); },
             ""},
        },
        0, VYK_ERR_BUILD);
}
