#pragma once
// The probe of a new address before a device is given it: whether something answers an echo
// request there. The network dialogs and the batch network page ask it; tests replace it, so no
// probe leaves the machine.
#include <functional>

// Whether an address answers an echo request: nonzero when it does. address is a dotted IPv4
// text, or an IPv6 text when ipv6 is nonzero. May be called on any thread.
using NetAddressProbe = std::function<int(const char* address, int ipv6)>;

// Replaces the probe (an empty one restores the echo probe) and returns the one before.
NetAddressProbe SetNetAddressProbe(NetAddressProbe probe);

// Probes the address: with the replacing probe when there is one, else with count echo requests
// (CPing) of timeoutMs each, blocking the calling thread meanwhile. Nonzero when it answered.
int ProbeNetAddress(const char* address, int ipv6, int count, int timeoutMs);
