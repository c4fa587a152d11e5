// The service-port and TCP/IP exports through the loaded library against the simulated camera:
// what is set is read back, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyknetwork.h"

using e2etest::BytesAre;
using e2etest::GuardedBytes;
using e2etest::kGuardByte;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::RecordOf;
using e2etest::TextOf;

namespace {

using NetPortFn = int (*)(int*, TNetPortInfo*, int, int*);
using IpInfoFn = int (*)(int*, TIpInfo*, int, int*);

// Paths of the two requests whose replies the hostile tests alter. SetFaults takes a path, so a
// fault shows in a test only if the export under test asks for exactly that one.
constexpr char kPortPath[] = "/zuvapi/network/1/port";
constexpr char kTcpIpPath[] = "/zuvapi/network/1/tcpip";

// Googletest builds a new fixture object for each test, so the four exports are looked up again
// every time. The handle and the camera the tests use are inherited from the base class.
class E2eNetwork : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, which runs only because it is called here. It
        // goes first so that the fixture is ready before the exports are looked up.
        E2eCamera::SetUp();
        // A lookup by name checks no parameter types, so NetPortFn has to match the export's real
        // signature; a mismatch would compile and show only when the call is made.
        getNetPort = Sym<NetPortFn>("VYK_GetNetPort");
        setNetPort = Sym<NetPortFn>("VYK_SetNetPort");
        getIpInfo = Sym<IpInfoFn>("VYK_GetIpInfo");
        setIpInfo = Sym<IpInfoFn>("VYK_SetIpInfo");
    }
    NetPortFn getNetPort = nullptr;
    NetPortFn setNetPort = nullptr;
    IpInfoFn getIpInfo = nullptr;
    IpInfoFn setIpInfo = nullptr;
};

}  // namespace

TEST_F(E2eNetwork, PortsSetAreReadBack) {
    TNetPortInfo info{};
    // Starts at a sentinel value, so the check at the end of the test shows whether a successful
    // call wrote another code here.
    int error = kUntouched;
    ASSERT_EQ(getNetPort(&handle, &info, 0, &error), 1);
    // The unary plus passes a promoted copy of the field. The macro takes its arguments by
    // reference, and a reference must not be bound to a field that a packed record leaves
    // misaligned.
    EXPECT_EQ(+info.httpport, 80);
    EXPECT_EQ(+info.httpsport, 443);
    EXPECT_EQ(+info.rtspport, 554);
    EXPECT_EQ(+info.multicastport, 8600);

    // An ordinary set, the lowest value and the highest value of a 16-bit field. 65535 would come
    // back changed if a port passed through a signed 16-bit number.
    const TNetPortInfo records[] = {{8080, 8443, 8554, 9000}, {0, 0, 0, 0}, {65535, 65535, 1, 2}};
    for (const TNetPortInfo& set : records) {
        SCOPED_TRACE(set.httpport);
        // Get and set share one function type, whose record pointer is not const. The records are
        // const objects, so the cast holds only as long as the export does not write through the
        // pointer.
        ASSERT_EQ(setNetPort(&handle, const_cast<TNetPortInfo*>(&set), 0, &error), 1);
        // Looks at the camera's own copy as well, since a set and a get that made the same mistake
        // in opposite directions would still agree with each other.
        EXPECT_EQ(camera->Model().Value("networkportinfo", "rtspport"),
                  std::to_string(set.rtspport));
        TNetPortInfo got;
        // A port the get failed to write would read 0x5A5A, which is 23130 and matches none of the
        // records. With a cleared record, the case of four zeros would pass even if nothing were
        // read.
        std::memset(&got, 0x5A, sizeof(got));
        ASSERT_EQ(getNetPort(&handle, &got, 0, &error), 1);
        EXPECT_EQ(+got.httpport, +set.httpport);
        EXPECT_EQ(+got.httpsport, +set.httpsport);
        EXPECT_EQ(+got.rtspport, +set.rtspport);
        EXPECT_EQ(+got.multicastport, +set.multicastport);
    }
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2eNetwork, TcpIpSetIsReadBack) {
    TIpInfo info{};
    int error = kUntouched;
    ASSERT_EQ(getIpInfo(&handle, &info, 0, &error), 1);
    EXPECT_EQ(TextOf(info.mac), "00:1a:2b:3c:4d:5e");
    EXPECT_EQ(+info.mtu, 1500u);
    EXPECT_EQ(info.v4.addresstype, 0);
    EXPECT_EQ(info.v4.autodns, 1);
    // The first octet sits in the highest byte: C0, A8, 01, 14 are 192, 168, 1, 20.
    EXPECT_EQ(+info.v4.ipaddress, 0xC0A80114u);  // 192.168.1.20
    EXPECT_EQ(+info.v4.subnetmask, 0xFFFFFF00u);
    EXPECT_EQ(+info.v4.defaultgateway, 0xC0A80101u);
    EXPECT_EQ(TextOf(info.v4.dnsserver1), "192.168.1.1");
    EXPECT_EQ(TextOf(info.v4.dnsserver2), "8.8.8.8");
    EXPECT_EQ(TextOf(info.v4.multicast), "239.0.0.1");
    EXPECT_EQ(info.v6.ipmode, 1);
    EXPECT_EQ(info.v6.autodns, 0);
    EXPECT_EQ(TextOf(info.v6.ipaddress), "fd00::20");
    EXPECT_EQ(+info.v6.subnetmask, 64u);
    EXPECT_EQ(TextOf(info.v6.dnsserver1), "fd00::1");
    EXPECT_EQ(TextOf(info.v6.multicast), "ff02::1");

    // Sent back unchanged, the settings go out as they came in.
    ASSERT_EQ(setIpInfo(&handle, &info, 0, &error), 1);
    // The setter has to turn the number back into dotted text and address type 0 back into its
    // word, so this covers the reverse of both conversions the get has just made.
    EXPECT_EQ(camera->Model().Value("tcpipinfo", "v4/ipaddress"), "192.168.1.20");
    EXPECT_EQ(camera->Model().Value("tcpipinfo", "v4/addresstype"), "static");

    // The rows differ in address type and autodns, which decide what is read back. The last one
    // takes the 32-bit fields to their highest value; its MAC has 17 characters, as many as six
    // pairs of digits with five colons between them.
    const struct {
        const char* name;
        uint32_t ip, mask, gateway;
        uint8_t addresstype, autodns;
        std::string dns1, dns2, multicast, mac;
        uint32_t mtu;
    } cases[] = {
        {"dynamic with its own DNS", 0x0A010203, 0xFFFF0000, 0x0A010001, 1, 1, "10.1.0.53",
         "10.1.0.54", "239.255.0.1", "aa:bb:cc:dd:ee:ff", 9000},
        {"DNS servers given but off", 0xAC100001, 0xFFF00000, 0xAC100002, 0, 0, "1.1.1.1",
         "9.9.9.9", "", "00:00:00:00:00:01", 576},
        // Texts as long as the reader takes, and a MAC filling its field.
        {"texts that fill their fields", 0xFFFFFFFF, 0xFFFFFFFF, 0, 1, 1, std::string(63, 'a'),
         std::string(63, 'b'), std::string(63, 'c'), std::string(17, 'm'), 4294967295u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that nothing from the row before can be sent again.
        TIpInfo set{};
        set.v4.ipaddress = c.ip;
        set.v4.subnetmask = c.mask;
        set.v4.defaultgateway = c.gateway;
        set.v4.addresstype = c.addresstype;
        set.v4.autodns = c.autodns;
        PutText(set.v4.dnsserver1, c.dns1);
        PutText(set.v4.dnsserver2, c.dns2);
        PutText(set.v4.multicast, c.multicast);
        PutText(set.mac, c.mac);
        set.mtu = c.mtu;
        // A marker that must not reach the camera: the get further down still expects the camera's
        // own fd00::20.
        PutText(set.v6.ipaddress, "not sent");
        ASSERT_EQ(setIpInfo(&handle, &set, 0, &error), 1) << camera->Model().LastProblem();
        // The server is sent even when autodns is 0. The empty text expected from the get in that
        // case is therefore the reader's doing and not a value lost on the way out.
        EXPECT_EQ(camera->Model().Value("tcpipinfo", "v4/dnsserver1"), c.dns1);

        // The record lies between guard bytes, so a write before or beyond its sizeof(TIpInfo)
        // bytes shows in GuardsKept even if the fields themselves look right.
        GuardedBytes got(sizeof(TIpInfo));
        ASSERT_EQ(getIpInfo(&handle, static_cast<TIpInfo*>(got.get()), 0, &error), 1);
        EXPECT_TRUE(got.GuardsKept());
        const TIpInfo g = RecordOf<TIpInfo>(got);
        EXPECT_EQ(TextOf(g.mac), c.mac);
        EXPECT_EQ(+g.mtu, +c.mtu);
        EXPECT_EQ(+g.v4.ipaddress, +c.ip);
        EXPECT_EQ(+g.v4.subnetmask, c.mask);
        EXPECT_EQ(+g.v4.defaultgateway, c.gateway);
        EXPECT_EQ(g.v4.addresstype, c.addresstype);
        EXPECT_EQ(g.v4.autodns, c.autodns);
        // The camera's DNS servers are read only while it finds them itself.
        EXPECT_EQ(TextOf(g.v4.dnsserver1), c.autodns ? c.dns1 : "");
        EXPECT_EQ(TextOf(g.v4.dnsserver2), c.autodns ? c.dns2 : "");
        EXPECT_EQ(TextOf(g.v4.multicast), c.multicast);
        EXPECT_EQ(TextOf(g.v6.ipaddress), "fd00::20");
    }
    EXPECT_EQ(error, kUntouched);

    // A text longer than the reader takes comes back cut.
    TIpInfo set = info;
    // The record copied here was read before the loop, so this text is the one field that differs
    // from the camera's first settings.
    PutText(set.v4.multicast, std::string(259, 'x'));
    ASSERT_EQ(setIpInfo(&handle, &set, 0, &error), 1);
    ASSERT_EQ(getIpInfo(&handle, &info, 0, &error), 1);
    EXPECT_EQ(TextOf(info.v4.multicast), std::string(63, 'x'));
}

TEST_F(E2eNetwork, HostilePortRepliesGiveAnErrorOrABoundedRecord) {
    // A refusal returns 0 with the camera's own status as the error, a cut body returns 0 with
    // VYK_ERR_SEND, and odd content still counts as success. Missing or unreadable numbers become
    // 0. Others are reduced to 16 bits: 70000 - 65536 is 4464, and -1 becomes 65535.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        uint16_t httpport;
        uint16_t rtspport;
    } cases[] = {
        {"error status", {.errorStatus = 7}, 0, 7, 0, 0},
        {"a missing port", {.omitElement = "rtspport"}, 1, kUntouched, 80, 0},
        {"no ports", {.omitElement = "networkportinfo"}, 1, kUntouched, 0, 0},
        {"a word for a number", {.numberText = "abc"}, 1, kUntouched, 0, 0},
        {"a number beyond 16 bits", {.numberText = "70000"}, 1, kUntouched, 4464, 4464},
        {"a negative number", {.numberText = "-1"}, 1, kUntouched, 65535, 65535},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kPortPath, c.faults);
        GuardedBytes g(sizeof(TNetPortInfo));
        int error = kUntouched;
        EXPECT_EQ(getNetPort(&handle, static_cast<TNetPortInfo*>(g.get()), 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(g.GuardsKept());
        // The port columns count only for a result of 1. For the truncated body just the result,
        // the error code and the guards are checked, as the contents of the record are left open.
        if (c.result == 1) {
            EXPECT_EQ(+RecordOf<TNetPortInfo>(g).httpport, +c.httpport);
            EXPECT_EQ(+RecordOf<TNetPortInfo>(g).rtspport, +c.rtspport);
        } else if (c.faults.errorStatus > 0) {
            // A get the camera refused leaves the record as it was.
            EXPECT_TRUE(BytesAre(g, g.size(), kGuardByte));
        }
    }
}

TEST_F(E2eNetwork, HostileTcpIpRepliesGiveAnErrorOrABoundedRecord) {
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        uint32_t ipaddress;
        uint32_t mtu;
        size_t textSize;  // of the DNS texts (the MAC is cut to its 17 characters)
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5, 0, 0, 0},
        {"no IPv4 address type", {.omitElement = "addresstype"}, 1, kUntouched, 0, 1500, 0},
        {"no v4 block", {.omitElement = "v4"}, 1, kUntouched, 0, 1500, 0},
        {"no settings", {.omitElement = "tcpipinfo"}, 1, kUntouched, 0, 0, 0},
        {"over-long texts", {.longTexts = 200}, 1, kUntouched, 0, 1500, 63},
        {"texts beyond the buffer", {.longTexts = 1000}, 0, VYK_ERR_SEND, 0, 0, 0},
        {"words for numbers", {.numberText = "many"}, 1, kUntouched, 0xC0A80114u, 0, 11},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kTcpIpPath, c.faults);
        GuardedBytes guarded(sizeof(TIpInfo));
        int error = kUntouched;
        EXPECT_EQ(getIpInfo(&handle, static_cast<TIpInfo*>(guarded.get()), 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(guarded.GuardsKept());
        if (c.result != 1) {
            if (c.faults.errorStatus > 0) {
                // A get the camera refused leaves the record as it was.
                EXPECT_TRUE(BytesAre(guarded, guarded.size(), kGuardByte));
            }
            // After a failed get there are no values to compare, so the row ends here.
            continue;
        }
        const TIpInfo got = RecordOf<TIpInfo>(guarded);
        EXPECT_EQ(+got.v4.ipaddress, +c.ipaddress);
        EXPECT_EQ(+got.mtu, +c.mtu);
        EXPECT_EQ(TextOf(got.v4.dnsserver1).size(), c.textSize);
        if (c.textSize == 63) {
            // Texts cut to the reader's limit and to their field; addresses that are no dotted
            // text read as 0; the address type is no known word.
            EXPECT_EQ(TextOf(got.mac), std::string(17, 'L'));
            EXPECT_EQ(TextOf(got.v4.multicast), std::string(63, 'L'));
            EXPECT_EQ(TextOf(got.v6.dnsserver2), std::string(63, 'L'));
            EXPECT_EQ(got.v4.addresstype, 0);
            EXPECT_EQ(got.v6.ipmode, 0);
        }
    }
}
