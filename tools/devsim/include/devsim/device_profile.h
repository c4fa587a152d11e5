#pragma once
// What one simulated discovery device is: its identity, addresses, texts, activation state and
// secrets. The fixture file gives the factory state of each device; a running device keeps a
// second copy that its commands change. Helpers turn it into the records it reports.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "devsim/discovery_faults.h"
#include "ostrawick/ostrawick.h"

namespace devsim {

using MacAddress = std::array<uint8_t, 6>;
using Ipv6Address = std::array<uint8_t, 16>;  // network byte order

struct DeviceProfile {
    std::string label;  // the fixture section's name, for messages only
    MacAddress mac{};
    // IPv4 numbers in host order (first octet in the most significant byte). The address must
    // lie in 127.0.0.0/8: the simulator binds it on loopback.
    uint32_t ip = 0;
    uint32_t mask = 0xFF000000;
    uint32_t gateway = 0;
    uint8_t dhcp = 0;
    uint8_t netSel = 1;
    // With an IPv6 address the device also answers a search with a second record keyed
    // ":ipv6". IPv6 addresses are data only: nothing is bound or sent to them.
    bool hasIpv6 = false;
    uint8_t ipv6Dhcp = 0;
    Ipv6Address ipv6{};
    uint32_t ipv6Prefix = 64;
    Ipv6Address ipv6Gateway{};
    std::string model;      // model text; empty: the device reports typeCode instead
    uint8_t modelKind = 1;  // byModelKind reported with a model text (1 to 255)
    uint32_t typeCode = 0;  // dwDevType
    std::string version = "1.0.0.0";
    std::string protoVersion = "1.0.0.0";
    std::string serial;
    std::string name;
    bool activated = true;
    std::string password;  // the admin password of an activated device
    std::string mail;
    std::array<uint8_t, 32> recoveryKey{};
    std::string securityCode;  // the code that recovers the password; empty: none accepted
    bool abilityValid = false;
    uint8_t ability = 0;  // DEV_ABILITY_* bits
    uint16_t extMark = 0;
    std::string upgradeId;
    uint8_t upgradeFlag = 0;
    uint32_t upgradeTimeSec = 0;  // reported before an upgrade completes
    uint8_t platFlag = 0;
    uint8_t platAddrType = 0;
    uint32_t platIp = 0;
    std::string platDomain;
    uint16_t platPort = 0;
    uint32_t runTimeSec = 0;  // run time when the simulator starts
    // The device's own fault knobs, in place of the fleet's; none: the fleet's.
    std::optional<DiscoveryFaults> faults;
};

// The record the device reports to a search. ipv6Record: the second record of a device with an
// IPv6 address (byIpv6Mode 1, key ":ipv6"); otherwise the IPv4 record (byIpv6Mode 0).
TDevItem MakeDevItem(const DeviceProfile& profile, uint32_t runTimeSec, bool ipv6Record);

// Reads a dotted IPv4 text into a host-order number.
bool ParseIpv4(const std::string& text, uint32_t* ip);

inline bool IsLoopbackIpv4(uint32_t ip) {
    return (ip >> 24) == 127;
}

// A mask of 2 to 30 leading one bits and nothing after them.
bool IsValidMask(uint32_t mask);

// No gateway (0), or one inside the subnet of ip whose host part is neither all zeros nor all
// ones.
bool IsValidGatewayFor(uint32_t ip, uint32_t mask, uint32_t gateway);

}  // namespace devsim
