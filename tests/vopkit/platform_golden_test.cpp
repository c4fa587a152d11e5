// The exact requests of the platform-access exports, written by hand from the request forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykplatform.h"

using goldentest::Head;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Calls the platform exports against the fixture's camera and compares the whole request text, so
// the order of the elements counts as much as their values. ExpectEachSent takes a table of name,
// call and expected request, followed by the one result and error that hold for the whole table.
// SentBy runs a single call and hands back its request, for tests whose cases vary the input.
// Every test logs in first. The error variable starts as kUntouched where a test sets it itself,
// which shows that a successful call leaves it alone, while a request that cannot be built gives
// result 0, VYK_ERR_BUILD and an empty request text.
class PlatformGolden : public goldentest::GoldenTest {};

// The doubled slashes are part of the expected request, so tidying them would make the comparisons
// fail.
constexpr char kPelk[] = "//zuvapi//network//1//tulopelk";
constexpr char kPubsec[] = "//zuvapi//network//1//pubsec";
// Ends in slashes because the tail of the GB28181 calls is appended directly: "chn1" gives
// "...//gb28181//chn1".
constexpr char kGb[] = "//zuvapi//network//1//gb28181//";

}  // namespace

TEST_F(PlatformGolden, GetsAskWithTheirPathAndForm) {
    LoggedIn();
    TPelkInfo pelk{};
    TOnvifInfo onvif{};
    TDpssInfo dpss{};
    TPubsecInfo pubsec{};
    char mode[VYK_AUTHMODE_BYTES] = {};
    // The reads do not share one form: pelk and onvif go out as GET, the other three as a post
    // with an empty body.
    ExpectEachSent(
        {
            {"pelk", [&](int* e) { return VYK_GetPelk(&handle, &pelk, 0, e); },
             Head("GET", kPelk, 0)},
            {"onvif", [&](int* e) { return VYK_GetOnvif(&handle, &onvif, 0, e); },
             Head("GET", "//zuvapi//network//1//onvif", 0)},
            {"dpss", [&](int* e) { return VYK_GetDpss(&handle, &dpss, 0, e); },
             Post("//zuvapi//network//1//dpss", "")},
            {"pubsec", [&](int* e) { return VYK_GetPubsec(&handle, &pubsec, 0, e); },
             Post(kPubsec, "")},
            {"authmode", [&](int* e) { return VYK_GetAuthMode(&handle, mode, 0, e); },
             Post("//zuvapi//network//1//authmode", "")},
        },
        1, kUntouched);
}

TEST_F(PlatformGolden, SetPelkSendsTheAddressTypeAsAName) {
    LoggedIn();
    // Zero selects "ip" and the nonzero values tried, 1, 2 and 255, all select "url". The url
    // element is sent whatever the type is, and an empty text shortens it to "<url/>". The
    // 150-character text must go out uncut.
    const struct {
        uint8_t addresstype;
        std::string url;
        std::string type;  // sent
        std::string sent;  // the url element
    } cases[] = {
        {0, "", "ip", "<url/>"},
        {1, "http://a/b?x=1&y=2", "url", "<url>http://a/b?x=1&amp;y=2</url>"},
        {2, "pelk.example", "url", "<url>pelk.example</url>"},
        {255, std::string(150, 'u'), "url", "<url>" + std::string(150, 'u') + "</url>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type + " " + std::to_string(c.addresstype));
        TPelkInfo info{};
        // A flag byte counts as true when it is not zero: 7 is sent as "true", just like the 1 in
        // selfnetwork.
        info.enabled = 7;
        info.sendnatpac = 0;
        info.selfnetwork = 1;
        info.addresstype = c.addresstype;
        info.ipport = 7001;
        // Nonzero on purpose: the expected lines have no element for it, so a leak into the
        // request would show.
        info.reserved[0] = 9;
        info.ipaddrv4 = 0xC000020A;
        Put(info.uuid, "PELK-1");
        // The angle brackets must arrive as &lt; and &gt;, or the password would be read as an
        // element.
        Put(info.netpassword, "p<w>");
        Put(info.url, c.url);
        int result = 0;
        int error = kUntouched;
        EXPECT_EQ(
            SentBy([&](int* e) { return VYK_SetPelk(&handle, &info, 0, e); }, &result, &error),
            Feature(kPelk, "tulopelkinfo",
                    {"<enabled>true</enabled>", "<addresstype>" + c.type + "</addresstype>", c.sent,
                     "<ipaddrv4>192.0.2.10</ipaddrv4>", "<ipport>7001</ipport>",
                     "<sendnatpac>false</sendnatpac>", "<selfnetwork>true</selfnetwork>",
                     "<uuid>PELK-1</uuid>", "<netpassword>p&lt;w&gt;</netpassword>"}));
        EXPECT_EQ(result, 1);
        // On failure the message adds the problem the camera's model noted last.
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }
}

TEST_F(PlatformGolden, OnvifDpssPubsecAndAuthModeSendTheirFieldsInOrder) {
    LoggedIn();
    TOnvifInfo onvif{};
    onvif.enabled = 0;
    Put(onvif.url, "http://192.0.2.1/onvif");
    TDpssInfo dpss{};
    dpss.enable = 1;
    dpss.ipport = 9500;
    // Read from the high byte down: 0A.00.00.01 becomes 10.0.0.1.
    dpss.ipaddrv4 = 0x0A000001;
    Put(dpss.uuid, std::string(34, 'd'));
    Put(dpss.ipaddrv6, "2001:db8::1");  // never sent
    TPubsecInfo pubsec{};
    pubsec.enable = 1;
    Put(pubsec.netid, "N1");
    Put(pubsec.username, "u");
    // An empty text is not left out: the element still goes out as "<password/>" in its usual
    // place.
    Put(pubsec.password, "");
    Put(pubsec.setupaddress, "Hall A & B");
    Put(pubsec.civilcode, "330106");
    Put(pubsec.plataddr, "192.0.2.12");
    // The largest value of 16 bits, which must not turn negative when printed.
    pubsec.ipport = 65535;
    pubsec.heartbeat = 30;
    // The mode fills its eight bytes: no more than them goes out.
    const char mode[VYK_AUTHMODE_BYTES] = {'d', 'i', 'g', 'e', 's', 't', 'x', 'y'};

    ExpectEachSent(
        {
            {"onvif", [&](int* e) { return VYK_SetOnvif(&handle, &onvif, 0, e); },
             Feature("//zuvapi//network//1//onvif", "onvifinfo",
                     {"<enabled>false</enabled>", "<url>http://192.0.2.1/onvif</url>"})},
            {"dpss", [&](int* e) { return VYK_SetDpss(&handle, &dpss, 0, e); },
             Feature("//zuvapi//network//1//dpss", "dpssinfo",
                     {"<enable>true</enable>", "<ipaddrv4>10.0.0.1</ipaddrv4>",
                      "<ipport>9500</ipport>", "<uuid>" + std::string(34, 'd') + "</uuid>"})},
            {"pubsec", [&](int* e) { return VYK_SetPubsec(&handle, &pubsec, 0, e); },
             Feature(
                 kPubsec, "pubsecinfo",
                 {"<enable>true</enable>", "<netid>N1</netid>", "<plataddr>192.0.2.12</plataddr>",
                  "<username>u</username>", "<password/>",
                  "<setupaddress>Hall A &amp; B</setupaddress>", "<civilcode>330106</civilcode>",
                  "<ipport>65535</ipport>", "<heartbeat>30</heartbeat>"})},
            {"authmode", [&](int* e) { return VYK_SetAuthMode(&handle, mode, 0, e); },
             Feature("//zuvapi//network//1//authmode", "authmode",
                     {"<authentication>digestxy</authentication>"})},
        },
        1, kUntouched);
}

TEST_F(PlatformGolden, SetsWithoutARecordOrBeyondTheirBufferSendNothing) {
    LoggedIn();
    // Texts that fill their fields outgrow the buffer: of the url at most 259 characters would
    // go out, still too many.
    TPelkInfo pelk{};
    Put(pelk.url, std::string(520, 'u'));
    TPubsecInfo pubsec{};
    // The four texts together make 259 + 259 + 63 + 63 = 644 characters before any element names
    // are added, so here the sum of several fields is too much, while the pelk case above needs
    // just its url.
    Put(pubsec.setupaddress, std::string(259, 's'));
    Put(pubsec.civilcode, std::string(259, 'c'));
    Put(pubsec.username, std::string(63, 'u'));
    Put(pubsec.password, std::string(63, 'p'));
    // Nothing is sent: each case its request "".
    ExpectEachSent(
        {
            {"pelk beyond", [&](int* e) { return VYK_SetPelk(&handle, &pelk, 0, e); }, ""},
            {"pubsec beyond", [&](int* e) { return VYK_SetPubsec(&handle, &pubsec, 0, e); }, ""},
            {"pelk", [&](int* e) { return VYK_SetPelk(&handle, nullptr, 0, e); }, ""},
            {"onvif", [&](int* e) { return VYK_SetOnvif(&handle, nullptr, 0, e); }, ""},
            {"dpss", [&](int* e) { return VYK_SetDpss(&handle, nullptr, 0, e); }, ""},
            {"pubsec", [&](int* e) { return VYK_SetPubsec(&handle, nullptr, 0, e); }, ""},
            {"authmode", [&](int* e) { return VYK_SetAuthMode(&handle, nullptr, 0, e); }, ""},
            {"gb28181",
             [&](int* e) {
                 // The record is null and both lists are null with counts of 0. Null lists with a
                 // nonzero count are tried in SetGB28181WritesListsAndCDataInItsOrder.
                 return VYK_SetGB28181(&handle, "", nullptr, 0, nullptr, 0, nullptr, 0, e);
             },
             ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(PlatformGolden, GetGB28181AsksOnThePathOfItsTail) {
    LoggedIn();
    TGB28181Info info{};
    TGB28181EncChn enc[VYK_GB28181_MAX_CHANNELS];
    TGB28181AlarmChn alarm[VYK_GB28181_MAX_CHANNELS];
    int encCount = -1;
    int alarmCount = -1;
    char capability[VYK_GB28181_CAPABILITY_BYTES];
    // Both strings need a name because the table below keeps c_str() pointers into them. This one
    // has the longest tail that is accepted, and one more character is refused.
    const std::string longest(VYK_GB28181_MAX_TAIL, 't');
    const std::string tooLong = longest + "t";
    // The length must cover the whole record: sizeof(info) and 10 more are accepted, one byte less
    // is not. The tail becomes part of the request path, so a null pointer, a space or a line
    // break is refused; "a\r\nX: y" would otherwise end the request line and add a header of its
    // own.
    const struct {
        const char* tail;
        int length;
        std::string request;  // empty: nothing is sent (8)
    } cases[] = {
        {"", sizeof(info), Head("GET", kGb, 0)},
        {"chn1", sizeof(info) + 10, Head("GET", std::string(kGb) + "chn1", 0)},
        {longest.c_str(), sizeof(info), Head("GET", kGb + longest, 0)},
        {"", sizeof(info) - 1, ""},
        {nullptr, sizeof(info), ""},
        {"a b", sizeof(info), ""},
        {"a\r\nX: y", sizeof(info), ""},
        {tooLong.c_str(), sizeof(info), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        int result = 0;
        int error = kUntouched;
        EXPECT_EQ(SentBy(
                      [&](int* e) {
                          return VYK_GetGB28181(&handle, c.tail, &info, c.length, enc, &encCount,
                                                alarm, &alarmCount, capability, 0, e);
                      },
                      &result, &error),
                  c.request);
        // Where a request is sent, this test compares its text and nothing else. Result and error
        // are checked for the refused inputs.
        if (c.request.empty()) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(error, VYK_ERR_BUILD);
        }
    }
}

TEST_F(PlatformGolden, SetGB28181WritesListsAndCDataInItsOrder) {
    LoggedIn();
    TGB28181Info info{};
    info.enable = 1;
    info.localport = 5060;
    info.platport = 5061;
    info.relettime = 3600;
    // The largest value of 32 bits: it must be printed as unsigned, not as -1.
    info.heartbeat = 4294967295u;
    info.plataddrv4 = 0xC0000214;
    Put(info.platid, "P1");
    Put(info.netid, "N1");
    Put(info.owner, "two words");
    Put(info.civilcode, "3402");
    Put(info.policergn, "R");
    // The text holds "]]>", which would end a CDATA section early. The expected form closes the
    // section after "a]]" and opens a second one that starts with ">b", so a reader that joins the
    // two gets the original text back.
    Put(info.setupaddress, "a]]>b");
    // Unlike owner and setupaddress this field is not sent as CDATA, so its brackets are escaped:
    // "e&lt;x&gt;".
    Put(info.expand, "e<x>");
    Put(info.plataddrv6, "2001:db8::20");  // always sent empty
    Put(info.devname, "cam");
    Put(info.username, "user");
    Put(info.userpassword, "pw");
    TGB28181EncChn enc[2] = {};
    enc[0].index = 1;
    enc[0].streamtype = 0;
    Put(enc[0].id, "E1");
    Put(enc[0].name, "Front");
    enc[1].index = 2;
    enc[1].streamtype = 1;
    Put(enc[1].id, "E2");
    // Names inside the channel list are escaped as well: "Back &amp; side".
    Put(enc[1].name, "Back & side");
    // An alarm channel is sent with index, id and name. The stream type belongs to the encoder
    // channels alone.
    TGB28181AlarmChn alarm[1] = {};
    alarm[0].index = 7;
    Put(alarm[0].id, "A7");
    Put(alarm[0].name, "Door");

    // The request is kept in parts because the two lists do not stand together: the user name and
    // password come between the encoder list and the alarm list, and the remaining fields follow
    // the alarm list.
    const std::vector<std::string> head = {
        "<enable>true</enable>", "<localport>5060</localport>",
        "<netid>N1</netid>",     "<devname>cam</devname>",
        "<platid>P1</platid>",   "<plataddrv4>192.0.2.20</plataddrv4>",
        "<plataddrv6/>",         "<platport>5061</platport>"};
    const std::vector<std::string> users = {"<username>user</username>",
                                            "<userpassword>pw</userpassword>"};
    const std::vector<std::string> tail = {
        "<relettime>3600</relettime>",
        "<heartbeat>4294967295</heartbeat>",
        "<owner><![CDATA[two words]]></owner>",
        "<civilcode>3402</civilcode>",
        "<policergn>R</policergn>",
        "<setupaddress><![CDATA[a]]]]><![CDATA[>b]]></setupaddress>",
        "<expand>e&lt;x&gt;</expand>"};
    // Puts the fixed parts around the two lists of a case: head, encoder list, users, alarm list,
    // tail. A case then spells out just the lines that change.
    const auto lines = [&](const std::vector<std::string>& encLines,
                           const std::vector<std::string>& alarmLines) {
        std::vector<std::string> all = head;
        all.insert(all.end(), encLines.begin(), encLines.end());
        all.insert(all.end(), users.begin(), users.end());
        all.insert(all.end(), alarmLines.begin(), alarmLines.end());
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // The counts decide what is written, not the pointers: both cases pass the same filled arrays,
    // yet with counts of 0 no channel appears. The size attribute repeats the count, and the lines
    // within a list carry their own tabs for the deeper levels.
    const struct {
        const char* name;
        int encCount;
        int alarmCount;
        std::vector<std::string> body;
    } cases[] = {
        {"two and one", 2, 1,
         lines({"<encchns size=\"2\">", "\t<chn>", "\t\t<index>1</index>", "\t\t<id>E1</id>",
                "\t\t<name>Front</name>", "\t\t<streamtype>0</streamtype>", "\t</chn>", "\t<chn>",
                "\t\t<index>2</index>", "\t\t<id>E2</id>", "\t\t<name>Back &amp; side</name>",
                "\t\t<streamtype>1</streamtype>", "\t</chn>", "</encchns>"},
               {"<alarmchns size=\"1\">", "\t<chn>", "\t\t<index>7</index>", "\t\t<id>A7</id>",
                "\t\t<name>Door</name>", "\t</chn>", "</alarmchns>"})},
        // Empty lists: the encoder list an empty element, the alarm list its item text.
        {"none", 0, 0,
         lines({"<encchns size=\"0\"/>"}, {"<alarmchns size=\"0\">information</alarmchns>"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        int error = kUntouched;
        EXPECT_EQ(SentBy(
                      [&](int* e) {
                          return VYK_SetGB28181(&handle, "", &info, 0, enc, c.encCount, alarm,
                                                c.alarmCount, e);
                      },
                      &result, &error),
                  Feature(kGb, "gb28181info", c.body));
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    // Counts that cannot be sent: nothing goes out.
    const struct {
        // Each row breaks one thing: a negative encoder count, a negative alarm count, then a
        // count of 1 without a list for either kind.
        int encCount;
        const TGB28181EncChn* encChns;
        int alarmCount;
        const TGB28181AlarmChn* alarmChns;
    } refused[] = {
        {-1, enc, 0, alarm}, {0, enc, -1, alarm}, {1, nullptr, 0, alarm}, {0, enc, 1, nullptr}};
    for (const auto& r : refused) {
        // Starts at 1, so the 0 expected below has to come from the call.
        int result = 1;
        int error = kUntouched;
        EXPECT_EQ(SentBy(
                      [&](int* e) {
                          return VYK_SetGB28181(&handle, "", &info, 0, r.encChns, r.encCount,
                                                r.alarmChns, r.alarmCount, e);
                      },
                      &result, &error),
                  "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}
