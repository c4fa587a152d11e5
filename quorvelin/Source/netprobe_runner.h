#pragma once
// Runs probes of new addresses away from the UI thread (on Qt's global thread pool) and reports
// each result on the UI thread. An IPv6 address that does not resolve is reported as such
// without a probe. Made and used on the UI thread.
#include <cstdint>
#include <functional>
#include <memory>

#include "netaddr_picker.h"

class CNetProbeRunner {
public:
    using Done = std::function<void(const TNetAddr& addr, ENetProbe result)>;

    explicit CNetProbeRunner(Done done);
    // Results still on their way are dropped; probes that run end by themselves.
    ~CNetProbeRunner();
    CNetProbeRunner(const CNetProbeRunner&) = delete;
    CNetProbeRunner& operator=(const CNetProbeRunner&) = delete;

    // Starts the probe of the address: count echo requests of timeoutMs each (or the probe that
    // replaces them, SetNetAddressProbe).
    void Start(const TNetAddr& addr, int count, int timeoutMs);
    // The results of the probes started so far will not be reported.
    void DropStarted();

private:
    class CReceiver;
    std::unique_ptr<CReceiver> m_pReceiver;
};
