// The exact requests of the service-port and TCP/IP exports, written by hand from the request
// forms, and how their replies fill the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_fixture.h"
#include "network_golden.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyknetwork.h"

using goldentest::Head;
using goldentest::kPlainForm;
using logintest::kUntouched;
using networkgolden::Line;
using networkgolden::Put;
using networkgolden::Text;

namespace {

// Drives the port and TCP/IP exports against a simulated camera, in both directions. For a
// request, the call runs inside Sent, which yields the text that went out, and this is compared
// with a request built by hand from Line, kPlainForm and Post or Head. For a reply, SetReply
// plants a body on the path, the export fills a record, and the fields are checked one by one. The
// error variable starts at kUntouched, so a success has to leave it alone, and a null record has
// to fail with VYK_ERR_BUILD and no request. Each test logs in first.
constexpr char kPortPath[] = "//zuvapi//network//1//port";
constexpr char kTcpIpPath[] = "//zuvapi//network//1//tcpip";

class NetworkGolden : public goldentest::GoldenTest {};

}  // namespace

TEST_F(NetworkGolden, NetPort) {
    LoggedIn();
    TNetPortInfo info{};
    int error = kUntouched;
    // Two checks in one statement: the inner one holds the return value, the outer one the request
    // that the call produced.
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_GetNetPort(&handle, &info, 0, &error), 1); }),
              Head("GET", kPortPath, 0));

    // The values differ within the first and last record, so two swapped elements would show. The
    // zero record proves that 0 is written as a number and not left out or written as an empty
    // element; 65535 would come out as -1 if a port were treated as signed 16-bit.
    const TNetPortInfo records[] = {{80, 443, 554, 8600}, {0, 0, 0, 0}, {65535, 1, 65534, 2}};
    for (const TNetPortInfo& r : records) {
        SCOPED_TRACE(r.httpport);
        // The order of these lines is part of the expectation, since the whole request is compared
        // as text. kPlainForm follows the element name directly, so nothing may be put between
        // them.
        const std::string body = "\t<networkportinfo" + std::string(kPlainForm) + ">\n" +
                                 Line(2, "httpport", std::to_string(r.httpport)) +
                                 Line(2, "httpsport", std::to_string(r.httpsport)) +
                                 Line(2, "rtspport", std::to_string(r.rtspport)) +
                                 Line(2, "multicastport", std::to_string(r.multicastport)) +
                                 "\t</networkportinfo>\n";
        EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetNetPort(&handle, &r, 0, &error), 1); }),
                  Post(kPortPath, body));
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    // A set without a record must stop before sending: it returns 0 and the captured text is
    // empty.
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetNetPort(&handle, nullptr, 0, &error), 0); }), "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

TEST_F(NetworkGolden, PortsMissingFromTheReplyStayZero) {
    LoggedIn();
    camera->SetReply(kPortPath,
                     "<networkportinfo><httpport>8080</httpport><httpsport>8443</httpsport>"
                     "<multicastport>9000</multicastport></networkportinfo>");
    TNetPortInfo info;
    // The fill makes a port that is never written stand out: two bytes of 0xEE read as 61166, not
    // 0.
    std::memset(&info, 0xEE, sizeof(info));
    int error = kUntouched;
    ASSERT_EQ(VYK_GetNetPort(&handle, &info, 0, &error), 1);
    // The unary plus hands the macro a promoted copy of the field instead of a reference to it.
    EXPECT_EQ(+info.httpport, 8080);
    EXPECT_EQ(+info.httpsport, 8443);
    // The reply has no rtspport, so this 0 must have been written over the fill by the call.
    EXPECT_EQ(+info.rtspport, 0);
    EXPECT_EQ(+info.multicastport, 9000);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(NetworkGolden, SetIpInfo) {
    LoggedIn();
    int error = kUntouched;
    TIpInfo got{};
    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_GetIpInfo(&handle, &got, 0, &error), 1); }),
              Head("GET", kTcpIpPath, 0));

    const struct {
        const char* name;
        // Addresses are numbers with the first octet in the highest byte: 0xC0A80114 is
        // C0.A8.01.14, thus 192.168.1.20.
        uint32_t ip, mask, gateway;
        uint8_t addresstype, autodns;
        // Here dns2 and multicast serve as both input and expected output, so a case must not give
        // them characters that need escaping. dns1 and mac have their own expected texts below.
        std::string dns1, dns2, multicast, mac;
        // What goes out for the numbers and words.
        const char *ipText, *maskText, *gatewayText, *typeText, *autodnsText;
        std::string dns1Sent, macSent;
    } cases[] = {
        {"static", 0xC0A80114, 0xFFFFFF00, 0xC0A80101, 0, 1, "192.168.1.1", "8.8.8.8", "239.0.0.1",
         "00:1a:2b:3c:4d:5e", "192.168.1.20", "255.255.255.0", "192.168.1.1", "static", "true",
         "192.168.1.1", "00:1a:2b:3c:4d:5e"},
        // Any address type but 0 is dynamic; the DNS servers go out although autodns is off.
        {"type 7", 0x0A000001, 0xFF000000, 0, 7, 0, "10.0.0.53", "", "", "", "10.0.0.1",
         "255.0.0.0", "0.0.0.0", "dynamic", "false", "10.0.0.53", ""},
        // A truth value other than 1 is true; markup is escaped.
        {"markup", 0xFFFFFFFF, 0, 1, 1, 5, "a&b<c>", "d", "e", "m", "255.255.255.255", "0.0.0.0",
         "0.0.0.1", "dynamic", "true", "a&amp;b&lt;c&gt;", "m"},
        // Texts filling their fields to the last byte go out whole.
        {"full fields", 1, 2, 3, 0, 1, std::string(260, 'd'), "x", "y", std::string(18, 'a'),
         "0.0.0.1", "0.0.0.2", "0.0.0.3", "static", "true", std::string(260, 'd'),
         std::string(18, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TIpInfo info;
        // Start from zero bytes so that nothing left on the stack can reach the request through a
        // field the case does not set.
        std::memset(&info, 0, sizeof(info));
        info.v4.ipaddress = c.ip;
        info.v4.subnetmask = c.mask;
        info.v4.defaultgateway = c.gateway;
        info.v4.addresstype = c.addresstype;
        info.v4.autodns = c.autodns;
        // Put cuts at the field size and adds no terminator when the text fills it. With the 260
        // characters of the last case the export has to stop at the field's end by itself, or it
        // would run on into the next field.
        Put(info.v4.dnsserver1, c.dns1);
        Put(info.v4.dnsserver2, c.dns2);
        Put(info.v4.multicast, c.multicast);
        Put(info.mac, c.mac);
        info.mtu = 1400;
        // The IPv6 block is never sent.
        info.v6.ipmode = 1;
        Put(info.v6.ipaddress, "fd00::5");
        // The sending order differs from the order in which the record is filled above: autodns
        // comes before addresstype, and mtu before mac. Empty texts become self-closing elements,
        // so "type 7" expects <dnsserver2/>, <multicast/> and <mac/>, while its zero gateway still
        // goes out as 0.0.0.0.
        const std::string body =
            "\t<tcpipinfo" + std::string(kPlainForm) + ">\n\t\t<v4>\n" +
            Line(3, "ipaddress", c.ipText) + Line(3, "subnetmask", c.maskText) +
            Line(3, "defaultgateway", c.gatewayText) + Line(3, "autodns", c.autodnsText) +
            Line(3, "addresstype", c.typeText) + Line(3, "dnsserver1", c.dns1Sent) +
            Line(3, "dnsserver2", c.dns2) + Line(3, "multicast", c.multicast) + "\t\t</v4>\n" +
            Line(2, "mtu", "1400") + Line(2, "mac", c.macSent) + "\t</tcpipinfo>\n";
        EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetIpInfo(&handle, &info, 0, &error), 1); }),
                  Post(kTcpIpPath, body));
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    EXPECT_EQ(Sent([&] { EXPECT_EQ(VYK_SetIpInfo(&handle, nullptr, 0, &error), 0); }), "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

TEST_F(NetworkGolden, IpInfoReplies) {
    LoggedIn();
    // The mask and gateway of this block are plain decimal numbers (48 and 7), unlike the dotted
    // ones in the v4 block, and the mode is a word: "route" is expected as 2.
    const std::string v6 =
        "<v6><ipmode>route</ipmode><ipaddress>fd00::9</ipaddress><subnetmask>48</subnetmask>"
        "<defaultgateway>7</defaultgateway><autodns>true</autodns><dnsserver1>fd00::1"
        "</dnsserver1><dnsserver2>fd00::2</dnsserver2><multicast>ff02::1</multicast></v6>";
    // The type is passed as a whole element so that a case can leave it out; autodns is passed as
    // bare text because the element is present in each case.
    const auto v4 = [](const std::string& type, const std::string& autodns) {
        return "<v4>" + type + "<autodns>" + autodns +
               "</autodns><ipaddress>192.168.1.20</ipaddress><subnetmask>255.255.255.0"
               "</subnetmask><defaultgateway>192.168.1.1</defaultgateway><dnsserver1>1.1.1.1"
               "</dnsserver1><dnsserver2>9.9.9.9</dnsserver2><multicast>239.1.1.1</multicast>"
               "</v4>";
    };
    const struct {
        const char* name;
        std::string v4;
        // "dynamic" gives 1; "static", "Static" and the unknown word "dhcp" all give 0, and the
        // block is still read. Leaving the element out is different: it also gives 0, but the rest
        // of the block is then skipped.
        uint8_t addresstype;
        bool v4Read;   // the block's numbers and multicast were read
        bool dnsRead;  // and its DNS servers
        std::string v6;
        // False when the reply has no v6 block, and also when the block holds just an address:
        // that address is then expected to stay empty.
        bool v6Read;
    } cases[] = {
        {"static, autodns", v4("<addresstype>static</addresstype>", "true"), 0, true, true, v6,
         true},
        {"dynamic, TRUE", v4("<addresstype>dynamic</addresstype>", "TRUE"), 1, true, true, v6,
         true},
        {"autodns off", v4("<addresstype>dynamic</addresstype>", "false"), 1, true, false, v6,
         true},
        {"Static", v4("<addresstype>Static</addresstype>", "true"), 0, true, true, "", false},
        {"dhcp", v4("<addresstype>dhcp</addresstype>", "true"), 0, true, true, "", false},
        {"no address type", v4("", "true"), 0, false, false,
         "<v6><ipaddress>fd00::9</ipaddress></v6>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each turn replaces the reply on the path. The mac and mtu elements stand outside the two
        // blocks and must be read even when a block is skipped.
        camera->SetReply(kTcpIpPath, "<tcpipinfo><mac>00:11:22:33:44:55</mac><mtu>1492</mtu>" +
                                         c.v4 + c.v6 + "</tcpipinfo>");
        TIpInfo info;
        // With a nonzero fill, the zeros and empty texts expected below prove that the call clears
        // what it does not read.
        std::memset(&info, 0x5A, sizeof(info));
        int error = kUntouched;
        ASSERT_EQ(VYK_GetIpInfo(&handle, &info, 0, &error), 1);
        EXPECT_EQ(Text(info.mac), "00:11:22:33:44:55");
        EXPECT_EQ(+info.mtu, 1492u);
        EXPECT_EQ(info.v4.addresstype, c.addresstype);
        EXPECT_EQ(+info.v4.ipaddress, c.v4Read ? 0xC0A80114u : 0u);
        EXPECT_EQ(+info.v4.subnetmask, c.v4Read ? 0xFFFFFF00u : 0u);
        EXPECT_EQ(+info.v4.defaultgateway, c.v4Read ? 0xC0A80101u : 0u);
        EXPECT_EQ(Text(info.v4.multicast), c.v4Read ? "239.1.1.1" : "");
        // Both "true" and "TRUE" count as on. With "false" the two DNS servers stay empty although
        // the reply carries them, and without an address type even a "true" here is ignored.
        EXPECT_EQ(info.v4.autodns, c.dnsRead ? 1 : 0);
        EXPECT_EQ(Text(info.v4.dnsserver1), c.dnsRead ? "1.1.1.1" : "");
        EXPECT_EQ(Text(info.v4.dnsserver2), c.dnsRead ? "9.9.9.9" : "");
        EXPECT_EQ(info.v6.ipmode, c.v6Read ? 2 : 0);
        EXPECT_EQ(Text(info.v6.ipaddress), c.v6Read ? "fd00::9" : "");
        EXPECT_EQ(+info.v6.subnetmask, c.v6Read ? 48u : 0u);
        EXPECT_EQ(+info.v6.defaultgateway, c.v6Read ? 7u : 0u);
        EXPECT_EQ(info.v6.autodns, c.v6Read ? 1 : 0);
        EXPECT_EQ(Text(info.v6.dnsserver2), c.v6Read ? "fd00::2" : "");
        EXPECT_EQ(Text(info.v6.multicast), c.v6Read ? "ff02::1" : "");
        EXPECT_EQ(error, kUntouched);
    }

    // A success without the settings clears the whole record and succeeds.
    const TIpInfo zero{};
    for (const char* body : {"", "<responsestatus><statuscode>1</statuscode></responsestatus>"}) {
        SCOPED_TRACE(body);
        camera->SetReply(kTcpIpPath, body);
        TIpInfo info;
        std::memset(&info, 0x5A, sizeof(info));
        int error = kUntouched;
        ASSERT_EQ(VYK_GetIpInfo(&handle, &info, 0, &error), 1);
        // Compares the raw bytes, so a single byte of the 0x5A fill left anywhere in the record,
        // padding included, fails the test.
        EXPECT_EQ(std::memcmp(&info, &zero, sizeof(info)), 0);
    }
}
