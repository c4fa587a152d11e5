// The probe of a new address.
#include "netaddr_probe.h"

#include <memory>
#include <mutex>
#include <utility>

#include "ping.h"

namespace {

// The replacing probe, shared with the calls running it: a probe replaced meanwhile lives until
// they end.
std::mutex g_probeLock;
std::shared_ptr<const NetAddressProbe> g_probe;

}  // namespace

NetAddressProbe SetNetAddressProbe(NetAddressProbe probe) {
    auto next = probe ? std::make_shared<const NetAddressProbe>(std::move(probe)) : nullptr;
    std::shared_ptr<const NetAddressProbe> before;
    {
        std::lock_guard lock(g_probeLock);
        before = std::exchange(g_probe, std::move(next));
    }
    return before ? *before : NetAddressProbe();
}

int ProbeNetAddress(const char* address, int ipv6, int count, int timeoutMs) {
    std::shared_ptr<const NetAddressProbe> probe;
    {
        std::lock_guard lock(g_probeLock);
        probe = g_probe;
    }
    if (probe) {
        return (*probe)(address, ipv6);
    }
    CPing ping;
    return ping.Ping(address, count, timeoutMs, nullptr, ipv6);
}
