// The simulated discovery devices driven with raw datagrams of the wire layer: searches,
// challenges, every command with its answer type and code, reboots, address changes, upgrade
// reports, fault knobs and the journal.
#include "devsim/discovery_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devsim/device_fixture.h"
#include "devsim/options.h"
#include "ostrawick/ostrawick.h"
#include "support/proc_counts.h"
#include "wire_client.h"

namespace {

using devsim::DeviceProfile;
using devsim::DeviceSnapshot;
using devsim::DiscoveryFaults;
using devsim::DiscoveryServer;
using devsim::DiscoverySettings;
using devsimtest::Bytes;
using devsimtest::Datagram;
using devsimtest::kWaitMs;
using devsimtest::WireClient;
namespace wire = ostrawick::wire;

// Runs a DiscoveryServer in the test process and talks to it over loopback UDP through a
// WireClient, then compares the replies with the server's own view: device snapshots, effect
// counters and the journal. A typical test starts the server, asks a device for a challenge and
// sends a command proven with its secret, which the client's Command does in one call. Faults,
// fetch hooks and settings bend the server's behaviour, and have to be in place before the
// datagram they are meant to affect. The indexes and addresses below must agree with the device
// order and contents of devices.ini.
constexpr size_t kLobby = 0;  // activated, password below, extended mark
constexpr size_t kYard = 1;   // not activated
constexpr size_t kGate = 2;   // activated, IPv6, no extended mark
// The secrets have to match the fixture file: the password proves ordinary commands, the code
// proves password recovery only, and the table of commands checks that one is not taken for the
// other.
constexpr char kLobbyPwd[] = "Lobby-pass-1";
constexpr char kLobbyCode[] = "482913";
constexpr char kGatePwd[] = "Gate-pass-1";
constexpr uint32_t kLobbyIp = 0x7F00000B;  // 127.0.0.11
constexpr uint32_t kYardIp = 0x7F00000C;   // 127.0.0.12

// Reads the device file afresh on each call, so a test may change its copy freely. A failed read
// is recorded as a test failure and yields an empty list, because a function with a return value
// cannot use the ASSERT macros.
std::vector<DeviceProfile> Fixture() {
    std::string error;
    auto devices = devsim::ReadDeviceFixture(DEVSIM_FIXTURE_DIR "/devices.ini", &error);
    EXPECT_TRUE(devices.has_value()) << error;
    return devices ? *devices : std::vector<DeviceProfile>{};
}

// Builds the plain record of an activation. The record starts zeroed and snprintf cuts long text
// to the field, so the bytes after the text are zeros and the text stays terminated.
std::vector<uint8_t> ActivePayload(const char* mail, const char* pwd) {
    wire::TCmdActive rec{};
    std::snprintf(rec.szMail, sizeof(rec.szMail), "%s", mail);
    std::snprintf(rec.szNewPwd, sizeof(rec.szNewPwd), "%s", pwd);
    return Bytes(rec);
}

std::vector<uint8_t> NewPwdPayload(const char* pwd) {
    wire::TCmdNewPwd rec{};
    std::snprintf(rec.szNewPwd, sizeof(rec.szNewPwd), "%s", pwd);
    return Bytes(rec);
}

TNetPrmInfo Ipv4Prm(uint32_t ip, uint32_t mask, uint32_t gateway) {
    TNetPrmInfo prm{};
    prm.dwFlags = 1;
    prm.byNetSel = 1;
    prm.dwIp = ip;
    prm.dwMask = mask;
    prm.dwGateway = gateway;
    return prm;
}

// Fills only the IPv6 half; the IPv4 fields stay zero. inet_pton writes the 16 address bytes in
// network order, the order in which NewAddressIsTakenAndAnsweredFrom compares them later.
TNetPrmInfo Ipv6Prm(const char* addr, uint32_t prefix, const char* gateway) {
    TNetPrmInfo prm{};
    prm.dwFlags = 1;
    prm.byIpv6Mode = 1;
    inet_pton(AF_INET6, addr, prm.abyIpv6Addr);
    prm.dwIpv6Prefix = prefix;
    inet_pton(AF_INET6, gateway, prm.abyIpv6Gateway);
    return prm;
}

// The command record carries the parameters as a raw byte block, hence the copy with memcpy
// instead of an assignment.
std::vector<uint8_t> NetPrmPayload(const TNetPrmInfo& prm) {
    wire::TCmdNetPrm rec{};
    std::memcpy(rec.abyNetPrm, &prm, sizeof(prm));
    return Bytes(rec);
}

TFtpUpgradeInfo FtpInfo(const char* path) {
    TFtpUpgradeInfo info{};
    info.dwFtpIp = htonl(0x7F000001);
    info.wFtpPort = htons(2121);
    std::snprintf(info.szUser, sizeof(info.szUser), "upgrade");
    std::snprintf(info.szFilePath, sizeof(info.szFilePath), "%s", path);
    return info;
}

// Waits until the condition holds, at most timeoutMs; true when it did.
template <typename Pred>
bool Eventually(Pred pred, int timeoutMs = 10000) {
    // The steady clock keeps the deadline unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the deadline, so a condition that came true during the final sleep still
    // counts, and a timeout of 0 still tests it once.
    return pred();
}

// Collects the keys into a set, which makes the comparison independent of the order in which
// devices answer. It also swallows duplicates, so a test that cares about the number of replies
// has to check that separately.
std::set<std::string> Keys(const std::vector<TDevItem>& items) {
    std::set<std::string> keys;
    for (const TDevItem& item : items) {
        keys.insert(FieldText(item.szDevKey));
    }
    return keys;
}

// The result points into the vector passed in: it is valid only while that vector lives unchanged,
// so never pass a temporary. Returns null when no item has the key.
const TDevItem* FindKey(const std::vector<TDevItem>& items, const std::string& key) {
    for (const TDevItem& item : items) {
        if (FieldText(item.szDevKey) == key) {
            return &item;
        }
    }
    return nullptr;
}

// Holds one server and one client for a test. Nothing is started in SetUp, so each test picks its
// settings and calls Start itself before it touches either pointer. The client is declared last
// and therefore destroyed first, while the server still runs.
class DiscoveryServerTest : public ::testing::Test {
protected:
    // May be called again within a test to begin with fresh devices, as the table tests do for
    // each row. The new server is constructed before the assignment destroys the old one, so the
    // two exist side by side for a moment. The client takes the port from the running server and
    // must be created after it.
    void Start(DiscoverySettings settings = {}) {
        server = std::make_unique<DiscoveryServer>(Fixture(), settings);
        client = std::make_unique<WireClient>(server->Port());
        ASSERT_TRUE(client->Valid());
    }

    // Asks the server for the hardware address by which commands name their target. The index must
    // be that of an existing device, because the result is dereferenced unchecked.
    devsim::MacAddress Mac(size_t index) const { return server->Device(index)->settings.mac; }
    // Returns a copy, so a snapshot taken before a command keeps the old values and can be
    // compared with a later one.
    DeviceSnapshot State(size_t index) const { return *server->Device(index); }

    std::unique_ptr<DiscoveryServer> server;
    std::unique_ptr<WireClient> client;
};

// Sends one search without a target address and expects four records from three devices. It works
// on the raw datagrams because the sender's address and the header have to be compared with the
// record in the body.
TEST_F(DiscoveryServerTest, BroadcastSearchIsAnsweredByEveryDeviceFromItsOwnAddress) {
    Start();
    const uint32_t seq = client->NextSeq();
    client->Send(WireClient::Search(seq));
    // Filtering by kind and sequence number keeps replies to anything else out of the count.
    const auto replies = client->Collect(wire::kFound, seq, 4, kWaitMs);
    ASSERT_EQ(replies.size(), 4u);  // the gate answers twice: IPv4 and IPv6 records
    std::vector<TDevItem> items;
    for (const Datagram& d : replies) {
        ASSERT_EQ(d.body.size(), sizeof(TDevItem));
        TDevItem item;
        std::memcpy(&item, d.body.data(), sizeof(item));
        EXPECT_EQ(std::memcmp(d.head.abyMac, item.tMac.abyMac, 6), 0);
        // The unary plus passes the macro a copy of the value instead of a reference to the
        // record's field, here and in the other checks on wire records.
        EXPECT_EQ(d.ip, +item.dwIp) << "replies come from the device's own address";
        items.push_back(item);
    }
    EXPECT_EQ(Keys(items),
              (std::set<std::string>{"00-1A-2B-3C-4D-01:ipv4", "00-1A-2B-3C-4D-02:ipv4",
                                     "00-1A-2B-3C-4D-03:ipv4", "00-1A-2B-3C-4D-03:ipv6"}));
    const TDevItem* lobby = FindKey(items, "00-1A-2B-3C-4D-01:ipv4");
    ASSERT_NE(lobby, nullptr);
    // A lower bound, since the run time goes on counting. The reboot test relies on the same 3600
    // seconds to tell a restarted device from one that has kept running.
    EXPECT_GE(+lobby->dwRunTime, 3600u);
    EXPECT_EQ(FieldText(lobby->szDevName), "Lobby");
    const TDevItem* gate6 = FindKey(items, "00-1A-2B-3C-4D-03:ipv6");
    ASSERT_NE(gate6, nullptr);
    EXPECT_EQ(+gate6->tIpv6.byIpv6Mode, 1);
}

TEST_F(DiscoveryServerTest, UnicastSearchIsAnsweredByThatDeviceOnly) {
    Start();
    const auto items = client->SearchExpecting(1, kYardIp);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(FieldText(items[0].szDevKey), "00-1A-2B-3C-4D-02:ipv4");
    EXPECT_EQ(+items[0].wActState, DEV_ACT_NOT_ACTIVATED);
    auto journal = server->Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].device, static_cast<int>(kYard));
    EXPECT_FALSE(journal[0].ignored);

    // An address no device has: journaled, ignored, unanswered.
    server->ClearJournal();
    // Silence can only be shown by waiting, so this uses 300 ms rather than the long kWaitMs meant
    // for replies that should come.
    EXPECT_TRUE(client->SearchAndCollect(client->NextSeq(), 1, 300, 0x7F000063).empty());
    journal = server->Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].device, -1);
    EXPECT_TRUE(journal[0].ignored);
}

// Runs each command against fresh devices and checks three things: the answer's type and code, the
// resulting state of the target, and that the other devices are untouched. The state check matters
// for the refusals, where a correct code alone could hide a change made anyway.
TEST_F(DiscoveryServerTest, CommandsAnswerWithTheirTypeAndCode) {
    using Check = std::function<void(const DeviceSnapshot&)>;
    // The type follows the command, though 19 is shared by reset, the black/white list and
    // password recovery. Among the codes, 0 goes with a command carried out, 9 with a failed proof
    // or a wrong user, 10 with an activation state that does not fit the command, and 1 with an
    // unacceptable value in the payload.
    const struct {
        const char* what;
        size_t device;
        uint8_t cmd;
        // What the command is proven with: the password as a rule, the security code for a
        // recovery, and nothing for an activation, where a non-empty secret is itself refused with
        // code 9.
        std::string secret;
        std::vector<uint8_t> payload;
        const char* user;
        uint32_t type;
        uint32_t code;
        Check check;
    } cases[] = {
        {"reboot",
         kLobby,
         wire::kCmdReboot,
         kLobbyPwd,
         {},
         "admin",
         24,
         0,
         [](const DeviceSnapshot& s) { EXPECT_FALSE(s.online); }},
        {"reboot, wrong password",
         kLobby,
         wire::kCmdReboot,
         "wrong",
         {},
         "admin",
         24,
         9,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.online); }},
        {"reboot, user not admin",
         kLobby,
         wire::kCmdReboot,
         kLobbyPwd,
         {},
         "guest",
         24,
         9,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.online); }},
        {"reboot, not activated",
         kYard,
         wire::kCmdReboot,
         "",
         {},
         "admin",
         24,
         10,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.online); }},
        {"reset",
         kLobby,
         wire::kCmdReset,
         kLobbyPwd,
         {},
         "admin",
         19,
         0,
         [](const DeviceSnapshot& s) { EXPECT_EQ(s.effects.executed[wire::kCmdReset], 1u); }},
        {"black/white list",
         kLobby,
         wire::kCmdBWList,
         kLobbyPwd,
         {},
         "admin",
         19,
         0,
         [](const DeviceSnapshot& s) { EXPECT_EQ(s.effects.bwListResets, 1u); }},
        {"SSH",
         kLobby,
         wire::kCmdSSH,
         kLobbyPwd,
         {},
         "admin",
         26,
         0,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.effects.sshOn); }},
        {"SSH, device without the extended mark",
         kGate,
         wire::kCmdSSH,
         kGatePwd,
         {},
         "admin",
         26,
         0,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.effects.sshOn); }},
        {"activation", kYard, wire::kCmdActive, "", ActivePayload("yard@example.com", "Yard-1"),
         "admin", 21, 0,
         [](const DeviceSnapshot& s) {
             // The password and mail come out of the payload, so this also proves that the record
             // survived the trip through the encrypted command.
             EXPECT_TRUE(s.settings.activated);
             EXPECT_EQ(s.settings.password, "Yard-1");
             EXPECT_EQ(s.settings.mail, "yard@example.com");
         }},
        {"activation of an activated device", kLobby, wire::kCmdActive, "",
         ActivePayload("a@example.com", "New-1"), "admin", 21, 10,
         [](const DeviceSnapshot& s) { EXPECT_EQ(s.settings.password, kLobbyPwd); }},
        {"activation proven with a secret", kYard, wire::kCmdActive, "guess",
         ActivePayload("a@example.com", "New-1"), "admin", 21, 9,
         [](const DeviceSnapshot& s) { EXPECT_FALSE(s.settings.activated); }},
        {"activation with an empty password", kYard, wire::kCmdActive, "",
         ActivePayload("a@example.com", ""), "admin", 21, 1,
         [](const DeviceSnapshot& s) { EXPECT_FALSE(s.settings.activated); }},
        {"new password", kLobby, wire::kCmdNewPwd, kLobbyPwd, NewPwdPayload("Lobby-pass-2"),
         "admin", 23, 0,
         [](const DeviceSnapshot& s) { EXPECT_EQ(s.settings.password, "Lobby-pass-2"); }},
        {"new password, wrong current one", kLobby, wire::kCmdNewPwd, "wrong",
         NewPwdPayload("Lobby-pass-2"), "admin", 23, 9,
         [](const DeviceSnapshot& s) { EXPECT_EQ(s.settings.password, kLobbyPwd); }},
        {"password recovery",
         kLobby,
         wire::kCmdPwdRecover,
         kLobbyCode,
         {},
         "admin",
         19,
         0,
         [](const DeviceSnapshot& s) {
             // Recovery does not set a new password. It puts the device back to not activated, and
             // a fresh activation has to follow.
             EXPECT_FALSE(s.settings.activated);
             EXPECT_TRUE(s.settings.password.empty());
         }},
        {"password recovery, wrong code",
         kLobby,
         wire::kCmdPwdRecover,
         "000000",
         {},
         "admin",
         19,
         9,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.settings.activated); }},
        {"password recovery, the password as code",
         kLobby,
         wire::kCmdPwdRecover,
         kLobbyPwd,
         {},
         "admin",
         19,
         9,
         [](const DeviceSnapshot& s) { EXPECT_TRUE(s.settings.activated); }},
        {"password recovery, not activated",
         kYard,
         wire::kCmdPwdRecover,
         "771205",
         {},
         "admin",
         19,
         10,
         [](const DeviceSnapshot& s) { EXPECT_FALSE(s.settings.activated); }},
        {"network parameters", kLobby, wire::kCmdNetPrm, kLobbyPwd,
         NetPrmPayload(Ipv4Prm(0x7F000015, 0xFFFFFF00, 0x7F000001)), "admin", 4, 0,
         [](const DeviceSnapshot& s) { EXPECT_EQ(s.settings.ip, 0x7F000015u); }},
        {"registration server", kLobby, wire::kCmdFalmorSvrPrm, kLobbyPwd,
         Bytes(TFalmorSvrPrm{1, 7000, "reg.example.com"}), "admin", 37, 0,
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(+s.effects.falmor.dwEnable, 1u);
             EXPECT_EQ(FieldText(s.effects.falmor.szSvrAddr), "reg.example.com");
         }},
        {"upgrade", kLobby, wire::kCmdUpgrade, kLobbyPwd, Bytes(FtpInfo("/pkg/fw.bin")), "admin", 9,
         0,
         [](const DeviceSnapshot& s) {
             EXPECT_EQ(FieldText(s.effects.lastPackage.szFilePath), "/pkg/fw.bin");
         }},
        {"configuration import", kLobby, wire::kCmdImportCfg, kLobbyPwd,
         Bytes(FtpInfo("/cfg/a.cfg")), "admin", 17, 0,
         [](const DeviceSnapshot& s) { EXPECT_EQ(s.effects.executed[wire::kCmdImportCfg], 1u); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiscoverySettings settings;
        // A minute is far longer than a row takes, so the device from the reboot row is still
        // offline when its check runs.
        settings.rebootMs = 60000;
        // New devices for each row: otherwise the changed password or the offline state left by
        // one row would spoil the next.
        Start(settings);
        const auto answer = client->Command(Mac(c.device), c.cmd, c.secret, c.payload, c.user);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->type, c.type);
        EXPECT_EQ(answer->code, c.code);
        EXPECT_EQ(std::memcmp(answer->mac, Mac(c.device).data(), 6), 0);
        c.check(State(c.device));
        // The other devices saw nothing of it.
        for (size_t other = 0; other < 3; ++other) {
            if (other != c.device) {
                const DeviceSnapshot s = State(other);
                // Compared with a value-initialised counter set, meaning that no command of any
                // kind was executed there.
                EXPECT_EQ(s.effects.executed, decltype(s.effects.executed){}) << other;
                EXPECT_TRUE(s.online) << other;
            }
        }
    }
}

// Shows the two ways a nonce can be invalid: already used, and issued by another device. Both
// commands carry the right password, so the nonce is the only possible reason for the refusal, and
// the reset counter staying at 1 proves that neither was executed.
TEST_F(DiscoveryServerTest, ANonceServesOneCommandOnly) {
    Start();
    std::vector<uint8_t> sent;
    // The last argument receives the exact datagram that went out, which is needed to repeat it
    // byte for byte.
    const auto first =
        client->Command(Mac(kLobby), wire::kCmdBWList, kLobbyPwd, {}, "admin", &sent);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->code, 0u);
    // The same datagram again: its nonce is used up.
    client->Send(sent);
    wire::THeader head{};
    // The replay carries the first command's sequence number, so it is read back from the header
    // to recognise the answer.
    ASSERT_TRUE(wire::ParseDatagram(sent.data(), sent.size(), &head, nullptr));
    const auto replay = client->AwaitAnswer(head.dwSeq);
    ASSERT_TRUE(replay.has_value());
    EXPECT_EQ(replay->type, 19u);
    EXPECT_EQ(replay->code, 9u);
    EXPECT_EQ(State(kLobby).effects.bwListResets, 1u);

    // A nonce handed out by another device is unknown here.
    const auto yardChallenge = client->Challenge(Mac(kYard));
    ASSERT_TRUE(yardChallenge.has_value());
    std::vector<uint8_t> foreign;
    const uint32_t seq = client->NextSeq();
    // Encoded by hand because Command would fetch a matching challenge from the lobby itself. Here
    // the target is the lobby while the challenge came from the yard.
    ASSERT_TRUE(wire::EncodeCommand(seq, Mac(kLobby).data(), wire::kCmdBWList, "admin", kLobbyPwd,
                                    *yardChallenge, nullptr, 0, &foreign));
    client->Send(foreign);
    const auto refused = client->AwaitAnswer(seq);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, 9u);
    EXPECT_EQ(State(kLobby).effects.bwListResets, 1u);
}

// With a limit of 3, the attempts 0, 1 and 2 each get the ordinary refusal 9. The fourth one is
// correct and would have succeeded on a fresh device, but gets 11 and leaves the device not
// activated.
TEST_F(DiscoveryServerTest, RepeatedRefusedActivationsLockOut) {
    DiscoverySettings settings;
    settings.maxActivationRefusals = 3;
    Start(settings);
    const auto payload = ActivePayload("y@example.com", "Yard-1");
    for (int i = 0; i < 3; ++i) {
        const auto a = client->Command(Mac(kYard), wire::kCmdActive, "guess", payload);
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->code, 9u) << i;
    }
    // Now even a right activation is refused until the device restarts.
    const auto locked = client->Command(Mac(kYard), wire::kCmdActive, "", payload);
    ASSERT_TRUE(locked.has_value());
    EXPECT_EQ(locked->code, 11u);
    EXPECT_FALSE(State(kYard).settings.activated);
}

// Follows a device through a reboot: the answer comes first, then the device is silent to searches
// and challenges alike, then it returns with a small run time and one boot counted.
TEST_F(DiscoveryServerTest, ARebootedDeviceVanishesAndReturnsWithItsRunTimeReset) {
    DiscoverySettings settings;
    settings.rebootMs = 1500;
    Start(settings);
    // The reboot lasts until the checks while it runs are done, however long they take.
    DiscoveryFaults hold;
    hold.holdReboot = true;
    // Set before the command is sent, so that the reboot it triggers is already subject to the
    // hold.
    server->SetDeviceFaults(kLobby, hold);
    const auto answer = client->Command(Mac(kLobby), wire::kCmdReboot, kLobbyPwd, {});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->type, 24u);
    EXPECT_EQ(answer->code, 0u);
    EXPECT_EQ(answer->ip, kLobbyIp);

    // Three records remain of the usual four: one from the yard and two from the gate.
    const auto during = client->SearchExpecting(3);
    EXPECT_EQ(Keys(during),
              (std::set<std::string>{"00-1A-2B-3C-4D-02:ipv4", "00-1A-2B-3C-4D-03:ipv4",
                                     "00-1A-2B-3C-4D-03:ipv6"}));
    EXPECT_TRUE(client->SearchAndCollect(client->NextSeq(), 1, 300, kLobbyIp).empty());
    EXPECT_FALSE(client->Challenge(Mac(kLobby), 300).has_value());

    EXPECT_TRUE(server->ReleaseReboot(kLobby));
    // The release only lets the reboot finish; the device comes back at some later moment, so its
    // state is polled.
    ASSERT_TRUE(Eventually([&] { return State(kLobby).online; }));
    const auto after = client->SearchAndCollect(client->NextSeq(), 1, kWaitMs, kLobbyIp);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_LT(+after[0].dwRunTime, 3600u);
    EXPECT_EQ(State(kLobby).effects.boots, 1u);
}

// With a reboot time of 0 the device would be back almost at once, so its absence during the 300
// ms search can only come from the hold. ReleaseReboot returns true only while a reboot is being
// held: false before the command, true once, then false again.
TEST_F(DiscoveryServerTest, AHeldRebootLastsUntilTheTestReleasesIt) {
    DiscoverySettings settings;
    settings.rebootMs = 0;  // over at once, but held
    Start(settings);
    DiscoveryFaults hold;
    hold.holdReboot = true;
    server->SetDeviceFaults(kLobby, hold);
    EXPECT_FALSE(server->ReleaseReboot(kLobby));  // nothing held yet

    const auto answer = client->Command(Mac(kLobby), wire::kCmdReboot, kLobbyPwd, {});
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->code, 0u);
    ASSERT_TRUE(Eventually([&] { return !State(kLobby).online; }));
    EXPECT_TRUE(client->SearchAndCollect(client->NextSeq(), 1, 300, kLobbyIp).empty());
    EXPECT_FALSE(State(kLobby).online);
    // Boots are counted when the device comes back, not when the reboot begins, so a held one
    // still counts 0.
    EXPECT_EQ(State(kLobby).effects.boots, 0u);

    EXPECT_TRUE(server->ReleaseReboot(kLobby));
    ASSERT_TRUE(Eventually([&] { return State(kLobby).online; }));
    EXPECT_EQ(State(kLobby).effects.boots, 1u);
    EXPECT_EQ(client->SearchAndCollect(client->NextSeq(), 1, kWaitMs, kLobbyIp).size(), 1u);
    EXPECT_FALSE(server->ReleaseReboot(kLobby));
}

// Each row has one fault, and the address must stay as it was. Code 1 marks an address or mask
// that is unusable in itself, 14 a gateway that does not fit the subnet, and 16 an address that is
// already taken.
TEST_F(DiscoveryServerTest, NetworkParametersAreCheckedBeforeTheDeviceMoves) {
    const struct {
        const char* what;
        size_t device;
        TNetPrmInfo prm;
        uint32_t code;
    } cases[] = {
        {"address outside loopback", kLobby, Ipv4Prm(0x0A000005, 0xFF000000, 0), 1},
        {"mask with a gap", kLobby, Ipv4Prm(0x7F000015, 0xFF00FF00, 0), 1},
        {"host part zero", kLobby, Ipv4Prm(0x7F000100, 0xFFFFFF00, 0), 1},
        {"gateway outside the subnet", kLobby, Ipv4Prm(0x7F000015, 0xFFFFFF00, 0x7F000101), 14},
        {"gateway is the subnet's broadcast", kLobby, Ipv4Prm(0x7F000015, 0xFFFFFF00, 0x7F0000FF),
         14},
        {"address of another device", kLobby, Ipv4Prm(kYardIp, 0xFFFFFF00, 0x7F000001), 16},
        {"the broadcast address", kLobby, Ipv4Prm(0x7FFFFFFF, 0xFF000000, 0), 1},
        {"IPv6 gateway outside the prefix", kGate, Ipv6Prm("2001:db8::99", 64, "2001:db9::1"), 14},
        {"IPv6 address of nobody", kGate, Ipv6Prm("::", 64, "::"), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        const DeviceProfile before = State(c.device).settings;
        // The rows use only the lobby and the gate; a row for another device would need its
        // password added here.
        const std::string pwd = c.device == kLobby ? kLobbyPwd : kGatePwd;
        const auto a = client->Command(Mac(c.device), wire::kCmdNetPrm, pwd, NetPrmPayload(c.prm));
        ASSERT_TRUE(a.has_value());
        EXPECT_EQ(a->type, 4u);
        EXPECT_EQ(a->code, c.code);
        const DeviceSnapshot after = State(c.device);
        EXPECT_EQ(after.settings.ip, before.ip);
        EXPECT_EQ(after.settings.ipv6, before.ipv6);
        // The refused record is kept as it arrived.
        EXPECT_EQ(std::memcmp(&after.effects.lastNetPrm, &c.prm, sizeof(c.prm)), 0);
    }
}

TEST_F(DiscoveryServerTest, NewAddressIsTakenAndAnsweredFrom) {
    Start();
    const uint32_t moved = 0x7F000015;  // 127.0.0.21
    const auto a = client->Command(Mac(kLobby), wire::kCmdNetPrm, kLobbyPwd,
                                   NetPrmPayload(Ipv4Prm(moved, 0xFFFF0000, 0x7F000001)));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->code, 0u);
    EXPECT_EQ(a->ip, moved);

    EXPECT_TRUE(client->SearchAndCollect(client->NextSeq(), 1, 300, kLobbyIp).empty());
    const auto there = client->SearchAndCollect(client->NextSeq(), 1, kWaitMs, moved);
    ASSERT_EQ(there.size(), 1u);
    EXPECT_EQ(+there[0].dwIp, moved);
    EXPECT_EQ(+there[0].dwMask, 0xFFFF0000u);

    // DHCP keeps the address (loopback has no DHCP server) and reports the switch.
    TNetPrmInfo dhcp = Ipv4Prm(0, 0, 0);
    // With this flag the zero address, mask and gateway are accepted and not applied, so the
    // device keeps the address it moved to.
    dhcp.byDhcp = 1;
    const auto d = client->Command(Mac(kLobby), wire::kCmdNetPrm, kLobbyPwd, NetPrmPayload(dhcp));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->code, 0u);
    EXPECT_EQ(State(kLobby).settings.ip, moved);
    EXPECT_EQ(State(kLobby).settings.dhcp, 1);

    // An IPv6 change is data only: the IPv6 record carries it.
    const auto v6 = client->Command(Mac(kGate), wire::kCmdNetPrm, kGatePwd,
                                    NetPrmPayload(Ipv6Prm("2001:db8::99", 64, "2001:db8::1")));
    ASSERT_TRUE(v6.has_value());
    EXPECT_EQ(v6->code, 0u);
    // All four records are asked for, because the IPv6 one is picked out by its key and may arrive
    // at any position.
    const auto items = client->SearchAndCollect(client->NextSeq(), 4, kWaitMs);
    const TDevItem* gate6 = FindKey(items, "00-1A-2B-3C-4D-03:ipv6");
    ASSERT_NE(gate6, nullptr);
    uint8_t expected[16];
    inet_pton(AF_INET6, "2001:db8::99", expected);
    EXPECT_EQ(std::memcmp(gate6->tIpv6.abyAddr, expected, 16), 0);
}

// Changes the password, the address and SSH first, then resets and checks that all three are back
// to the fixture's values. Order matters: once the password is changed, the following commands,
// the reset included, must be proven with the new one.
TEST_F(DiscoveryServerTest, ResetRestoresTheFactoryState) {
    Start();
    const uint32_t moved = 0x7F000016;
    ASSERT_EQ(
        client->Command(Mac(kLobby), wire::kCmdNewPwd, kLobbyPwd, NewPwdPayload("Other-1"))->code,
        0u);
    ASSERT_EQ(client
                  ->Command(Mac(kLobby), wire::kCmdNetPrm, "Other-1",
                            NetPrmPayload(Ipv4Prm(moved, 0xFFFFFF00, 0)))
                  ->code,
              0u);
    ASSERT_EQ(client->Command(Mac(kLobby), wire::kCmdSSH, "Other-1", {})->code, 0u);
    const auto reset = client->Command(Mac(kLobby), wire::kCmdReset, "Other-1", {});
    ASSERT_TRUE(reset.has_value());
    EXPECT_EQ(reset->code, 0u);
    EXPECT_EQ(reset->ip, moved);  // answered before the reset took effect

    const DeviceSnapshot s = State(kLobby);
    EXPECT_EQ(s.settings.password, kLobbyPwd);
    EXPECT_EQ(s.settings.ip, kLobbyIp);
    EXPECT_FALSE(s.effects.sshOn);
    const auto back = client->SearchAndCollect(client->NextSeq(), 1, kWaitMs, kLobbyIp);
    ASSERT_EQ(back.size(), 1u);
    // A command proven with the original password shows that the reset reaches the authentication
    // as well, not just the snapshot.
    EXPECT_EQ(client->Command(Mac(kLobby), wire::kCmdBWList, kLobbyPwd, {})->code, 0u);
}

// The command is answered at once with code 0, and the outcome follows in separate reports: the
// time, four progress steps of 25 up to 100, and the result. The device goes offline only after
// that.
TEST_F(DiscoveryServerTest, UpgradeReportsItsTimeProgressAndResultThenReboots) {
    DiscoverySettings settings;
    settings.upgradeStepMs = 50;
    // Long enough that the device cannot be back online before the poll for its absence has seen
    // it.
    settings.rebootMs = 60000;
    Start(settings);
    std::mutex mutex;
    std::vector<devsim::FetchRequest> fetched;
    // The hook stands in for the real FTP fetch; returning true lets the upgrade go on. It runs
    // while the server works, so the mutex guards the list it shares with the test body.
    server->SetFetchHook([&](const devsim::FetchRequest& r) {
        std::lock_guard lock(mutex);
        fetched.push_back(r);
        return true;
    });
    const auto a =
        client->Command(Mac(kLobby), wire::kCmdUpgrade, kLobbyPwd, Bytes(FtpInfo("/fw.bin")));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->type, 9u);
    EXPECT_EQ(a->code, 0u);
    // The reports carry the sequence number of the command that started the upgrade, so it is kept
    // for all the waits below.
    const uint32_t seq = client->LastSeq();
    const struct {
        uint32_t state;
        uint32_t value;
    } expected[] = {{3, 600}, {1, 25}, {1, 50}, {1, 75}, {1, 100}, {2, 1}};
    for (const auto& e : expected) {
        const auto report = client->AwaitReport(seq);
        ASSERT_TRUE(report.has_value()) << e.state;
        EXPECT_EQ(std::memcmp(report->tMac.abyMac, Mac(kLobby).data(), 6), 0);
        EXPECT_EQ(+report->dwState, e.state);
        EXPECT_EQ(+report->dwValue, e.value);
    }
    EXPECT_TRUE(Eventually([&] { return !State(kLobby).online; }));
    std::lock_guard lock(mutex);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_TRUE(fetched[0].upgrade);
    EXPECT_EQ(fetched[0].deviceIp, kLobbyIp);
    EXPECT_EQ(FieldText(fetched[0].info.szFilePath), "/fw.bin");
}

// The failure shows only in the report, since the answer to the command precedes the fetch and is
// still 0. The first report is already the final one, with no time or progress before it, nothing
// follows it, and the device does not reboot.
TEST_F(DiscoveryServerTest, FailedFetchReportsAFailedUpgrade) {
    DiscoverySettings settings;
    settings.upgradeStepMs = 20;
    Start(settings);
    server->SetFetchHook([](const devsim::FetchRequest&) { return false; });
    const auto a =
        client->Command(Mac(kLobby), wire::kCmdUpgrade, kLobbyPwd, Bytes(FtpInfo("/fw.bin")));
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->code, 0u);
    const auto report = client->AwaitReport(client->LastSeq());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(+report->dwState, 2u);
    EXPECT_EQ(+report->dwValue, 0u);
    EXPECT_FALSE(client->AwaitReport(client->LastSeq(), 300).has_value());
    EXPECT_TRUE(State(kLobby).online);
}

// Sends the same upgrade to two devices that differ only in fault_answer_code. The plain one
// answers 0 and the faulty one 4, so a fault read from the file stays with its own section.
TEST(DiscoveryServer, FixtureFaultKnobsAreTheDevicesOwn) {
    std::string error;
    auto devices = devsim::ParseDeviceFixture(
        "[plain]\nmac = 00-11-22-33-44-55\nip = 127.0.0.2\npassword = Pass-1\n"
        "[faulty]\nmac = 00-11-22-33-44-56\nip = 127.0.0.3\npassword = Pass-1\n"
        "fault_answer_code = 4\n",
        &error);
    ASSERT_TRUE(devices.has_value()) << error;
    DiscoveryServer server(*devices, DiscoverySettings{});
    server.SetFetchHook([](const devsim::FetchRequest&) { return true; });
    WireClient client(server.Port());
    const auto info = Bytes(FtpInfo("/fw.bin"));
    const auto plain =
        client.Command(server.Device(0)->settings.mac, wire::kCmdUpgrade, "Pass-1", info);
    const auto faulty =
        client.Command(server.Device(1)->settings.mac, wire::kCmdUpgrade, "Pass-1", info);
    ASSERT_TRUE(plain.has_value());
    ASSERT_TRUE(faulty.has_value());
    EXPECT_EQ(plain->code, 0u);
    EXPECT_EQ(faulty->code, 4u);
}

// Switches faults on one after another on the same running server. Each is cleared before the next
// step, because a leftover one would change the number or the content of later replies.
TEST_F(DiscoveryServerTest, FaultKnobs) {
    Start();
    // Dropped: journaled, never answered.
    DiscoveryFaults drop;
    drop.dropAnswers = true;
    server->SetDeviceFaults(kLobby, drop);
    // Four records normally, less the lobby's one.
    auto items = client->SearchExpecting(3);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(FindKey(items, "00-1A-2B-3C-4D-01:ipv4"), nullptr);
    server->ClearDeviceFaults(kLobby);

    // Duplicated: every reply three times.
    DiscoveryFaults dup;
    // Counts the extra copies: the reply itself plus 2 makes the 3 expected below.
    dup.duplicates = 2;
    server->SetDeviceFaults(kYard, dup);
    items = client->SearchExpecting(3, kYardIp);
    EXPECT_EQ(items.size(), 3u);
    server->ClearDeviceFaults(kYard);

    // Oversize: the record has bytes after it.
    DiscoveryFaults oversize;
    oversize.oversizeFound = true;
    server->SetDeviceFaults(kYard, oversize);
    uint32_t seq = client->NextSeq();
    // Sent and collected as raw datagrams, since the surplus bytes show only in the size of the
    // body and not in a parsed TDevItem.
    client->Send(WireClient::Search(seq), kYardIp);
    auto replies = client->Collect(wire::kFound, seq, 1, kWaitMs);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].body.size(), sizeof(TDevItem) + devsim::kOversizeExtra);
    server->ClearDeviceFaults(kYard);

    // Wrong password forced: the right one is refused.
    DiscoveryFaults wrong;
    wrong.wrongPassword = true;
    // Unlike SetDeviceFaults this applies to the server as a whole, and is undone by setting
    // default faults.
    server->SetFaults(wrong);
    auto a = client->Command(Mac(kLobby), wire::kCmdBWList, kLobbyPwd, {});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->code, 9u);
    server->SetFaults({});

    // Delayed: the delayed device answers after the others.
    DiscoveryFaults delay;
    delay.delayMs = 500;
    server->SetDeviceFaults(kLobby, delay);
    seq = client->NextSeq();
    client->Send(WireClient::Search(seq));
    replies = client->Collect(wire::kFound, seq, 4, kWaitMs);
    ASSERT_EQ(replies.size(), 4u);
    // Collected replies stand in order of arrival, so the delayed lobby must be the last of the
    // four.
    EXPECT_EQ(replies.back().ip, kLobbyIp);
    // The delay is still on here: it makes the challenge and the answer late but does not change
    // the outcome.
    a = client->Command(Mac(kLobby), wire::kCmdBWList, kLobbyPwd, {});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->code, 0u);
}

// Collects eight datagrams, each broken in its own way, sends them in a row and expects no reply
// to any. Each must appear in the journal byte for byte, marked as ignored and with device -1,
// even where the header names a real device.
TEST_F(DiscoveryServerTest, MalformedDatagramsAreJournaledAndIgnored) {
    Start();
    const auto lobby = Mac(kLobby);
    std::vector<std::vector<uint8_t>> bad;
    // Too short to hold even a header.
    bad.push_back({1, 2, 3, 4, 5});
    auto badMagic = WireClient::Search(1);
    badMagic[0] ^= 0xFF;
    bad.push_back(badMagic);
    auto badLength = WireClient::Search(2);
    badLength.push_back(0);
    bad.push_back(badLength);
    bad.push_back(WireClient::Build(9, 3, nullptr, nullptr, 0));              // unknown kind
    bad.push_back(WireClient::Build(wire::kSearch, 4, nullptr, nullptr, 0));  // no body
    // A well-formed address that belongs to none of the devices, so the challenge request has no
    // addressee.
    const uint8_t nobody[6] = {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    bad.push_back(WireClient::Build(wire::kChallenge, 5, nobody, nullptr, 0));
    // This kind is what devices send in reply to a search, so it is no request even with the
    // lobby's address in it.
    bad.push_back(WireClient::Build(wire::kFound, 6, lobby.data(), nullptr, 0));
    // A command whose ciphertext was tampered with does not authenticate.
    const auto challenge = client->Challenge(lobby);
    ASSERT_TRUE(challenge.has_value());
    std::vector<uint8_t> tampered;
    ASSERT_TRUE(wire::EncodeCommand(7, lobby.data(), wire::kCmdBWList, "admin", kLobbyPwd,
                                    *challenge, nullptr, 0, &tampered));
    tampered.back() ^= 0x01;
    bad.push_back(tampered);

    server->ClearJournal();
    for (const auto& d : bad) {
        ASSERT_TRUE(client->Send(d));
    }
    // The predicate accepts any datagram at all, so a reply of whatever kind within 400 ms fails
    // the test.
    EXPECT_FALSE(client->WaitFor([](const Datagram&) { return true; }, 400).has_value());
    // The server journals at its own pace, so the count is polled before the entries are compared.
    // The comparison by index relies on the datagrams being journaled in the order they were sent.
    ASSERT_TRUE(Eventually([&] { return server->Journal().size() == bad.size(); }));
    const auto journal = server->Journal();
    for (size_t i = 0; i < bad.size(); ++i) {
        EXPECT_EQ(journal[i].bytes, bad[i]) << i;
        EXPECT_TRUE(journal[i].ignored) << i;
        EXPECT_EQ(journal[i].device, -1) << i;
        EXPECT_EQ(journal[i].sourceIp, devsimtest::kClientIp) << i;
    }
    EXPECT_EQ(State(kLobby).effects.bwListResets, 0u);
    // The devices go on answering.
    EXPECT_EQ(client->SearchAndCollect(client->NextSeq(), 4, kWaitMs).size(), 4u);
    const auto last = server->Journal().back();
    EXPECT_FALSE(last.ignored);
}

// The constructor itself throws, so no server comes to life with such settings. The three cases
// are a broadcast address outside loopback, a device address outside it, and two devices sharing
// one address.
TEST(DiscoveryServer, RefusesAddressesOutsideLoopback) {
    DiscoverySettings settings;
    settings.broadcastAddress = "192.168.1.255";
    EXPECT_THROW(DiscoveryServer(Fixture(), settings), std::invalid_argument);

    auto devices = Fixture();
    devices[1].ip = 0x0A000001;  // 10.0.0.1
    EXPECT_THROW(DiscoveryServer(devices, DiscoverySettings{}), std::invalid_argument);

    // Read again so that the address spoiled for the previous case is not the cause of this
    // exception.
    devices = Fixture();
    devices[1].ip = devices[0].ip;
    EXPECT_THROW(DiscoveryServer(devices, DiscoverySettings{}), std::invalid_argument);
}

// Device addresses must not cost a socket each: with the largest allowed fleet the process may
// gain three descriptors at most.
TEST(DiscoveryServer, TheLargestFleetTakesOneSocket) {
    const size_t descriptors = testsupport::OpenDescriptors();
    devsim::GenerateOptions generate;
    generate.count = devsim::kMaxGenerated;
    DiscoveryServer server(devsim::GenerateDevices(generate), DiscoverySettings{});
    // Measured before the client exists, as its own socket would be counted too.
    EXPECT_LE(testsupport::OpenDescriptors(), descriptors + 3);  // socket, epoll, wake-up
    // The last device answers a search sent to its address, from that address.
    const uint32_t last = server.Device(devsim::kMaxGenerated - 1)->settings.ip;
    WireClient client(server.Port());
    const auto items = client.SearchExpecting(1, last);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(+items[0].dwIp, last);
}

// The second server is given the port the first one obtained, and both can hold it at once. One
// broadcast search then reaches both: four records from the fixture's devices and one from each of
// the three generated ones make seven.
TEST(DiscoveryServer, SimulatorsShareTheBroadcastPort) {
    DiscoveryServer first(Fixture(), DiscoverySettings{});
    DiscoverySettings settings;
    settings.port = first.Port();
    devsim::GenerateOptions generate;
    generate.count = 3;
    DiscoveryServer second(devsim::GenerateDevices(generate), settings);
    WireClient client(first.Port());
    EXPECT_EQ(client.SearchExpecting(7).size(), 7u);
}

}  // namespace
