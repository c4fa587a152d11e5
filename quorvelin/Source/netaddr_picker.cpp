// Choosing the new address of each device of a batch.
#include "netaddr_picker.h"

#include <algorithm>
#include <utility>

// Walks its own copy of the counter past addresses that are in use or failed their probe, and
// gives each device the first one left. When a candidate has no probe result yet, Pick leaves the
// counter on it, requests probes through Want and returns Waiting; the caller hands the results to
// Probed and calls Pick again. m_probes remembers each requested address, so results found ahead
// serve the later devices too.
CNetAddrPicker::CNetAddrPicker(const CNetAddrCounter& counter, bool probe, int lookAhead,
                               EventSink events)
    : m_counter(counter),
      m_bProbe(probe),
      m_nLookAhead(std::max(1, lookAhead)),
      m_events(std::move(events)) {}

void CNetAddrPicker::Want(const TNetAddr& addr, std::vector<TNetAddr>* toProbe) {
    // emplace inserts only an address not yet known, so overlapping look-ahead windows request and
    // announce a probe once.
    if (m_probes.emplace(addr, std::nullopt).second) {
        if (m_events) {
            m_events(ENetPickEvent::ProbeStarted, addr);
        }
        toProbe->push_back(addr);
    }
}

CNetAddrPicker::EPick CNetAddrPicker::Pick(const TDevice& device, int devicesLeft, TNetAddr* picked,
                                           std::vector<TNetAddr>* toProbe) {
    auto tell = [this](ENetPickEvent event, const TNetAddr& addr) {
        if (m_events) {
            m_events(event, addr);
        }
    };
    for (;;) {
        const std::optional<TNetAddr> candidate = m_counter.Current();
        if (!candidate) {
            return EPick::Exhausted;
        }
        // An empty inUse function means that no address counts as taken by another device.
        if (device.inUse && device.inUse(*candidate)) {
            tell(ENetPickEvent::InUse, *candidate);
            m_counter.Advance();
            continue;
        }
        // The device's own address needs no probe: the device itself would answer.
        if (m_bProbe && *candidate != device.current) {
            const auto found = m_probes.find(*candidate);
            // An entry without a value is a probe still running, so asking again too early simply
            // yields Waiting once more.
            if (found == m_probes.end() || !found->second) {
                // This candidate and the ones after it, one per device still to come.
                CNetAddrCounter ahead = m_counter;
                // With a look-ahead of 8, 3 devices left give a window of 3 and 20 give 8. The
                // constructor keeps the look-ahead at 1 or more, as clamp needs its lower bound
                // not to exceed the upper.
                const int window = std::clamp(devicesLeft, 1, m_nLookAhead);
                for (int n = 0; n < window; ++n) {
                    const std::optional<TNetAddr> next = ahead.Current();
                    if (!next) {
                        break;
                    }
                    Want(*next, toProbe);
                    ahead.Advance();
                }
                return EPick::Waiting;
            }
            if (*found->second != ENetProbe::Silent) {
                tell(*found->second == ENetProbe::Answered ? ENetPickEvent::Answered
                                                           : ENetPickEvent::BadName,
                     *candidate);
                m_counter.Advance();
                continue;
            }
        }
        *picked = *candidate;
        // Stepping on before returning keeps the next device from being offered the same address.
        m_counter.Advance();
        tell(ENetPickEvent::Picked, *picked);
        return EPick::Picked;
    }
}

void CNetAddrPicker::Probed(const TNetAddr& addr, ENetProbe result) {
    const auto found = m_probes.find(addr);
    // A result for an address that was never requested is ignored.
    if (found != m_probes.end()) {
        found->second = result;
    }
}

bool CNetAddrPicker::IsProbing(const TNetAddr& addr) const {
    const auto found = m_probes.find(addr);
    return found != m_probes.end() && !found->second;
}
