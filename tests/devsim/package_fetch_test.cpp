// The simulated devices fetch upgrade and configuration packages over FTP from the program's
// own FTP update service on loopback: byte for byte against the package the test chose, with
// the server's progress, the device's reports, the reboot and the return with the package's
// version, the fault knobs, and many devices at once.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "devsim/ftp_fetch.h"
#include "devsim/package_header.h"
#include "ftp/ftp_progress_receivers.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "support/packed_field.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "update_service.h"
#include "wire_client.h"

namespace {

using devsim::DeviceSnapshot;
using devsim::DiscoveryFaults;
using devsim::DiscoveryServer;
using devsim::DiscoverySettings;
using devsim::PackagePhase;
using devsimtest::Bytes;
using devsimtest::WireClient;
using testsupport::WaitFor;
namespace wire = ostrawick::wire;

using Report = std::pair<uint32_t, uint32_t>;  // (state, value)

// FTP download progress by client address, as the service hands it to the page.
std::mutex g_progressLock;
// Filled by the service's threads and read by the test, so every access holds g_progressLock. The
// key is the address as text, and the percentages stay in the order they arrived.
std::map<std::string, std::vector<int>> g_progress;
// Only the address of this variable is used, as the page handle given to the service; its value is
// not read here.
int g_page = 0;

// Takes both kinds of report. A non-null ipv6 is the client's address as text and ip is then
// ignored; otherwise ip is an IPv4 address.
void ReceiveProgress(uint32_t ip, int percent, void* ipv6) {
    if (ipv6 != nullptr) {
        std::lock_guard lock(g_progressLock);
        g_progress[static_cast<const char*>(ipv6)].push_back(percent);
        return;
    }
    in_addr a{};
    // The address is already in network byte order, so it is stored without a swap.
    a.s_addr = ip;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof(text));
    std::lock_guard lock(g_progressLock);
    g_progress[text].push_back(percent);
}

std::vector<int> ProgressOf(uint32_t hostIp) {
    in_addr a{};
    a.s_addr = htonl(hostIp);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof(text));
    std::lock_guard lock(g_progressLock);
    // Returns a copy, so the caller can look at it after the lock is gone while more reports
    // arrive. An address not seen yet gets an empty list, which the tests read as no fetch.
    return g_progress[text];
}

// A package: 4 bytes, the header "888&<version>&" padded with NULs to 132 bytes, then bytes
// of a pattern; flip changes one byte near the end.
std::string WritePackage(const std::string& path, size_t size, const std::string& version,
                         bool flip = false) {
    // The buffer starts as NULs, which also pads the header. The size has to be at least 132 for
    // the header to fit, and the tests use 200000 bytes or more.
    std::string bytes(size, '\0');
    const std::string header = "888&" + version + "&";
    std::copy(header.begin(), header.end(), bytes.begin() + 4);
    for (size_t i = devsim::kPackageHeaderBytes; i < size; ++i) {
        // The first term alone would repeat every 251 bytes. The second shifts the pattern after
        // every 4093 bytes, so a lost or misplaced block is more likely to show. At i = 132 the
        // sum is 17292, which leaves 224.
        bytes[i] = static_cast<char>((i * 131 + i / 4093) % 251);
    }
    if (flip) {
        // Changing one bit keeps the size and the version, so only a comparison of the contents
        // can tell the two packages apart.
        bytes[size - 7] ^= 0x20;
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete when the path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    return path;
}

// Each test runs a real FTP service, a fleet of simulated devices and a client that speaks the
// discovery protocol to them. A test writes a package, sets faults, sends a command with Info,
// then reads the reports by sequence number and the device's state by snapshot.
class PackageFetchTest : public ::testing::Test {
protected:
    // The progress map is global and outlives the fixture, so it is emptied before the service can
    // report again. The page and the receiver are in place before the service starts, so that no
    // early percentage is missed.
    void SetUp() override {
        {
            std::lock_guard lock(g_progressLock);
            g_progress.clear();
        }
        ftp::SetFtpProgressPage(&g_page);
        // The third argument is dropped and a null passed on, so that ReceiveProgress takes its
        // IPv4 branch.
        ftp::SetFtpPercentReceiver(
            [](uint32_t ip, int percent, void*) { ReceiveProgress(ip, percent, nullptr); });
        // Info puts the same folder name at the front of the FTP path, so the two have to change
        // together.
        m_folder = m_tmp.Path() + "/VTL Update Files";
        m_ftp = devsimtest::StartUpdateService(m_folder, m_serverIp);
        ASSERT_NE(m_ftp, nullptr);
    }

    // The devices go first, so none is fetching when the FTP service is taken down, and the page
    // is cleared once nothing can report to it.
    void TearDown() override {
        m_server.reset();
        m_ftp.reset();
        ftp::SetFtpProgressPage(nullptr);
    }

    // A fleet of generated devices (every tenth one is not activated) that answers quickly.
    void StartFleet(size_t count, DiscoverySettings settings = {}) {
        // The settings are taken by value and the two delays are set over whatever the caller
        // passed, so a test can choose the other settings but not these.
        devsim::GenerateOptions generate;
        generate.count = count;
        m_profiles = devsim::GenerateDevices(generate);
        settings.upgradeStepMs = 5;
        settings.rebootMs = 1;
        m_server = std::make_unique<DiscoveryServer>(m_profiles, settings);
        m_client = std::make_unique<WireClient>(m_server->Port());
        ASSERT_TRUE(m_client->Valid());
    }

    // Writes into the folder the FTP service offers, so the bare name given here is also the one
    // to pass to Info.
    std::string Package(const std::string& name, size_t size, const std::string& version,
                        bool flip = false) {
        return WritePackage(m_folder + "/" + name, size, version, flip);
    }

    // Describes an IPv4 fetch: the struct starts zeroed, so the IPv6 fields stay off until a test
    // sets them. The numbers are in network byte order. File type 1 goes with the upgrades, and
    // the import test passes 8.
    TFtpUpgradeInfo Info(const std::string& name, uint16_t fileType = 1) const {
        TFtpUpgradeInfo info{};
        info.wFileType = htons(fileType);
        info.dwFtpIp = htonl(m_serverIp);
        info.wFtpPort = htons(m_ftp->GetFreePort());
        std::snprintf(info.szUser, sizeof(info.szUser), "admin");
        std::snprintf(info.szPassword, sizeof(info.szPassword), "vetro");
        // The path is as the FTP client sees it, so it starts at the server's root and not at the
        // temporary folder on disk.
        std::snprintf(info.szFilePath, sizeof(info.szFilePath), "/VTL Update Files/%s",
                      name.c_str());
        return info;
    }

    devsim::MacAddress Mac(size_t i) const { return m_profiles[i].mac; }
    // A copy of the device's state at this moment; it does not follow the device, so a wait has to
    // call this again on every try. The index has to be one of the fleet's.
    DeviceSnapshot State(size_t i) const { return *m_server->Device(i); }

    // Sends the command and waits for its answer; the command's sequence number.
    uint32_t Send(size_t i, uint8_t cmd, const TFtpUpgradeInfo& info, uint32_t expectCode = 0) {
        const auto answer = m_client->Command(Mac(i), cmd, devsim::kGeneratedPassword, Bytes(info));
        EXPECT_TRUE(answer.has_value()) << i;
        if (answer) {
            EXPECT_EQ(answer->code, expectCode) << i;
        }
        // This is the number of the command just sent, so it has to be read before the client
        // sends another one. The reports of the fetch are found by it later.
        return m_client->LastSeq();
    }

    // Sends the command without waiting for an answer; its sequence number.
    uint32_t SendUnanswered(size_t i, uint8_t cmd, const TFtpUpgradeInfo& info) {
        // The same steps as a normal command, taken one by one, because the client's Command also
        // waits for an answer. The challenge comes first since the encoded command is built with
        // it.
        const auto challenge = m_client->Challenge(Mac(i));
        EXPECT_TRUE(challenge.has_value());
        const uint32_t seq = m_client->NextSeq();
        std::vector<uint8_t> datagram;
        const auto payload = Bytes(info);
        EXPECT_TRUE(wire::EncodeCommand(seq, Mac(i).data(), cmd, "admin",
                                        devsim::kGeneratedPassword, *challenge, payload.data(),
                                        payload.size(), &datagram));
        m_client->Send(datagram);
        return seq;
    }

    // The reports of one command up to its result report (state 2).
    std::vector<Report> ReportsToResult(uint32_t seq) {
        // Returns at the result report, or with what it has when no further report comes. The
        // early reports are kept in that case, so the caller's comparison shows how far the device
        // got.
        std::vector<Report> reports;
        for (;;) {
            const auto r = m_client->AwaitReport(seq);
            if (!r) {
                ADD_FAILURE() << "no result report for command " << seq;
                return reports;
            }
            reports.emplace_back(Copy(r->dwState), Copy(r->dwValue));
            if (r->dwState == 2) {
                return reports;
            }
        }
    }

    // The service's progress for device i reaches 100 (it is handed over on a thread of its
    // own, so it may come after the device's reports).
    bool ProgressReached100(size_t i) {
        // Looks at the last percentage only. The check for an empty list comes first because
        // back() must not be called on one.
        return WaitFor([&] {
            const std::vector<int> p = ProgressOf(m_profiles[i].ip);
            return !p.empty() && p.back() == 100;
        });
    }

    // The same for the IPv6 service: every IPv6 fetch leaves from ::1.
    bool ProgressReached100Ipv6() {
        return WaitFor([&] {
            std::lock_guard lock(g_progressLock);
            // The key is the address written out in full, the form in which the service hands it
            // over. All IPv6 fetches share it, so this cannot tell one device from another.
            const auto& p = g_progress["0000:0000:0000:0000:0000:0000:0000:0001"];
            return !p.empty() && p.back() == 100;
        });
    }

    // Looks at snapshots again and again, so it suits a phase in which the device stays, such as a
    // held or a final one; a phase that passes quickly could be missed between two looks.
    bool WaitPhase(size_t i, PackagePhase phase) {
        return WaitFor([&] { return State(i).packagePhase == phase; });
    }

    // The service listens on a loopback address of this process's own, so tests running side
    // by side never find the same free control port.
    const uint32_t m_serverIp = 0x7F580000u | (static_cast<uint32_t>(getpid()) / 254 % 256) << 8 |
                                (static_cast<uint32_t>(getpid()) % 254 + 1);
    // Declared before the services, so it is destroyed after them and the folder outlasts whatever
    // reads from it.
    testsupport::TempDir m_tmp;
    std::string m_folder;
    std::unique_ptr<CQelSetupMainFtpUpdate> m_ftp;
    // The devices as generated, not updated later. The tests take from them the addresses, the
    // upgrade times and the version a device must still have when an upgrade did not go through.
    std::vector<devsim::DeviceProfile> m_profiles;
    std::unique_ptr<DiscoveryServer> m_server;
    std::unique_ptr<WireClient> m_client;
};

// What a device reports from a good fetch to its reboot.
std::vector<Report> UpgradeReports(uint32_t upgradeTime) {
    // State 3 announces the upgrade time, state 1 a percentage in steps of 25, and state 2 the
    // result, where 1 is success. A good upgrade thus makes six reports.
    return {{3, upgradeTime}, {1, 25}, {1, 50}, {1, 75}, {1, 100}, {2, 1}};
}

// Follows one good upgrade through all its witnesses: the device's reports, its record of the
// fetch, the server's progress and the search answer after the reboot.
TEST_F(PackageFetchTest, UpgradeFetchesThePackageAndReturnsWithItsVersion) {
    StartFleet(3);
    const std::string path = Package("fw.bin", 3 * 1024 * 1024 + 17, "8.2.0.5");
    m_server->SetExpectedPackage(devsim::ExpectedPackageOfFile(path));
    DiscoveryFaults hold;
    // Keeps the device down after the upgrade. With a reboot of 1 ms it could be back before the
    // test sees it offline.
    hold.holdReboot = true;
    m_server->SetDeviceFaults(1, hold);

    const uint32_t seq = Send(1, wire::kCmdUpgrade, Info("fw.bin"));
    EXPECT_EQ(ReportsToResult(seq), UpgradeReports(m_profiles[1].upgradeTimeSec));
    ASSERT_TRUE(WaitPhase(1, PackagePhase::Finished));
    // One snapshot serves all the checks below, so they describe the same moment.
    DeviceSnapshot s = State(1);
    EXPECT_FALSE(s.online);
    ASSERT_TRUE(s.effects.lastFetch.has_value());
    const devsim::FetchRecord& got = *s.effects.lastFetch;
    EXPECT_TRUE(got.ok) << got.problem;
    EXPECT_TRUE(got.upgrade);
    EXPECT_EQ(got.path, "/VTL Update Files/fw.bin");
    // The size is 3145745 bytes. The 17 odd bytes make the last block a partial one, so a fetch
    // that loses the tail is noticed.
    EXPECT_EQ(got.received, 3u * 1024 * 1024 + 17);
    EXPECT_EQ(got.sha256, devsim::ExpectedPackageOfFile(path)->sha256);
    EXPECT_EQ(got.version, "8.2.0.5");
    EXPECT_EQ(s.effects.upgrades, 1u);

    // The server saw the device itself fetch the whole file, its progress rising to 100.
    ASSERT_TRUE(ProgressReached100(1));
    // Read only after 100 has arrived, since the list could still be growing before that. Equal
    // neighbours pass the order check, so a repeated percentage is allowed.
    const std::vector<int> progress = ProgressOf(m_profiles[1].ip);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Back from its reboot with the package's version, in its search answer too.
    ASSERT_TRUE(m_server->ReleaseReboot(1));
    ASSERT_TRUE(WaitFor([&] { return State(1).online; }));
    EXPECT_EQ(State(1).settings.version, "8.2.0.5");
    EXPECT_EQ(State(1).effects.boots, 1u);
    // The search goes over the wire, so it shows that the new version reaches a client and not
    // just the server's own state.
    const auto items = m_client->SearchExpecting(1, m_profiles[1].ip);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(FieldText(items[0].szVersion), "8.2.0.5");
    // Nobody else fetched anything.
    EXPECT_EQ(State(0).effects.fetches, 0u);
    // Device 0 belongs to the same fleet and must not show up in the service's progress.
    EXPECT_EQ(ProgressOf(m_profiles[0].ip).size(), 0u);
}

// Stops the device twice, in the middle of the fetch and before the end of the burn, to look at
// states that otherwise pass too fast.
TEST_F(PackageFetchTest, HeldFetchAndBurnWaitForTheTest) {
    StartFleet(1);
    const std::string path = Package("big.bin", 16 * 1024 * 1024, "8.3.0.0");
    DiscoveryFaults faults;
    // The hold comes after 64 KB of a 16 MB file, so far more remains than the connection's
    // buffers are expected to take in.
    faults.fetch.holdAfterBytes = 64 * 1024;
    faults.holdBurn = true;
    m_server->SetDeviceFaults(0, faults);

    const uint32_t seq = Send(0, wire::kCmdUpgrade, Info("big.bin"));
    ASSERT_TRUE(WaitPhase(0, PackagePhase::FetchHeld));
    // Mid-file: the server has not sent it all.
    ASSERT_TRUE(WaitFor([&] { return !ProgressOf(m_profiles[0].ip).empty(); }));
    EXPECT_LT(ProgressOf(m_profiles[0].ip).back(), 100);
    // There is no burn to release while the fetch is held, so the call has to return false and
    // must not let the later hold slip.
    EXPECT_FALSE(m_server->ReleaseBurn(0));
    // The command again (as the page resends it): answered, but the fetch under way goes on
    // alone.
    const uint32_t again = Send(0, wire::kCmdUpgrade, Info("big.bin"));
    ASSERT_TRUE(m_server->ReleaseFetch(0));

    // Burning stops before its completion report.
    for (const Report& r :
         std::vector<Report>{{3, m_profiles[0].upgradeTimeSec}, {1, 25}, {1, 50}, {1, 75}}) {
        // The reports are taken one at a time here. ReportsToResult would wait for a state 2
        // report, which cannot come while the burn is held.
        const auto got = m_client->AwaitReport(seq);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(Report(Copy(got->dwState), Copy(got->dwValue)), r);
    }
    ASSERT_TRUE(WaitPhase(0, PackagePhase::BurnHeld));
    // The reboot follows the burn, so a device held in its burn is still online.
    EXPECT_TRUE(State(0).online);
    EXPECT_TRUE(ProgressReached100(0));
    ASSERT_TRUE(m_server->ReleaseBurn(0));
    // The first four reports have been taken above, so only the last percentage and the result are
    // left.
    EXPECT_EQ(ReportsToResult(seq), (std::vector<Report>{{1, 100}, {2, 1}}));
    // Both conditions are needed: online alone is also true before the reboot starts.
    ASSERT_TRUE(WaitFor([&] { return State(0).effects.boots == 1 && State(0).online; }));
    EXPECT_EQ(State(0).settings.version, "8.3.0.0");
    // One fetch for two commands shows that the second did not start another.
    EXPECT_EQ(State(0).effects.fetches, 1u);
    // Asked after the reboot, when the upgrade can send nothing more: all the reports went out
    // under the first command's number.
    EXPECT_FALSE(m_client->AwaitReport(again, 0).has_value());
}

// A reboot while the burn is held has to throw the upgrade away and leave the old version, and
// must not spoil the next upgrade.
TEST_F(PackageFetchTest, RebootMidUpgradeDropsIt) {
    StartFleet(1);
    Package("fw.bin", 300000, "8.6.0.0");
    DiscoveryFaults faults;
    faults.holdBurn = true;
    m_server->SetDeviceFaults(0, faults);
    Send(0, wire::kCmdUpgrade, Info("fw.bin"));
    // At this point the package has been fetched in full but not yet applied, so the reboot meets
    // an upgrade that is half done.
    ASSERT_TRUE(WaitPhase(0, PackagePhase::BurnHeld));
    const auto reboot = m_client->Command(Mac(0), wire::kCmdReboot, devsim::kGeneratedPassword, {});
    ASSERT_TRUE(reboot.has_value());
    ASSERT_TRUE(WaitFor([&] { return State(0).effects.boots == 1 && State(0).online; }));
    EXPECT_EQ(State(0).packagePhase, PackagePhase::Idle);
    // The held burn went with the reboot, so there is nothing left to release.
    EXPECT_FALSE(m_server->ReleaseBurn(0));
    EXPECT_EQ(State(0).settings.version, m_profiles[0].version);
    EXPECT_EQ(State(0).effects.upgrades, 0u);

    // The next upgrade starts afresh.
    m_server->ClearDeviceFaults(0);
    // Needs the faults cleared first; with holdBurn still set this upgrade would stop before its
    // 100 report and the result would not come.
    const uint32_t seq = Send(0, wire::kCmdUpgrade, Info("fw.bin"));
    EXPECT_EQ(ReportsToResult(seq), UpgradeReports(m_profiles[0].upgradeTimeSec));
    // The first boot came from the reboot command and the second from this upgrade.
    ASSERT_TRUE(WaitFor([&] { return State(0).effects.boots == 2 && State(0).online; }));
    EXPECT_EQ(State(0).settings.version, "8.6.0.0");
    // The dropped upgrade counts as a fetch, since its package did arrive, though not as an
    // upgrade.
    EXPECT_EQ(State(0).effects.fetches, 2u);
}

// The device must not rely on the server's word that the transfer is complete, but compare the
// bytes it got with the size announced at the start.
TEST_F(PackageFetchTest, APackageThatShrinksOnTheServerMidFetchFails) {
    StartFleet(1);
    const std::string path = Package("fw.bin", 32 * 1024 * 1024, "8.7.0.0");
    DiscoveryFaults faults;
    faults.fetch.holdAfterBytes = 64 * 1024;
    m_server->SetDeviceFaults(0, faults);
    const uint32_t seq = Send(0, wire::kCmdUpgrade, Info("fw.bin"));
    // The file may be cut only once the fetch is held: by then the device knows the full size and
    // the server still has most of the file to read.
    ASSERT_TRUE(WaitPhase(0, PackagePhase::FetchHeld));
    // The server has read at most its buffers ahead; it sends what is left of the file and
    // calls the transfer complete, but the device counts fewer bytes than SIZE announced.
    std::filesystem::resize_file(path, 20 * 1024 * 1024);
    ASSERT_TRUE(m_server->ReleaseFetch(0));
    // A failed fetch gives the result report alone, without the upgrade time or any percentage.
    EXPECT_EQ(ReportsToResult(seq), (std::vector<Report>{{2, 0}}));
    const DeviceSnapshot s = State(0);
    ASSERT_TRUE(s.effects.lastFetch.has_value());
    EXPECT_FALSE(s.effects.lastFetch->ok);
    // 20 MB is 20971520 bytes and 32 MB is 33554432, so the message holds the size after the cut
    // and the size announced.
    EXPECT_EQ(s.effects.lastFetch->problem, "received 20971520 of 33554432 bytes");
    EXPECT_EQ(s.packagePhase, PackagePhase::Failed);
    EXPECT_TRUE(s.online);
}

// An import restarts the device as an upgrade does but leaves the version alone, and it does not
// send the state 3 report with the upgrade time.
TEST_F(PackageFetchTest, ImportFetchesReportsAndRestartsWithItsVersionKept) {
    StartFleet(2);
    // The version in this package differs from the device's own, so a device that wrongly took it
    // over would be caught below.
    const std::string path = Package("device.conf", 200000, "8.9.9.9");
    m_server->SetExpectedPackage(devsim::ExpectedPackageOfFile(path));
    const uint32_t seq = Send(0, wire::kCmdImportCfg, Info("device.conf", 8));
    EXPECT_EQ(ReportsToResult(seq),
              (std::vector<Report>{{1, 25}, {1, 50}, {1, 75}, {1, 100}, {2, 1}}));
    ASSERT_TRUE(WaitFor([&] { return State(0).effects.boots == 1 && State(0).online; }));
    const DeviceSnapshot s = State(0);
    ASSERT_TRUE(s.effects.lastFetch.has_value());
    EXPECT_TRUE(s.effects.lastFetch->ok) << s.effects.lastFetch->problem;
    EXPECT_FALSE(s.effects.lastFetch->upgrade);
    EXPECT_EQ(s.settings.version, m_profiles[0].version);
    EXPECT_EQ(s.effects.upgrades, 0u);
    EXPECT_TRUE(ProgressReached100(0));
}

TEST_F(PackageFetchTest, Ipv6FetchUsesEpsvFromLoopback) {
    StartFleet(1);
    const std::string path = Package("fw6.bin", 500000, "8.8.0.1");
    m_server->SetExpectedPackage(devsim::ExpectedPackageOfFile(path));
    // The lambda captures nothing, so it can serve as a plain function pointer. The cast only fits
    // the address to ReceiveProgress's untyped parameter, which reads the text and does not write
    // to it.
    ftp::SetFtpPercentIpv6Receiver([](const char* ip, int percent, void*) {
        ReceiveProgress(0, percent, const_cast<char*>(ip));
    });
    // The address is set before the service is started for IPv6, so that it listens on loopback.
    m_ftp->SetLocalIpv6("::1");
    ASSERT_EQ(m_ftp->Start(true), 1);
    ASSERT_TRUE(m_ftp->ServerIpv6().IsListening());
    TFtpUpgradeInfo info = Info("fw6.bin");
    // The IPv4 address and port are cleared, so the fetch can succeed only through the IPv6
    // fields.
    info.dwFtpIp = 0;
    info.wFtpPort = 0;
    info.byIpv6 = 1;
    inet_pton(AF_INET6, "::1", info.abyFtpIpv6);
    info.wFtpPortV6 = htons(m_ftp->GetFreePortIPV6());
    const uint32_t seq = Send(0, wire::kCmdUpgrade, info);
    EXPECT_EQ(ReportsToResult(seq), UpgradeReports(m_profiles[0].upgradeTimeSec));
    ASSERT_TRUE(WaitFor([&] { return State(0).online && State(0).effects.boots == 1; }));
    EXPECT_EQ(State(0).settings.version, "8.8.0.1");
    EXPECT_TRUE(ProgressReached100Ipv6());
}

// Gives each fault its own device and runs them side by side, so a fault that leaked to a
// neighbour would show there. Device 9 has no row because it is the one in ten that is not
// activated.
TEST_F(PackageFetchTest, FaultKnobsEachShowTheirEffect) {
    StartFleet(16);
    const size_t size = 1024 * 1024;
    const std::string path = Package("fw.bin", size, "8.4.0.0");
    // Written outside the folder the service offers: it is only a yardstick with the same size and
    // version and one byte changed. Device 10 fetches fw.bin but expects this file, so its fetch
    // has to end as "differs".
    const std::string other = WritePackage(m_tmp.Add("other.bin"), size, "8.4.0.0", true);
    m_server->SetExpectedPackage(devsim::ExpectedPackageOfFile(path));
    // Makes default faults and lets the given function change them, so a row names only the knob
    // it turns.
    auto with = [](auto set) {
        DiscoveryFaults f;
        set(f);
        return f;
    };
    // Stands for no value in both columns. The answer codes and results in the table go from 0 to
    // 11, so it cannot be mistaken for one.
    constexpr uint32_t kNone = UINT32_MAX;
    // An empty problem and a null one mean different things: empty is a fetch that went well, null
    // is no fetch at all. With "reports a failure" the fetch is good, the device still reports 0
    // and does not reboot.
    struct Case {
        const char* what;
        size_t device;
        DiscoveryFaults faults;
        uint32_t code;        // the command's answer; kNone: no answer
        uint32_t result;      // value of the result report; kNone: no reports
        const char* problem;  // of the fetch; nullptr: none fetched
        bool reboots;
    };
    const Case cases[] = {
        {"no fault", 0, {}, 0, 1, "", true},
        {"no answer", 1, with([](auto& f) { f.ignorePackageCommand = true; }), kNone, kNone,
         nullptr, false},
        {"wrong password", 2, with([](auto& f) { f.wrongPassword = true; }), 9, kNone, nullptr,
         false},
        {"answers 3", 3, with([](auto& f) { f.packageAnswerCode = 3; }), 3, kNone, nullptr, false},
        {"answers 4", 4, with([](auto& f) { f.packageAnswerCode = 4; }), 4, kNone, nullptr, false},
        {"answers 10", 5, with([](auto& f) { f.packageAnswerCode = 10; }), 10, kNone, nullptr,
         false},
        {"answers 11", 6, with([](auto& f) { f.packageAnswerCode = 11; }), 11, kNone, nullptr,
         false},
        {"fetch refused", 7, with([](auto& f) { f.fetch.wrongFtpPassword = true; }), 0, 0,
         "login refused", false},
        {"transfer cut", 8, with([](auto& f) { f.fetch.cutAfterBytes = 200000; }), 0, 0,
         "transfer cut", false},
        {"wrong byte", 10, {}, 0, 0, "differs", false},
        {"reports a failure", 11, with([](auto& f) { f.resultValue = 0; }), 0, 0, "", false},
        {"reports an unknown state", 12, with([](auto& f) { f.resultValue = 2; }), 0, 2, "", false},
        {"never returns", 13, with([](auto& f) { f.neverReturns = true; }), 0, 1, "", true},
    };
    // Overrides the package expected of the whole fleet for this one device, and has to be in
    // place before its command is sent.
    m_server->SetDeviceExpectedPackage(10, devsim::ExpectedPackageOfFile(other));
    std::map<size_t, uint32_t> seqs;
    // All the commands go out before any report is read, so the devices work at the same time. The
    // faults are set just before the device's own command.
    for (const Case& c : cases) {
        m_server->SetDeviceFaults(c.device, c.faults);
        // Send would record a failure for a device that gives no answer, so that row uses the call
        // that does not wait.
        seqs[c.device] = c.code == kNone
                             ? SendUnanswered(c.device, wire::kCmdUpgrade, Info("fw.bin"))
                             : Send(c.device, wire::kCmdUpgrade, Info("fw.bin"), c.code);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused or ignored command starts no fetch, so waiting for its result report would
        // only run into the timeout.
        if (c.result == kNone) {
            continue;
        }
        const std::vector<Report> reports = ReportsToResult(seqs[c.device]);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), Report(2, c.result));
        // A fetch that failed reports its failure alone; a fetched package is burnt first.
        EXPECT_EQ(reports.size(), c.problem[0] == '\0' ? 6u : 1u);
        ASSERT_TRUE(WaitPhase(c.device, c.reboots ? PackagePhase::Finished : PackagePhase::Failed));
    }
    // A device that stays away: another device rebooted after it has long been back.
    ASSERT_TRUE(WaitFor([&] { return State(0).online && State(0).effects.boots == 1; }));
    // Device 14 has no row in the table, so its first boot can only come from this command.
    const auto reboot =
        m_client->Command(Mac(14), wire::kCmdReboot, devsim::kGeneratedPassword, {});
    ASSERT_TRUE(reboot.has_value());
    EXPECT_EQ(reboot->code, 0u);
    ASSERT_TRUE(WaitFor([&] { return State(14).online && State(14).effects.boots == 1; }));
    // Device 13 is not merely held: a release finds nothing to let go, so it stays away.
    EXPECT_FALSE(m_server->ReleaseReboot(13));
    // The silent device took the command in and did nothing: a later command is answered.
    m_client->Command(Mac(1), wire::kCmdSSH, devsim::kGeneratedPassword, {});
    // The answer to the later command shows that the device has dealt with what came before it, so
    // an answer to the first command would be here by now.
    EXPECT_FALSE(m_client->AwaitAnswer(seqs[1], 0).has_value());

    // The end states are checked in a second pass, when all devices have settled, so that a late
    // effect of one on another is seen too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceSnapshot s = State(c.device);
        if (c.problem == nullptr) {
            EXPECT_EQ(s.effects.fetches, 0u);
            EXPECT_EQ(s.packagePhase, PackagePhase::Idle);
            EXPECT_TRUE(ProgressOf(m_profiles[c.device].ip).empty());
        } else {
            ASSERT_TRUE(s.effects.lastFetch.has_value());
            // An empty text is found in any string, so for the good fetches this line proves
            // nothing and the check of ok below decides.
            EXPECT_NE(s.effects.lastFetch->problem.find(c.problem), std::string::npos)
                << s.effects.lastFetch->problem;
            EXPECT_EQ(s.effects.lastFetch->ok, c.problem[0] == '\0');
        }
        EXPECT_EQ(s.online, c.device != 13) << "online";
        // The device that never returns counts as upgraded too and has the new version in its
        // state; it only stays offline.
        EXPECT_EQ(s.effects.upgrades, c.reboots ? 1u : 0u);
        EXPECT_EQ(s.settings.version, c.reboots ? "8.4.0.0" : m_profiles[c.device].version);
    }
    const DeviceSnapshot cut = State(8);
    // The cut comes at or after 200000 bytes but before the file's 1048576, so the record shows a
    // transfer that was under way and not one that failed to start.
    EXPECT_GE(cut.effects.lastFetch->received, 200000u);
    EXPECT_LT(cut.effects.lastFetch->received, size);
}

// Loads the service with many transfers of the same file at once and checks that no device gets
// another's reports, progress or bytes.
TEST_F(PackageFetchTest, FortyDevicesFetchAtOnce) {
    StartFleet(44);
    const size_t size = 2 * 1024 * 1024 + 3;
    const std::string path = Package("fleet.bin", size, "8.5.1.2");
    const auto expected = devsim::ExpectedPackageOfFile(path);
    m_server->SetExpectedPackage(expected);
    std::vector<size_t> devices;
    for (size_t i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].activated) {
            devices.push_back(i);
        }
    }
    // Of 44 devices every tenth is not activated, which makes four and leaves 40. A change in how
    // devices are generated stops the test here.
    ASSERT_EQ(devices.size(), 40u);
    std::map<size_t, uint32_t> seqs;
    for (size_t i : devices) {
        // Send waits for the answer to the command but not for the fetch, so the next device is
        // set going while earlier ones may still be fetching.
        seqs[i] = Send(i, wire::kCmdUpgrade, Info("fleet.bin"));
    }
    for (size_t i : devices) {
        SCOPED_TRACE(i);
        // Reports are asked for by sequence number, so it does not matter in which order the
        // devices finish.
        EXPECT_EQ(ReportsToResult(seqs[i]), UpgradeReports(m_profiles[i].upgradeTimeSec));
    }
    for (size_t i : devices) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(WaitFor([&] { return State(i).online && State(i).effects.boots == 1; }));
        const DeviceSnapshot s = State(i);
        EXPECT_EQ(s.settings.version, "8.5.1.2");
        EXPECT_EQ(s.effects.lastFetch->sha256, expected->sha256);
        EXPECT_TRUE(ProgressReached100(i));
    }
}

TEST(PackageHeader, VersionComesFromFieldTwoOrThree) {
    // Puts four filler bytes in front, as a package has before its text. With them, 128 characters
    // fill the 132 bytes exactly, and whatever follows lies outside the header.
    auto head = [](const std::string& text) { return std::string(4, '\x7f') + text; };
    const struct {
        std::string head;
        const char* version;
    } cases[] = {
        {head("888&8.1.0.0&x"), "8.1.0.0"},
        {head("HW0001&8.2&"), "8.2.0.0"},
        {head("HW0001&5.0.0.1&7.1.3.9"), "7.1.3.9"},
        {head("HW0001&&7.2.0.1"), "7.2.0.1"},
        {head("HW0001&8.0.0.1") + std::string(1, '\0') + "&9.9.9.9", "8.0.0.1"},
        {head(""), ""},
        {head("888"), ""},
        {head("888&abc&def"), ""},
        {"abc", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devsim::PackageVersion(c.head), c.version) << c.head;
    }
    // Only the first 132 bytes count.
    EXPECT_EQ(devsim::PackageVersion(head(std::string(128, 'x') + "&8.1.1.1")), "");
}

TEST(FtpFetchTarget, OnlyLoopbackIsReached) {
    const struct {
        int family;
        const char* address;
        bool allowed;
    } cases[] = {
        {AF_INET, "127.0.0.1", true},
        {AF_INET, "127.5.6.7", true},
        {AF_INET, "10.0.0.1", false},
        {AF_INET, "0.0.0.0", false},
        {AF_INET, "", false},
        {AF_INET6, "::1", true},
        {AF_INET6, "::ffff:127.0.0.9", true},
        {AF_INET6, "::ffff:10.0.0.1", false},
        {AF_INET6, "fe80::1", false},
        {AF_INET6, "::", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devsim::IsLoopbackAddress(c.family, c.address), c.allowed) << c.address;
    }
}

}  // namespace
