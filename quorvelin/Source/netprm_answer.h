#pragma once
// What a successful answer to a change of network parameters does to the main device map, the
// same for the network dialogs and the batch network page: a device of protocol version 2 keeps
// its listing (it reports its new address itself); any other device leaves the map, so the next
// search lists it under its new address.
#include <cstdint>

class CDevMap;

enum class ENetChangeListing {
    Removed,     // taken out of the map
    KeptListed,  // protocol version 2: stays listed
    NotListed,   // the map does not list the device under this key
};

// map may be null (nothing is listed). ipv6 selects the device's key.
ENetChangeListing SettleNetChange(CDevMap* map, const uint8_t mac[6], int ipv6);
