#pragma once
// The discovery side of the simulated devices: every device of a fixture answers searches,
// challenges and commands of the stand-in discovery protocol (ostrawick/PROTOCOL.md) on
// loopback, as a real device would: result codes, vanishing while it reboots, moving to a new
// address, upgrade reports. One socket serves the whole fleet: bound to the port on the loopback
// interface only, it learns each datagram's destination (the broadcast address, or the one
// device whose address it is) and sends each reply from the answering device's own address. So
// a fleet of fifty thousand devices takes one descriptor; one thread serves it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "compat/unique_fd.h"
#include "devsim/device_profile.h"
#include "devsim/sim_device.h"
#include "devsim/udp_socket.h"

namespace devsim {

struct DiscoverySettings {
    std::string broadcastAddress = "127.255.255.255";  // must lie in 127.0.0.0/8
    uint16_t port = 0;  // 0: an ephemeral port on the broadcast socket, then used by every device
    unsigned rebootMs = 20000;      // how long a rebooting device stays silent
    unsigned answerSpreadMs = 0;    // answers to a broadcast search are spread over this time
    unsigned upgradeStepMs = 1000;  // time between the reports of an upgrade
    // Progress reports a device sends while it burns a package or applies a configuration:
    // values 100 / N, 2 x 100 / N ... up to 100.
    unsigned burnReports = 4;
    unsigned maxActivationRefusals = 5;  // then activations are answered 11 until a reboot
    uint32_t seed = 1;                   // of the spread's random source
    size_t journalLimit = 100000;        // the oldest entries go beyond this
    // Called on the serving thread before each datagram it sends. A test may hold the thread
    // there (until the receiver has room for more, say); it must not call the server. None by
    // default.
    std::function<void()> beforeSend;
};

// Bytes an oversize search answer carries after the device record.
inline constexpr size_t kOversizeExtra = 64;

// Where an upgrade or configuration package would be fetched from.
struct FetchRequest {
    MacAddress mac{};
    uint32_t deviceIp = 0;
    bool upgrade = true;  // false: a configuration import
    TFtpUpgradeInfo info{};
};

// Fetches a package for a device in place of the device's own FTP fetch; true when it arrived.
// Runs on a thread of its own, so it may take its time.
using FetchHook = std::function<bool(const FetchRequest&)>;

struct JournalEntry {
    std::vector<uint8_t> bytes;  // the datagram as received
    uint32_t sourceIp = 0;
    uint16_t sourcePort = 0;
    int device = -1;       // index of the device it was addressed to; -1: the broadcast address
    bool ignored = false;  // malformed, undecodable or for nobody here
};

// Where a device stands with its latest upgrade or configuration import.
enum class PackagePhase {
    Idle,       // none asked for
    Fetching,   // the package is on its way
    FetchHeld,  // the fetch waits for ReleaseFetch
    Burning,    // the fetch is over; the reports go out (burn progress, or the failure)
    BurnHeld,   // the completion report waits for ReleaseBurn
    Failed,     // the failure was reported
    Finished,   // the success was reported (and the device reboots)
};

struct DeviceSnapshot {
    DeviceProfile settings;  // as the device now is
    bool online = true;
    uint32_t runTimeSec = 0;
    DeviceEffects effects;
    PackagePhase packagePhase = PackagePhase::Idle;
};

class DiscoveryServer {
public:
    // Binds every socket and starts serving. Throws std::invalid_argument for an address
    // outside 127.0.0.0/8 or devices sharing a MAC or address, std::runtime_error when a socket
    // cannot be bound.
    DiscoveryServer(std::vector<DeviceProfile> devices, DiscoverySettings settings);
    // Stops the thread, waits for running fetches and closes every socket.
    ~DiscoveryServer();
    DiscoveryServer(const DiscoveryServer&) = delete;
    DiscoveryServer& operator=(const DiscoveryServer&) = delete;

    uint16_t Port() const { return m_port; }
    uint32_t BroadcastIp() const { return m_broadcastIp; }
    size_t DeviceCount() const;

    std::optional<DeviceSnapshot> Device(size_t index) const;
    std::optional<DeviceSnapshot> Device(const MacAddress& mac) const;

    void SetFaults(const DiscoveryFaults& faults);
    void SetDeviceFaults(size_t index, const DiscoveryFaults& faults);
    void ClearDeviceFaults(size_t index);
    // Replaces the devices' own FTP fetch (nullptr: back to it).
    void SetFetchHook(FetchHook hook);
    // The package every device must receive (nothing: any package is taken), or one device in
    // place of the common expectation. A package that differs fails the upgrade.
    void SetExpectedPackage(std::optional<ExpectedPackage> expected);
    void SetDeviceExpectedPackage(size_t index, std::optional<ExpectedPackage> expected);
    // Ends the hold of a fetch (the fetch.holdAfterBytes knob) or of a burn (holdBurn). False
    // when the device holds none.
    bool ReleaseFetch(size_t index);
    bool ReleaseBurn(size_t index);
    // Ends a reboot held by the holdReboot knob: the device answers again now when its reboot
    // time is over, else when it is. False when the device holds no reboot.
    bool ReleaseReboot(size_t index);

    std::vector<JournalEntry> Journal() const;
    void ClearJournal();

private:
    struct Slot;
    struct Completion;
    struct FetchJob;
    struct BurnPlan;

    void Loop();
    void ReadSocket();
    // addressed: the device the datagram was sent to, -1 for the broadcast address.
    void HandleDatagram(int addressed, const uint8_t* data, size_t len, uint32_t ip, uint16_t port,
                        size_t journalIndex);
    void HandleCommand(size_t index, const ostrawick::wire::THeader& head, const uint8_t* body,
                       size_t bodyLen, uint32_t ip, uint16_t port, size_t journalIndex);
    void AnswerSearch(size_t index, uint32_t seq, uint32_t ip, uint16_t port, bool spread);
    // Sends a reply from the device's address, now or after the device's delay. Returns the
    // time the reply is scheduled for, or 0 when it went out at once or was dropped.
    uint64_t Reply(size_t index, uint8_t kind, uint32_t seq, const void* body, size_t bodyLen,
                   uint32_t ip, uint16_t port, unsigned extraDelayMs);
    uint64_t SendAnswer(size_t index, uint32_t seq, uint32_t ackType, const void* payload,
                        size_t payloadLen, uint32_t ip, uint16_t port);
    void Schedule(uint64_t atMs, std::function<void()> action);
    void ScheduleForEpoch(size_t index, uint64_t atMs, std::function<void()> action);
    // Starts a reboot now (atMs 0) or at atMs, right after a reply scheduled for then.
    void StartReboot(size_t index, uint64_t atMs);
    // Gives the device a new address unless another device has it.
    bool MoveDevice(size_t index, uint32_t newIp);
    void StartFetch(size_t index, bool upgrade, const TFtpUpgradeInfo& info, uint32_t seq,
                    uint32_t ip, uint16_t port);
    void FinishFetch(const Completion& done);
    // Sends report step of the plan and schedules the next one a step later; before the
    // completion report a device with the holdBurn knob waits for ReleaseBurn (released).
    void BurnStep(size_t index, std::shared_ptr<const BurnPlan> plan, size_t step, bool released);
    const DiscoveryFaults& FaultsOf(size_t index) const;
    std::optional<size_t> IndexOfMac(const uint8_t mac[6]) const;
    DeviceSnapshot Snapshot(size_t index) const;
    void MarkIgnored(size_t journalNumber);
    static uint64_t NowMs();

    DiscoverySettings m_settings;
    uint32_t m_broadcastIp = 0;
    uint16_t m_port = 0;
    UdpSocket m_socket;
    compat::UniqueFd m_epoll;
    compat::UniqueFd m_wake;  // eventfd: stop, or fetch results waiting
    // eventfd, readable once the server stops: fetches give up. Made with the first fetch.
    compat::UniqueFd m_fetchStop;

    mutable std::mutex m_mutex;  // guards everything below
    std::vector<std::unique_ptr<Slot>> m_devices;
    std::map<MacAddress, size_t> m_byMac;
    std::unordered_map<uint32_t, size_t> m_byIp;  // each device's current address
    DiscoveryFaults m_faults;
    FetchHook m_fetchHook;
    std::optional<ExpectedPackage> m_expected;
    std::deque<JournalEntry> m_journal;
    size_t m_journalBase = 0;  // number of the oldest entry kept
    // Actions due at a time; those due at the same time run in the order they were added.
    std::multimap<uint64_t, std::function<void()>> m_timers;
    std::mt19937 m_random;
    std::vector<Completion> m_completions;
    std::list<FetchJob> m_fetches;
    bool m_stop = false;

    std::thread m_thread;
};

}  // namespace devsim
