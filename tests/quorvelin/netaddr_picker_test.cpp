// The addresses the batch network page hands out: consecutive addresses from a start across a
// table of starts, IPv4 and IPv6, with addresses of other devices, answering addresses and the
// gateway passed over, host parts of all zeros or all ones skipped, and the edge of the subnet
// (or the end of the counted 32 bits) ending the run; and the pings that run ahead.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "netaddr_picker.h"

namespace {

TNetAddr V4(const char* text) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    return TNetAddr::FromIpv4(ntohl(a.s_addr));
}

TNetAddr V6(const char* text) {
    uint8_t bytes[16] = {};
    EXPECT_EQ(inet_pton(AF_INET6, text, bytes), 1) << text;
    return TNetAddr::FromIpv6(bytes);
}

TNetAddr Addr(const char* text) {
    return std::string(text).find(':') != std::string::npos ? V6(text) : V4(text);
}

struct PickCase {
    const char* name;
    const char* start;
    int prefix;
    const char* gateway;  // "" for none
    bool probe;
    std::vector<const char*> current;   // each device's address now; one entry per device
    std::set<std::string> inUse;        // addresses other listed devices have
    std::set<std::string> answering;    // addresses that answer a probe
    std::set<std::string> badNames;     // addresses that do not resolve
    std::vector<std::string> expected;  // each device's pick; "-" once the subnet is used up
};

// Picks for every device in turn; every probe asked for is answered at once.
std::vector<std::string> RunPicks(const PickCase& c) {
    const TNetAddr start = Addr(c.start);
    const TNetAddr gateway =
        *c.gateway != '\0' ? Addr(c.gateway) : (start.ipv6 ? V6("::") : TNetAddr::FromIpv4(0));
    CNetAddrPicker picker(CNetAddrCounter(start, c.prefix, gateway), c.probe, 8, nullptr);
    std::vector<std::string> picks;
    const int devices = static_cast<int>(c.current.size());
    for (int i = 0; i < devices; ++i) {
        CNetAddrPicker::TDevice device;
        device.current = Addr(c.current[static_cast<size_t>(i)]);
        device.inUse = [&](const TNetAddr& addr) { return c.inUse.count(addr.Text()) != 0; };
        for (int round = 0;; ++round) {
            EXPECT_LT(round, 100) << "device " << i;
            TNetAddr picked;
            std::vector<TNetAddr> toProbe;
            const auto pick = picker.Pick(device, devices - i, &picked, &toProbe);
            for (const TNetAddr& addr : toProbe) {
                const std::string text = addr.Text();
                picker.Probed(addr, c.badNames.count(text) != 0    ? ENetProbe::BadName
                                    : c.answering.count(text) != 0 ? ENetProbe::Answered
                                                                   : ENetProbe::Silent);
            }
            if (pick == CNetAddrPicker::EPick::Picked) {
                picks.push_back(picked.Text());
                break;
            }
            if (pick == CNetAddrPicker::EPick::Exhausted) {
                picks.push_back("-");
                break;
            }
            EXPECT_FALSE(toProbe.empty()) << "waits for a probe nobody started";
            if (toProbe.empty() || round >= 100) {
                picks.push_back("stuck");
                break;
            }
        }
    }
    return picks;
}

const char* const kAway4 = "10.200.0.1";  // an address outside every subnet of the table
const char* const kAway6 = "2001:db8:ffff::1";

const PickCase kCases[] = {
    {"three devices in row order",
     "192.168.1.10",
     24,
     "192.168.1.1",
     false,
     {kAway4, kAway4, kAway4},
     {},
     {},
     {},
     {"192.168.1.10", "192.168.1.11", "192.168.1.12"}},
    {"another device's address is passed over",
     "192.168.1.10",
     24,
     "192.168.1.1",
     false,
     {kAway4, kAway4, kAway4},
     {"192.168.1.11"},
     {},
     {},
     {"192.168.1.10", "192.168.1.12", "192.168.1.13"}},
    {"answering addresses are passed over",
     "192.168.1.10",
     24,
     "192.168.1.1",
     true,
     {kAway4, kAway4, kAway4},
     {},
     {"192.168.1.10", "192.168.1.12"},
     {},
     {"192.168.1.11", "192.168.1.13", "192.168.1.14"}},
    {"without the ping check nothing is probed",
     "192.168.1.10",
     24,
     "",
     false,
     {kAway4, kAway4},
     {},
     {"192.168.1.10"},
     {},
     {"192.168.1.10", "192.168.1.11"}},
    {"a device keeps its own address without a probe",
     "192.168.1.10",
     24,
     "",
     true,
     {kAway4, "192.168.1.11", kAway4},
     {},
     {"192.168.1.11"},
     {},
     {"192.168.1.10", "192.168.1.11", "192.168.1.12"}},
    {"the gateway is passed over",
     "192.168.1.1",
     24,
     "192.168.1.2",
     false,
     {kAway4, kAway4, kAway4},
     {},
     {},
     {},
     {"192.168.1.1", "192.168.1.3", "192.168.1.4"}},
    {"the broadcast address ends the subnet",
     "192.168.1.253",
     24,
     "",
     false,
     {kAway4, kAway4, kAway4, kAway4},
     {},
     {},
     {},
     {"192.168.1.253", "192.168.1.254", "-", "-"}},
    {"a wide subnet runs on across octets",
     "10.1.0.254",
     16,
     "10.1.0.1",
     false,
     {kAway4, kAway4, kAway4},
     {},
     {},
     {},
     {"10.1.0.254", "10.1.0.255", "10.1.1.0"}},
    {"a /30 holds two devices",
     "10.0.0.1",
     30,
     "",
     false,
     {kAway4, kAway4, kAway4},
     {},
     {},
     {},
     {"10.0.0.1", "10.0.0.2", "-"}},
    {"the multicast range ends the run",
     "223.255.255.253",
     2,
     "",
     false,
     {kAway4, kAway4, kAway4, kAway4},
     {},
     {},
     {},
     {"223.255.255.253", "223.255.255.254", "223.255.255.255", "-"}},
    {"IPv6: three devices in row order",
     "2001:db8::10",
     64,
     "2001:db8::1",
     false,
     {kAway6, kAway6, kAway6},
     {},
     {},
     {},
     {"2001:db8:0:0:0:0:0:10", "2001:db8:0:0:0:0:0:11", "2001:db8:0:0:0:0:0:12"}},
    {"IPv6: in use, answering and unresolved are passed over",
     "2001:db8::10",
     64,
     "",
     true,
     {kAway6, kAway6},
     {"2001:db8:0:0:0:0:0:10"},
     {"2001:db8:0:0:0:0:0:11"},
     {"2001:db8:0:0:0:0:0:12"},
     {"2001:db8:0:0:0:0:0:13", "2001:db8:0:0:0:0:0:14"}},
    {"IPv6: the counted 32 bits do not wrap",
     "2001:db8::ffff:fffe",
     64,
     "",
     false,
     {kAway6, kAway6, kAway6},
     {},
     {},
     {},
     {"2001:db8:0:0:0:0:ffff:fffe", "2001:db8:0:0:0:0:ffff:ffff", "-"}},
    {"IPv6: a host part of zeros is skipped",
     "2001:db8::",
     64,
     "",
     false,
     {kAway6, kAway6},
     {},
     {},
     {},
     {"2001:db8:0:0:0:0:0:1", "2001:db8:0:0:0:0:0:2"}},
    {"IPv6: the edge of a /120",
     "2001:db8::fd",
     120,
     "",
     false,
     {kAway6, kAway6, kAway6},
     {},
     {},
     {},
     {"2001:db8:0:0:0:0:0:fd", "2001:db8:0:0:0:0:0:fe", "-"}},
};

class NetAddrPickerCase : public ::testing::TestWithParam<PickCase> {};

TEST_P(NetAddrPickerCase, HandsOutConsecutiveFreeAddresses) {
    const PickCase& c = GetParam();
    EXPECT_EQ(RunPicks(c), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Starts, NetAddrPickerCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PickCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The pings of the next candidates run while the first is awaited, as many as devices are
// left and never more than the look-ahead; a result for a later candidate does not finish the
// device, and nothing is probed twice.
TEST(NetAddrPicker, ProbesRunAheadForTheDevicesLeft) {
    CNetAddrPicker picker(CNetAddrCounter(V4("10.0.0.10"), 24, TNetAddr::FromIpv4(0)), true, 4,
                          nullptr);
    CNetAddrPicker::TDevice device;
    device.current = V4(kAway4);
    TNetAddr picked;
    std::vector<TNetAddr> toProbe;
    ASSERT_EQ(picker.Pick(device, 3, &picked, &toProbe), CNetAddrPicker::EPick::Waiting);
    ASSERT_EQ(toProbe.size(), 3u);
    EXPECT_EQ(toProbe[0].Text(), "10.0.0.10");
    EXPECT_EQ(toProbe[2].Text(), "10.0.0.12");

    picker.Probed(toProbe[1], ENetProbe::Silent);
    std::vector<TNetAddr> more;
    EXPECT_EQ(picker.Pick(device, 3, &picked, &more), CNetAddrPicker::EPick::Waiting);
    EXPECT_TRUE(more.empty());
    EXPECT_TRUE(picker.IsProbing(toProbe[0]));

    picker.Probed(toProbe[0], ENetProbe::Answered);
    ASSERT_EQ(picker.Pick(device, 3, &picked, &more), CNetAddrPicker::EPick::Picked);
    EXPECT_EQ(picked.Text(), "10.0.0.11");
    // The next device: .12 is still awaited, and the window reaches as far as the look-ahead.
    ASSERT_EQ(picker.Pick(device, 10, &picked, &more), CNetAddrPicker::EPick::Waiting);
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[0].Text(), "10.0.0.13");
    EXPECT_EQ(more[2].Text(), "10.0.0.15");
}

}  // namespace
