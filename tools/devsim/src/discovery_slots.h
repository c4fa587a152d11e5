#pragma once
// What the discovery server keeps per device and per package fetch; shared by its source files.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devsim/discovery_server.h"

namespace devsim {

struct DiscoveryServer::Slot {
    Slot(DeviceProfile profile, uint64_t nowMs) : sim(std::move(profile), nowMs) {}
    SimDevice sim;
    std::optional<DiscoveryFaults> faults;
    std::optional<ExpectedPackage> expected;  // in place of the common expectation
    PackagePhase phase = PackagePhase::Idle;
    std::shared_ptr<FetchGate> gate;   // of the latest fetch
    std::function<void()> resumeBurn;  // a held burn's next step
};

struct DiscoveryServer::Completion {
    size_t index = 0;
    uint64_t epoch = 0;
    FetchRecord record;
    uint32_t seq = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
};

// The reports a device sends after its fetch, one step apart.
struct DiscoveryServer::BurnPlan {
    std::vector<std::pair<uint32_t, uint32_t>> reports;  // (state, value)
    size_t holdBefore = SIZE_MAX;                        // the report a held burn waits before
    bool upgrade = true;                                 // false: a configuration import
    bool reboot = false;  // after the last report: the device restarts
    std::string version;  // of the new firmware; empty: unchanged
    uint32_t seq = 0;
    uint32_t ip = 0;
    uint16_t port = 0;
};

struct DiscoveryServer::FetchJob {
    std::thread thread;
    bool done = false;  // guarded by m_mutex
};

// Whether a device is in the middle of an upgrade or import.
inline bool PackageBusy(PackagePhase phase) {
    return phase == PackagePhase::Fetching || phase == PackagePhase::FetchHeld ||
           phase == PackagePhase::Burning || phase == PackagePhase::BurnHeld;
}

inline void SignalEventFd(int eventFd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(eventFd, &one, sizeof(one));
}

}  // namespace devsim
