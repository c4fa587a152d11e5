#pragma once
// Chooses the new address of each device of a batch, one device after the other: the next
// address of the counter that no other listed device has and, with the probe on, that does not
// answer a probe (a device keeps being offered its own current address without a probe). The
// picker runs no probe itself: it names the addresses to probe, the caller runs them wherever it
// likes and reports each result, and a device whose candidate waits for its probe is picked
// again after that. Probes run ahead: while one candidate is probed, the following ones (as
// many as devices are left, at most the look-ahead) are probed too, so a batch does not wait for
// its probes one by one.
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "netaddr_counter.h"

// What a probe of an address found.
enum class ENetProbe {
    Silent,    // nothing answered: the address may be taken
    Answered,  // something answered: the address is in use
    BadName,   // the address text did not resolve: the address is passed over
};

// What the picker tells about the addresses it passes over or probes, for the log.
enum class ENetPickEvent {
    ProbeStarted,  // the probe of the address is wanted
    InUse,         // another listed device has the address
    Answered,      // the address answered its probe
    BadName,       // the address did not resolve
    Picked,        // the device gets the address
};

class CNetAddrPicker {
public:
    // The device being given an address.
    struct TDevice {
        TNetAddr current;  // its address now
        // Whether another listed device has the address.
        std::function<bool(const TNetAddr&)> inUse;
    };

    enum class EPick {
        Picked,     // *picked holds the device's new address
        Exhausted,  // no address is left in the subnet
        Waiting,    // a probe is awaited; pick the device again once it is reported
    };

    using EventSink = std::function<void(ENetPickEvent, const TNetAddr&)>;

    // probe: whether candidates are probed; lookAhead: most probes running for one device.
    CNetAddrPicker(const CNetAddrCounter& counter, bool probe, int lookAhead, EventSink events);

    // devicesLeft: this device and those after it. Probes to start go to *toProbe (each address
    // once in the picker's life).
    EPick Pick(const TDevice& device, int devicesLeft, TNetAddr* picked,
               std::vector<TNetAddr>* toProbe);

    // The result of a probe the picker asked for.
    void Probed(const TNetAddr& addr, ENetProbe result);

    // Whether a probe of the address was asked for and has not been reported.
    bool IsProbing(const TNetAddr& addr) const;

private:
    void Want(const TNetAddr& addr, std::vector<TNetAddr>* toProbe);

    CNetAddrCounter m_counter;
    bool m_bProbe;
    int m_nLookAhead;
    EventSink m_events;
    // Addresses whose probe was asked for: nothing yet while it runs, then its result.
    std::map<TNetAddr, std::optional<ENetProbe>> m_probes;
};
