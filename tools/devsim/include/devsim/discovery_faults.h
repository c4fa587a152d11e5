#pragma once
// The fault knobs of the simulated discovery devices: set for the whole fleet or for one device
// (by a test, or in the fixture file), they make a device misbehave as real devices do.
#include <cstdint>

#include "devsim/package_fetch.h"

namespace devsim {

// Fault knobs. Set for all devices, or for one device in place of the common ones.
struct DiscoveryFaults {
    bool dropAnswers = false;    // receive and journal, never reply
    unsigned delayMs = 0;        // every reply waits this long
    unsigned duplicates = 0;     // every reply is sent this many extra times
    bool wrongPassword = false;  // every password or security code is taken as wrong (9)
    bool oversizeFound = false;  // a search answer carries bytes after its device record
    bool holdReboot = false;     // a reboot lasts until ReleaseReboot, however long that takes
    bool neverReturns = false;   // a reboot never ends: the device stays away for good
    bool unicastOnly = false;    // searches reach it only at its own address (another subnet)

    // Upgrade and configuration import.
    bool ignorePackageCommand = false;  // no answer to an upgrade or import command, no fetch
    uint32_t packageAnswerCode = 0;     // nonzero: such a command is answered so, nothing fetched
    FetchFaults fetch;                  // wrong FTP password, cut transfer, held transfer
    bool holdBurn = false;     // burning waits before its completion report until ReleaseBurn
    uint32_t resultValue = 1;  // value of the final result report (state 2); 1: success
};

}  // namespace devsim
