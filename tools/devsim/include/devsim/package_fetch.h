#pragma once
// How a simulated device fetches the package an upgrade or import command names: over FTP from
// the server the command record gives, streamed into a SHA-256 digest (never into memory),
// checked against the package the test expects, with the device's fetch faults (a wrong FTP
// password, a cut transfer, a hold the test releases).
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "ostrawick/ostrawick.h"

namespace devsim {

// The package a device must receive: its length and SHA-256 digest (lowercase hexadecimal).
struct ExpectedPackage {
    uint64_t size = 0;
    std::string sha256;
};

// The expectation for a file, read piece by piece; nothing when it cannot be read.
std::optional<ExpectedPackage> ExpectedPackageOfFile(const std::string& path);

// The fault knobs that act on a fetch.
struct FetchFaults {
    bool wrongFtpPassword = false;           // the server refuses the login
    std::optional<uint64_t> cutAfterBytes;   // both connections dropped after this many bytes
    std::optional<uint64_t> holdAfterBytes;  // reading stops after this many bytes until released
};

// The hold of one fetch: the fetch waits in it until the test releases it or the simulator
// stops.
class FetchGate {
public:
    // The fetch waits here; true when released, false when the simulator stops.
    bool Hold();
    void Release();
    void Stop();
    bool Holding() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding = false;
    bool m_released = false;
    bool m_stopped = false;
};

struct FetchOutcome {
    bool ok = false;
    std::string problem;    // empty when ok
    uint64_t received = 0;  // bytes of the package that arrived
    std::string sha256;     // of the whole package; empty unless it arrived complete
    std::string version;    // named by the package header; empty: none
};

// Fetches the package for a device at deviceIp (host order), which both connections leave
// from. stopFd: readable once the simulator stops. Runs on the caller's thread.
FetchOutcome FetchPackage(const TFtpUpgradeInfo& info, uint32_t deviceIp, const FetchFaults& faults,
                          const std::optional<ExpectedPackage>& expected, FetchGate& gate,
                          int stopFd);

}  // namespace devsim
