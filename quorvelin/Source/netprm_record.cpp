// The blocks the network record and the device record share.
#include "netprm_record.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr size_t kDevAddrAt = offsetof(TDevItem, byNetSel);
constexpr size_t kPrmAddrAt = offsetof(TNetPrmInfo, byNetSel);
// Both block sizes are measured in the network record, from the block's first field to the field
// after its end: 18 - 4 = 14 bytes here.
constexpr size_t kAddrBytes = offsetof(TNetPrmInfo, byPlatAddrType) - kPrmAddrAt;
constexpr size_t kDevPlatAt = offsetof(TDevItem, byPlatAddrType);
constexpr size_t kPrmPlatAt = offsetof(TNetPrmInfo, byPlatAddrType);
constexpr size_t kPlatBytes = offsetof(TNetPrmInfo, abyReserved90) - kPrmPlatAt;
// The blocks are copied as raw bytes, so a changed layout must stop the build instead of shifting
// fields silently.
static_assert(kDevAddrAt == 6 && kPrmAddrAt == 4 && kAddrBytes == 14);
// Checks the inside of the block as well: the gateway must lie equally far from the block's start
// in both records.
static_assert(offsetof(TDevItem, dwGateway) - kDevAddrAt ==
              offsetof(TNetPrmInfo, dwGateway) - kPrmAddrAt);
static_assert(kDevPlatAt == 28 && kPrmPlatAt == 18 && kPlatBytes == 72);
static_assert(offsetof(TDevItem, wPlatPort) - kDevPlatAt ==
              offsetof(TNetPrmInfo, wPlatPort) - kPrmPlatAt);

}  // namespace

TNetPrmInfo NetPrmOfDevice(const TDevItem& item) {
    TNetPrmInfo prm;
    // Clears what neither block covers, padding included.
    std::memset(&prm, 0, sizeof(prm));
    auto* record = reinterpret_cast<uint8_t*>(&prm);
    const auto* device = reinterpret_cast<const uint8_t*>(&item);
    std::memcpy(record + kPrmAddrAt, device + kDevAddrAt, kAddrBytes);
    std::memcpy(record + kPrmPlatAt, device + kDevPlatAt, kPlatBytes);
    return prm;
}

TDevItem DeviceWithNetPrm(const TDevItem& item, const TNetPrmInfo& prm) {
    TDevItem moved;
    std::memcpy(&moved, &item, sizeof(moved));
    // Only the address block is replaced; the platform block of prm is not taken over, and moved
    // keeps that of item.
    std::memcpy(reinterpret_cast<uint8_t*>(&moved) + kDevAddrAt,
                reinterpret_cast<const uint8_t*>(&prm) + kPrmAddrAt, kAddrBytes);
    return moved;
}
