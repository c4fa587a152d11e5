#pragma once
// The discovery library's interface: the records it exchanges with its caller, the answer
// callback and the types of its answers, and a pointer type for every entry it exports
// (PFN_<name>, made from entries.inc). The library, the program's binding and forwarders and
// the simulated devices all build on this header; it depends on nothing of theirs.
#include <cstdint>
#include <type_traits>

#include "ostrawick/command_records.h"
#include "ostrawick/records.h"

// The answer callback: runs on a library thread; the payload lives only during the call.
using OstrawickAckCB = void (*)(uint32_t type, const void* payload, void* user);

// Answer types of the callback. A found device carries a TDevItem, an upgrade progress report a
// TDevUpgradeState, every other type a TDevAck.
constexpr uint32_t DEV_ACK_FOUND = 2;
constexpr uint32_t DEV_ACK_NETPRM = 4;
constexpr uint32_t DEV_ACK_UPGRADE = 9;
constexpr uint32_t DEV_ACK_IMPORTCFG = 17;
constexpr uint32_t DEV_ACK_CMD = 19;
constexpr uint32_t DEV_ACK_ACTIVE = 21;
constexpr uint32_t DEV_ACK_NEWPWD = 23;
constexpr uint32_t DEV_ACK_REBOOT = 24;
constexpr uint32_t DEV_ACK_SSH = 26;
constexpr uint32_t DEV_ACK_UPGRADE_STATE = 28;
constexpr uint32_t DEV_ACK_TYPE33 = 33;
constexpr uint32_t DEV_ACK_FALMOR = 37;

// The entries' pointer types; the library exports every entry with C linkage.
extern "C" {
#define OSTRAWICK_ENTRY(name, words, signature) using PFN_##name = std::add_pointer_t<signature>;
#define OSTRAWICK_LIBRARY_ONLY(name, signature) using PFN_##name = std::add_pointer_t<signature>;
#include "ostrawick/entries.inc"
}
