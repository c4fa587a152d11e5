#pragma once
// One simulated discovery device's state and what it does with challenges and commands. No
// sockets here: the discovery server feeds it decoded datagrams and carries out what it asks
// for (moving to a new address, rebooting, fetching a package).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ostrawick/ostrawick.h"
#include "devsim/device_profile.h"
#include "wire/ostrawick_wire.h"

namespace devsim {

// Result codes a device answers with.
inline constexpr uint32_t kCodeSuccess = 0;
inline constexpr uint32_t kCodeSetFail = 1;        // refused parameter
inline constexpr uint32_t kCodeOperationFail = 7;  // an upgrade that failed on the device
inline constexpr uint32_t kCodeAuthFail = 9;       // wrong password, user or security code
inline constexpr uint32_t kCodeActiveWrong = 10;   // activation state does not allow it
inline constexpr uint32_t kCodeActiveTimes = 11;   // too many refused activations
inline constexpr uint32_t kCodeGatewayFail = 14;   // gateway does not suit address and mask
inline constexpr uint32_t kCodeSameIp = 16;        // address already taken

// Unused challenges a device keeps at most; the oldest goes first.
inline constexpr size_t kMaxChallenges = 32;

// The answer type for a command code, 0 for an unknown code.
uint32_t AckTypeOf(uint8_t cmd);

// What the server does after the answer.
enum class Then { Nothing, Reboot, Move, Restore, Upgrade, Import };

struct CommandOutcome {
    bool answer = false;  // false: the datagram is ignored (malformed or undecodable)
    uint8_t cmd = 0;
    uint32_t ackType = 0;
    uint32_t code = 0;
    Then then = Then::Nothing;
    TNetPrmInfo netPrm{};   // Then::Move: the validated parameters with the new address
    TFtpUpgradeInfo ftp{};  // Then::Upgrade and Then::Import: where the package lies
};

struct CommandContext {
    uint64_t nowMs = 0;
    bool forceWrongPassword = false;  // fault knob: every checked secret fails
    uint32_t packageAnswerCode = 0;   // fault knob: upgrade and import answered so, not taken
    unsigned maxActivationRefusals = 5;
    // Whether another simulated device holds the address.
    std::function<bool(uint32_t ip)> addressTaken;
    std::function<bool(const Ipv6Address& ip)> ipv6Taken;
};

// The latest package a device fetched.
struct FetchRecord {
    bool upgrade = true;  // false: a configuration import
    std::string path;     // as the command named it
    bool ok = false;      // arrived complete and as expected
    std::string problem;  // what went wrong; empty when ok
    uint64_t received = 0;
    std::string sha256;   // of the complete package
    std::string version;  // named by the package header; empty: none
};

// Counters and settings that commands leave behind, for tests.
struct DeviceEffects {
    std::array<unsigned, 16> executed{};  // successful commands by command code
    unsigned boots = 0;                   // reboots completed
    unsigned refusedActivations = 0;      // since the last start
    bool sshOn = false;
    unsigned bwListResets = 0;
    TFalmorSvrPrm falmor{};
    TNetPrmInfo lastNetPrm{};  // the last network record received, taken or refused
    TFtpUpgradeInfo lastPackage{};
    unsigned fetches = 0;  // packages fetched or tried
    std::optional<FetchRecord> lastFetch;
    unsigned upgrades = 0;  // firmware burnt
};

class SimDevice {
public:
    SimDevice(DeviceProfile factory, uint64_t nowMs);

    const DeviceProfile& Settings() const { return m_now; }
    const DeviceProfile& Factory() const { return m_factory; }
    const DeviceEffects& Effects() const { return m_effects; }

    bool Online() const { return m_online; }
    // Counts reboots started; a reply scheduled under an older epoch is not sent.
    uint64_t Epoch() const { return m_epoch; }
    uint32_t RunTimeSec(uint64_t nowMs) const;

    // The records the device answers a search with: one, or two for a device with IPv6.
    std::vector<TDevItem> SearchRecords(uint64_t nowMs) const;

    // A fresh challenge, remembered for wire::kChallengeLifetimeMs. False when randomness or
    // key generation fails.
    bool IssueChallenge(uint64_t nowMs, ostrawick::wire::TChallengeBody* out);

    // Decodes, checks and carries out a command datagram addressed to this device.
    CommandOutcome HandleCommand(const ostrawick::wire::THeader& head, const uint8_t* body,
                                 size_t bodyLen, const CommandContext& ctx);

    // Takes validated network parameters (after the server moved the socket when the address
    // changed).
    void ApplyNetPrm(const TNetPrmInfo& prm);

    // Back to the fixture's state; boots, counters, the run time and the firmware go on.
    void RestoreFactory();

    void RecordFetch(FetchRecord record);
    // The firmware just burnt: its version (kept when empty) from now on, also after a reset.
    void InstallFirmware(const std::string& version);

    // The device stops answering until Boot. A held reboot (a test's knob) does not end by
    // itself: Boot only notes that its time is over, and ReleaseBoot ends it.
    void StartReboot(bool hold = false);
    // The device answers again; its run time starts from 0. A held reboot waits for ReleaseBoot.
    void Boot(uint64_t nowMs);
    // Lifts the hold of a reboot: the device boots now when its time is over, else when it is.
    // False when no reboot is held.
    bool ReleaseBoot(uint64_t nowMs);

private:
    struct Challenge {
        std::array<uint8_t, 16> nonce{};
        ostrawick::wire::X25519Key key;
        uint64_t expiresMs = 0;
    };

    std::optional<ostrawick::wire::X25519Key> TakeChallenge(const uint8_t nonce[16],
                                                            uint64_t nowMs);
    uint32_t Activate(const std::vector<uint8_t>& plain, bool proofOk);
    uint32_t ValidateNetPrm(const TNetPrmInfo& prm, const CommandContext& ctx) const;

    DeviceProfile m_factory;
    DeviceProfile m_now;
    DeviceEffects m_effects;
    bool m_online = true;
    bool m_bootHeld = false;
    bool m_bootDue = false;  // the time of a held reboot is over
    uint64_t m_epoch = 0;
    uint64_t m_bootMs = 0;
    uint32_t m_runTimeBase = 0;
    std::vector<Challenge> m_challenges;
};

}  // namespace devsim
