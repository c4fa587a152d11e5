// A successful change of network parameters and the main device map.
#include "netprm_answer.h"

#include <cstdio>
#include <string>

#include "devmap.h"
#include "public.h"

namespace {

constexpr int kSelfReportingProtocol = 2;

}  // namespace

ENetChangeListing SettleNetChange(CDevMap* map, const uint8_t mac[6], int ipv6) {
    const TDevItem* dev = map != nullptr ? map->FindDevice(mac, ipv6) : nullptr;
    if (dev == nullptr) {
        return ENetChangeListing::NotListed;
    }
    int major = 0;
    const std::string proto = FieldText(dev->szProtoVer);
    // Only the leading whole number counts, so "2.1" reads as 2 and the device stays listed. A
    // text that does not start with a number fails the conversion, and the device is removed.
    if (std::sscanf(proto.c_str(), "%d", &major) == 1 && major == kSelfReportingProtocol) {
        return ENetChangeListing::KeptListed;
    }
    map->RemoveDevice(mac, ipv6);
    return ENetChangeListing::Removed;
}
