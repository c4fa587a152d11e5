// The camera model's family: service ports and TCP/IP settings. A TCP/IP set carries the IPv4
// block, the MTU and the MAC; the IPv6 block is only answered.
#include <arpa/inet.h>

#include "model_families.h"

namespace devsim {

namespace {

constexpr ModelField kNetPort[] = {
    {"httpport", "80", ModelKind::kNumber},
    {"httpsport", "443", ModelKind::kNumber},
    {"rtspport", "554", ModelKind::kNumber},
    {"multicastport", "8600", ModelKind::kNumber},
};

// The v4/ and v6/ prefixes put the fields into two nested blocks, which lets both use names such
// as ipaddress and autodns without a clash.
constexpr ModelField kTcpIp[] = {
    {"mac", "00:1a:2b:3c:4d:5e"},
    {"mtu", "1500", ModelKind::kNumber},
    {"v4/addresstype", "static"},
    {"v4/autodns", "true", ModelKind::kBool},
    {"v4/ipaddress", "192.168.1.20"},
    {"v4/subnetmask", "255.255.255.0"},
    {"v4/defaultgateway", "192.168.1.1"},
    {"v4/dnsserver1", "192.168.1.1"},
    {"v4/dnsserver2", "8.8.8.8"},
    {"v4/multicast", "239.0.0.1"},
    {"v6/ipmode", "manual"},
    {"v6/autodns", "false", ModelKind::kBool},
    {"v6/ipaddress", "fd00::20"},
    {"v6/subnetmask", "64", ModelKind::kNumber},
    {"v6/defaultgateway", "0", ModelKind::kNumber},
    {"v6/dnsserver1", "fd00::1"},
    {"v6/dnsserver2", ""},
    {"v6/multicast", "ff02::1"},
};

constexpr ModelSection kSections[] = {
    {"networkportinfo", kNetPort},
    {"tcpipinfo", kTcpIp},
};

constexpr ModelAccept kSetNetPort[] = {
    Need("httpport"),
    Need("httpsport"),
    Need("rtspport"),
    Need("multicastport"),
};

// No v6/ path is listed, in line with that block being answered only. mtu and mac stand outside
// the v4 block, so their paths have no prefix.
constexpr ModelAccept kSetTcpIp[] = {
    Need("v4/ipaddress"),  Need("v4/subnetmask"),  Need("v4/defaultgateway"),
    Need("v4/autodns"),    Need("v4/addresstype"), Need("v4/dnsserver1"),
    Need("v4/dnsserver2"), Need("v4/multicast"),   Need("mtu"),
    Need("mac"),
};

bool Dotted(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// The address type is one of the two words and the addresses are dotted.
bool CheckTcpIp(ModelEntries& section, const ModelRequest&) {
    // The three addresses must be dotted for "dynamic" too, so such a set still has to carry them.
    // The subnet mask is tested for its form as an address only. DNS servers, multicast address,
    // MTU and MAC are not looked at, which lets an empty second DNS server through.
    const std::string type = EntryText(section, "v4/addresstype");
    return (type == "static" || type == "dynamic") && Dotted(EntryText(section, "v4/ipaddress")) &&
           Dotted(EntryText(section, "v4/subnetmask")) &&
           Dotted(EntryText(section, "v4/defaultgateway"));
}

// The two rows of a path differ in method and body kind. In the GET rows the section's name stands
// again as the last value; the POST rows have null there, and only the TCP/IP one adds a hook.
constexpr ModelPath kPaths[] = {
    {"GET",
     "//zuvapi//network//1//port",
     ModelBody::kNone,
     nullptr,
     "networkportinfo",
     {},
     "networkportinfo"},
    {"POST", "//zuvapi//network//1//port", ModelBody::kFeature, "networkportinfo",
     "networkportinfo", kSetNetPort, nullptr},
    {"GET", "//zuvapi//network//1//tcpip", ModelBody::kNone, nullptr, "tcpipinfo", {}, "tcpipinfo"},
    {"POST", "//zuvapi//network//1//tcpip", ModelBody::kFeature, "tcpipinfo", "tcpipinfo",
     kSetTcpIp, nullptr, CheckTcpIp},
};

}  // namespace

const ModelFamily& ModelFamily_Network() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
