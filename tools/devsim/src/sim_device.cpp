// One simulated discovery device: challenges, command checks and what each command changes.
#include "devsim/sim_device.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace devsim {

namespace wire = ostrawick::wire;

namespace {

// Plays one device that hands out one-time challenges and accepts commands encrypted against them.
// HandleCommand spends the challenge, decrypts, checks user and proof, then either changes the
// current profile m_now and the record m_effects, or leaves the rest to the caller through the
// outcome's then field. m_factory is the profile that RestoreFactory copies back over m_now. A
// restart is two calls, StartReboot and later Boot, and a hold can delay the second until
// ReleaseBoot.
constexpr char kAdmin[] = "admin";

// The secrets inside a decrypted payload are wiped when it goes out of scope.
class WipedBytes {
public:
    std::vector<uint8_t> bytes;
    WipedBytes() = default;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    // OPENSSL_cleanse is used because a plain memset just before the memory is freed may be
    // optimised away. Copying is deleted so that the secrets do not gain a second buffer.
    ~WipedBytes() {
        if (!bytes.empty()) {
            OPENSSL_cleanse(bytes.data(), bytes.size());
        }
    }
};

// Copies the record out, so the offset need not be aligned for T. There is no bounds check: offset
// plus sizeof(T) must lie within plain, which HandleCommand ensures by its exact size test.
template <typename T>
T ReadRecord(const std::vector<uint8_t>& plain, size_t offset) {
    T record;
    std::memcpy(&record, plain.data() + offset, sizeof(T));
    return record;
}

bool AllZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

// Whether two IPv6 addresses share the first prefix bits.
bool SamePrefix(const uint8_t* a, const uint8_t* b, uint32_t prefix) {
    for (uint32_t bit = 0; bit < prefix; ++bit) {
        // Bits count from the most significant end: bit 10 is tested in byte 1 with mask 0x20. A
        // prefix above 128 would read past a 16-byte address, so the caller checks the range
        // first.
        const uint8_t m = static_cast<uint8_t>(0x80 >> (bit % 8));
        if ((a[bit / 8] & m) != (b[bit / 8] & m)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Several commands share DEV_ACK_CMD, so the type alone does not tell which command was answered.
// A command not listed gives 0.
uint32_t AckTypeOf(uint8_t cmd) {
    switch (cmd) {
        case wire::kCmdReboot:
            return DEV_ACK_REBOOT;
        case wire::kCmdReset:
        case wire::kCmdBWList:
        case wire::kCmdPwdRecover:
            return DEV_ACK_CMD;
        case wire::kCmdSSH:
            return DEV_ACK_SSH;
        case wire::kCmdActive:
            return DEV_ACK_ACTIVE;
        case wire::kCmdNewPwd:
            return DEV_ACK_NEWPWD;
        case wire::kCmdNetPrm:
            return DEV_ACK_NETPRM;
        case wire::kCmdFalmorSvrPrm:
            return DEV_ACK_FALMOR;
        case wire::kCmdUpgrade:
            return DEV_ACK_UPGRADE;
        case wire::kCmdImportCfg:
            return DEV_ACK_IMPORTCFG;
        default:
            return 0;
    }
}

// The members are filled from m_factory and not from the parameter, which has already been moved
// from.
SimDevice::SimDevice(DeviceProfile factory, uint64_t nowMs)
    : m_factory(std::move(factory)),
      m_now(m_factory),
      m_bootMs(nowMs),
      m_runTimeBase(m_factory.runTimeSec) {}

// Whole seconds since the last boot, added to the base: base 100, boot at 5000 ms and now 7999 ms
// give 102. nowMs must not lie before m_bootMs, or the unsigned difference wraps.
uint32_t SimDevice::RunTimeSec(uint64_t nowMs) const {
    return m_runTimeBase + static_cast<uint32_t>((nowMs - m_bootMs) / 1000);
}

std::vector<TDevItem> SimDevice::SearchRecords(uint64_t nowMs) const {
    std::vector<TDevItem> records;
    records.push_back(MakeDevItem(m_now, RunTimeSec(nowMs), false));
    if (m_now.hasIpv6) {
        records.push_back(MakeDevItem(m_now, RunTimeSec(nowMs), true));
    }
    return records;
}

// Fills out and remembers the nonce with its private key for TakeChallenge. If random bytes or key
// generation fail, neither out nor the stored list is touched.
bool SimDevice::IssueChallenge(uint64_t nowMs, wire::TChallengeBody* out) {
    Challenge c;
    if (!wire::RandomBytes(c.nonce.data(), c.nonce.size()) || !c.key.Generate()) {
        return false;
    }
    c.expiresMs = nowMs + wire::kChallengeLifetimeMs;
    // Expired entries go first, so a live challenge is dropped only when the list is still full.
    // New ones are added at the back, which makes the front entry the oldest.
    std::erase_if(m_challenges, [nowMs](const Challenge& old) { return old.expiresMs <= nowMs; });
    if (m_challenges.size() >= kMaxChallenges) {
        m_challenges.erase(m_challenges.begin());
    }
    std::memcpy(out->abyNonce, c.nonce.data(), 16);
    std::memcpy(out->abyDevicePub, c.key.Public(), 32);
    m_challenges.push_back(std::move(c));
    return true;
}

std::optional<wire::X25519Key> SimDevice::TakeChallenge(const uint8_t nonce[16], uint64_t nowMs) {
    for (auto it = m_challenges.begin(); it != m_challenges.end(); ++it) {
        if (std::memcmp(it->nonce.data(), nonce, 16) == 0) {
            // A nonce serves one command only, whatever becomes of it.
            const bool fresh = it->expiresMs > nowMs;
            // The key is moved out before the erase destroys its entry. An expired challenge is
            // erased as well, and its key is dropped on return.
            wire::X25519Key key = std::move(it->key);
            m_challenges.erase(it);
            if (!fresh) {
                return std::nullopt;
            }
            return key;
        }
    }
    return std::nullopt;
}

// Malformed input returns before answer is set, while a refusal sets answer and a code. The nonce
// is spent before decryption, so a command that fails later cannot be repeated with the same
// challenge.
CommandOutcome SimDevice::HandleCommand(const wire::THeader& head, const uint8_t* body,
                                        size_t bodyLen, const CommandContext& ctx) {
    CommandOutcome out;
    if (bodyLen < sizeof(wire::TCommandHead)) {
        return out;
    }
    const uint8_t cmd = body[offsetof(wire::TCommandHead, byCmd)];
    const int payloadSize = wire::CommandPayloadSize(cmd);
    if (payloadSize < 0) {
        return out;
    }
    out.cmd = cmd;
    out.ackType = AckTypeOf(cmd);
    // An unknown, used or expired nonce: the command cannot be authenticated.
    std::optional<wire::X25519Key> key =
        TakeChallenge(body + offsetof(wire::TCommandHead, abyNonce), ctx.nowMs);
    if (!key) {
        out.answer = true;
        out.code = kCodeAuthFail;
        return out;
    }
    wire::TCommandHead cmdHead{};
    WipedBytes plain;
    // The exact size test keeps the later record reads and memcpy calls within plain, since each
    // reads the user record or the payload of this command.
    if (!wire::DecodeCommand(head, body, bodyLen, *key, &cmdHead, &plain.bytes) ||
        plain.bytes.size() != sizeof(wire::TCmdUser) + static_cast<size_t>(payloadSize)) {
        return out;
    }
    out.answer = true;
    const auto userRecord = ReadRecord<wire::TCmdUser>(plain.bytes, 0);
    const bool userOk = FieldText(userRecord.szUser) == kAdmin;
    // A wrong user name, a forced failure and a bad proof all give the same false result, so the
    // answer does not tell them apart.
    auto proofWith = [&](const std::string& secret) {
        return userOk && !ctx.forceWrongPassword &&
               wire::CheckCommandProof(head, cmdHead, body, bodyLen, kAdmin, secret.c_str());
    };

    if (cmd == wire::kCmdActive) {
        // With a limit of 3, three refusals are counted and the fourth attempt gets
        // kCodeActiveTimes even if its proof is right. Refusals for an already activated device
        // count too. Boot and RestoreFactory reset the count.
        if (m_effects.refusedActivations >= ctx.maxActivationRefusals) {
            out.code = kCodeActiveTimes;
            return out;
        }
        // No password exists before activation, so the proof is checked with an empty secret.
        out.code = Activate(plain.bytes, proofWith(std::string()));
        if (out.code != kCodeSuccess) {
            ++m_effects.refusedActivations;
        } else {
            ++m_effects.executed[cmd];
        }
        return out;
    }
    // Every other command needs an activated device: before activation there is no password.
    if (!m_now.activated) {
        out.code = kCodeActiveWrong;
        return out;
    }
    const bool recover = cmd == wire::kCmdPwdRecover;
    const std::string& secret = recover ? m_now.securityCode : m_now.password;
    // Recovery is proved with the security code instead of the password. A device without a code
    // refuses it before looking at the proof.
    if ((recover && secret.empty()) || !proofWith(secret)) {
        out.code = kCodeAuthFail;
        return out;
    }
    const size_t payload = sizeof(wire::TCmdUser);
    switch (cmd) {
        case wire::kCmdReboot:
            // Nothing restarts here; the caller acts on then, as it does for Restore, Move,
            // Upgrade and Import.
            out.then = Then::Reboot;
            break;
        case wire::kCmdReset:
            out.then = Then::Restore;
            break;
        case wire::kCmdBWList:
            ++m_effects.bwListResets;
            break;
        case wire::kCmdSSH:
            // The command toggles, so sending it twice restores the earlier state.
            m_effects.sshOn = !m_effects.sshOn;
            break;
        case wire::kCmdNewPwd: {
            auto rec = ReadRecord<wire::TCmdNewPwd>(plain.bytes, payload);
            const std::string pwd = FieldText(rec.szNewPwd);
            // The record is a separate copy of the password that WipedBytes does not cover, so it
            // is wiped by hand, before the early return below.
            OPENSSL_cleanse(&rec, sizeof(rec));
            if (pwd.empty()) {
                out.code = kCodeSetFail;
                return out;
            }
            m_now.password = pwd;
            break;
        }
        case wire::kCmdPwdRecover:
            // The device must be activated anew before it takes other commands; its remaining
            // settings, the mail address included, stay.
            m_now.activated = false;
            m_now.password.clear();
            break;
        case wire::kCmdNetPrm: {
            const auto rec = ReadRecord<wire::TCmdNetPrm>(plain.bytes, payload);
            TNetPrmInfo prm;
            std::memcpy(&prm, rec.abyNetPrm, sizeof(prm));
            // Stored before validation, so it also shows settings that were refused.
            m_effects.lastNetPrm = prm;
            out.code = ValidateNetPrm(prm, ctx);
            if (out.code != kCodeSuccess) {
                return out;
            }
            // A new static IPv4 address is not applied here. m_now keeps the old one until
            // ApplyNetPrm is called with the returned prm; the code is already success from
            // validation.
            if (prm.byIpv6Mode == 0 && prm.byDhcp == 0 && prm.dwIp != m_now.ip) {
                out.then = Then::Move;
                out.netPrm = prm;
                return out;  // counted once the server has moved the device
            }
            ApplyNetPrm(prm);  // counts the command
            out.code = kCodeSuccess;
            // Returning here skips the shared count below, which would count the command a second
            // time.
            return out;
        }
        case wire::kCmdFalmorSvrPrm:
            std::memcpy(&m_effects.falmor, plain.bytes.data() + payload, sizeof(TFalmorSvrPrm));
            break;
        case wire::kCmdUpgrade:
        case wire::kCmdImportCfg:
            // The context can dictate a refusal; the package details are then neither recorded nor
            // passed on.
            if (ctx.packageAnswerCode != kCodeSuccess) {
                out.code = ctx.packageAnswerCode;
                return out;
            }
            std::memcpy(&out.ftp, plain.bytes.data() + payload, sizeof(TFtpUpgradeInfo));
            m_effects.lastPackage = out.ftp;
            out.then = cmd == wire::kCmdUpgrade ? Then::Upgrade : Then::Import;
            break;
        default:
            return out;
    }
    out.code = kCodeSuccess;
    ++m_effects.executed[cmd];
    return out;
}

// The activated state is tested before the proof, so a second activation gets kCodeActiveWrong
// even with a valid proof. Password and mail are stored only after all checks pass.
uint32_t SimDevice::Activate(const std::vector<uint8_t>& plain, bool proofOk) {
    if (m_now.activated) {
        return kCodeActiveWrong;
    }
    if (!proofOk) {
        return kCodeAuthFail;
    }
    auto rec = ReadRecord<wire::TCmdActive>(plain, sizeof(wire::TCmdUser));
    const std::string pwd = FieldText(rec.szNewPwd);
    const std::string mail = FieldText(rec.szMail);
    OPENSSL_cleanse(&rec, sizeof(rec));
    if (pwd.empty()) {
        return kCodeSetFail;
    }
    m_now.password = pwd;
    m_now.mail = mail;
    m_now.activated = true;
    return kCodeSuccess;
}

// Decides the answer code without changing the device. With DHCP on, the static address fields are
// not looked at.
uint32_t SimDevice::ValidateNetPrm(const TNetPrmInfo& prm, const CommandContext& ctx) const {
    if (prm.byIpv6Mode == 1) {
        if (prm.byIpv6Dhcp != 0) {
            return kCodeSuccess;
        }
        Ipv6Address addr;
        std::memcpy(addr.data(), prm.abyIpv6Addr, 16);
        uint32_t prefix = 0;
        std::memcpy(&prefix,
                    reinterpret_cast<const uint8_t*>(&prm) + offsetof(TNetPrmInfo, dwIpv6Prefix),
                    sizeof(prefix));
        // Refuses the unspecified address and multicast, whose first byte is 0xFF. The prefix
        // range also keeps SamePrefix within 16 bytes.
        if (AllZero(addr.data(), 16) || addr[0] == 0xFF || prefix < 1 || prefix > 128) {
            return kCodeSetFail;
        }
        // An all-zero gateway counts as none and skips the prefix test.
        if (!AllZero(prm.abyIpv6Gateway, 16) &&
            !SamePrefix(prm.abyIpv6Gateway, addr.data(), prefix)) {
            return kCodeGatewayFail;
        }
        // Keeping its own address is not a clash, so the lookup runs only for a new one.
        if (addr != m_now.ipv6 && ctx.ipv6Taken && ctx.ipv6Taken(addr)) {
            return kCodeSameIp;
        }
        return kCodeSuccess;
    }
    if (prm.byDhcp != 0) {
        return kCodeSuccess;
    }
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
    const auto* raw = reinterpret_cast<const uint8_t*>(&prm);
    std::memcpy(&ip, raw + offsetof(TNetPrmInfo, dwIp), 4);
    std::memcpy(&mask, raw + offsetof(TNetPrmInfo, dwMask), 4);
    std::memcpy(&gateway, raw + offsetof(TNetPrmInfo, dwGateway), 4);
    // The simulator lives on loopback: it never takes an address it would have to bind
    // elsewhere.
    if (!IsLoopbackIpv4(ip) || !IsValidMask(mask)) {
        return kCodeSetFail;
    }
    const uint32_t host = ip & ~mask;
    if (host == 0 || host == ~mask) {
        return kCodeSetFail;
    }
    if (!IsValidGatewayFor(ip, mask, gateway)) {
        return kCodeGatewayFail;
    }
    if (ip != m_now.ip && ctx.addressTaken && ctx.addressTaken(ip)) {
        return kCodeSameIp;
    }
    return kCodeSuccess;
}

// Writes the settings without checking them, so ValidateNetPrm must have accepted prm first. Each
// call counts one executed command. Turning DHCP on keeps the old static values in the profile.
void SimDevice::ApplyNetPrm(const TNetPrmInfo& prm) {
    const auto* raw = reinterpret_cast<const uint8_t*>(&prm);
    if (prm.byIpv6Mode == 1) {
        m_now.ipv6Dhcp = prm.byIpv6Dhcp;
        if (prm.byIpv6Dhcp == 0) {
            std::memcpy(m_now.ipv6.data(), prm.abyIpv6Addr, 16);
            std::memcpy(&m_now.ipv6Prefix, raw + offsetof(TNetPrmInfo, dwIpv6Prefix), 4);
            std::memcpy(m_now.ipv6Gateway.data(), prm.abyIpv6Gateway, 16);
            m_now.hasIpv6 = true;
        }
        ++m_effects.executed[wire::kCmdNetPrm];
        return;
    }
    m_now.dhcp = prm.byDhcp;
    if (prm.byDhcp == 0) {
        std::memcpy(&m_now.ip, raw + offsetof(TNetPrmInfo, dwIp), 4);
        std::memcpy(&m_now.mask, raw + offsetof(TNetPrmInfo, dwMask), 4);
        std::memcpy(&m_now.gateway, raw + offsetof(TNetPrmInfo, dwGateway), 4);
    }
    uint32_t flags = 0;
    std::memcpy(&flags, raw + offsetof(TNetPrmInfo, dwFlags), 4);
    // Platform fields change only if the bit of value 2 is set, and only on this IPv4 path, since
    // the IPv6 branch has returned.
    if ((flags & 2) != 0) {
        m_now.platAddrType = prm.byPlatAddrType;
        std::memcpy(&m_now.platIp, raw + offsetof(TNetPrmInfo, dwPlatIp), 4);
        m_now.platDomain = FieldText(prm.szPlatDomain);
        std::memcpy(&m_now.platPort, raw + offsetof(TNetPrmInfo, wPlatPort), 2);
    }
    ++m_effects.executed[wire::kCmdNetPrm];
}

void SimDevice::RecordFetch(FetchRecord record) {
    ++m_effects.fetches;
    m_effects.lastFetch = std::move(record);
}

void SimDevice::InstallFirmware(const std::string& version) {
    ++m_effects.upgrades;
    // The factory profile gets the version as well, so a later RestoreFactory does not bring the
    // old firmware back. An empty version still counts as an upgrade but keeps the current one.
    if (!version.empty()) {
        m_now.version = version;
        m_factory.version = version;
    }
}

// Resets the settings but keeps the history, such as the executed, boots and upgrades counters and
// the last recorded requests.
void SimDevice::RestoreFactory() {
    m_now = m_factory;
    m_effects.sshOn = false;
    m_effects.falmor = TFalmorSvrPrm{};
    m_effects.refusedActivations = 0;
}

// Takes the device offline until Boot. Clearing the challenges makes nonces issued before the
// restart fail. With hold set, Boot only notes that it is due.
void SimDevice::StartReboot(bool hold) {
    m_online = false;
    m_bootHeld = hold;
    m_bootDue = false;
    ++m_epoch;
    m_challenges.clear();
}

bool SimDevice::ReleaseBoot(uint64_t nowMs) {
    if (!m_bootHeld) {
        return false;
    }
    // The hold must be cleared before Boot runs, or Boot would merely mark itself due again. If
    // Boot has not been called yet, a later call goes through normally. The result tells whether a
    // hold was in force.
    m_bootHeld = false;
    if (m_bootDue) {
        m_bootDue = false;
        Boot(nowMs);
    }
    return true;
}

void SimDevice::Boot(uint64_t nowMs) {
    if (m_bootHeld) {
        m_bootDue = true;
        return;
    }
    m_online = true;
    m_bootMs = nowMs;
    // The factory run time applies only until the first restart; from here the count starts at
    // zero.
    m_runTimeBase = 0;
    m_effects.refusedActivations = 0;
    ++m_effects.boots;
}

}  // namespace devsim
