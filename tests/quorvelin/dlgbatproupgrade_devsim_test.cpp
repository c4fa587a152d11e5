// The upgrade page in the batch window against simulated devices on loopback, driven through
// its controls: the packages chosen in the file dialog matched against each ticked device, the
// upgrade folder, the FTP update service on the loopback address and the exact command record
// each device received (and fetched its package with), the questions and messages that stop a
// send, a device reached over IPv6, and the window refusing to close while a transfer runs.
#include <arpa/inet.h>

#include <compat/file_dialog.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <mutex>
#include <string>
#include <vector>

#include "dlgbatchwnd.h"
#include "dlgbatproupgrade.h"
#include "fetch_gate.h"
#include "ftp/ftp_progress_receivers.h"
#include "ftp/ftp_test_client.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "quorvelinapp.h"
#include "upgrade_tab_fixture.h"
#include "support/temp_dir.h"
#include "wire/ostrawick_wire.h"

namespace fs = std::filesystem;

namespace {

// Devices of the generated fleet (IPv4 records only; ids HW000(i % 7)) and their types:
// 1 and 5 share a model, 2 has another, 7 reports a type code.
constexpr size_t kDevA = 1;   // HW0001
constexpr size_t kDevA2 = 5;  // HW0005, the type of kDevA
constexpr size_t kDevB = 2;   // HW0002
constexpr size_t kDevC = 7;   // HW0000
// A period of the page's timer that never elapses in a test: the test steps the states.
constexpr int kNeverMs = std::numeric_limits<int>::max();

class UpgradePageFleetTest : public UpgradePageTest {
protected:
    CDlgBatProUpgrade& OpenUpgradeTab() {
        m_upgrade = OpenTab<CDlgBatProUpgrade>(BATTAB_UPGRADE);
        return *m_upgrade;
    }

    void Tick(std::initializer_list<size_t> devices) {
        for (const size_t i : devices) {
            ASSERT_GE(Row(i), 0) << i;
            m_upgrade->List().SetCheck(Row(i), true);
        }
    }
    bool SendEnabled() { return m_upgrade->Control(CDlgBatPro::IDC_SEND)->isEnabled(); }

    // kDevA sent its upgrade command; its fetch lasts until the test opens the gate.
    CDlgBatProUpgrade& UpgradeOneHeld(CFetchGate& fetches) {
        OpenMainWithFleet();
        server_->SetFetchHook(fetches.Hook());
        CDlgBatProUpgrade& page = OpenUpgradeTab();
        Tick({kDevA});
        Choose({MakePackage("any.tar", "888&8.1.0.0")});
        ::TypePassword(page, devsim::kGeneratedPassword);
        ClickSend(page);
        return page;
    }

    unsigned UpgradeCommands(size_t i) {
        return server_->Device(i)->effects.executed[ostrawick::wire::kCmdUpgrade];
    }

    // The record a device should have received for a package of the given name.
    TFtpUpgradeInfo Expected(const std::string& name, uint16_t fileType, uint16_t port) {
        TFtpUpgradeInfo info{};
        const uint16_t type = htons(fileType);
        std::memcpy(&info, &type, 2);
        const uint32_t ip = htonl(0x7F000001);
        std::memcpy(reinterpret_cast<char*>(&info) + 2, &ip, 4);
        const uint16_t p = htons(port);
        std::memcpy(reinterpret_cast<char*>(&info) + 6, &p, 2);
        std::strcpy(info.szUser, "admin");
        std::strcpy(info.szPassword, "vetro");
        std::snprintf(info.szFilePath, sizeof(info.szFilePath), "/VTL Update Files/%s",
                      name.c_str());
        return info;
    }

    fs::path UpgradeFolder() const {
        return fs::path(m_data.Path()) / "quorvelin" / "VTL Update Files";
    }
};

TEST_F(UpgradePageFleetTest, EveryTickedDeviceMustFitAPackageOfItsOwn) {
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& devices) {
        devices[kDevC].upgradeFlag = 0;  // outside the check
    };
    OpenMainWithFleet();
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    EXPECT_EQ(page.Control(CDlgBatPro::IDC_SEND)->property("text").toString(), Bat("idupgrade"));
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_FILE_BROWSE)->isVisible());
    EXPECT_FALSE(page.Control(CDlgBatPro::IDC_TYPE)->isVisible());
    Tick({kDevA, kDevA2, kDevB, kDevC});
    EXPECT_FALSE(SendEnabled());  // no package yet

    const std::string a = MakePackage("a.pkg", "HW0001&8.1.0.0");
    const std::string any = MakePackage("any.tar", "888&8.1.0.0");
    const std::string garbage = MakePackage("junk.bin", std::string("\xff\x80&&\x01", 5), 50);
    const std::string truncated = MakePackage("short.bin", "", 3);

    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<size_t> noPackage;  // rows that show "upnopack"
        std::map<size_t, QString> typePackage;
    } const cases[] = {
        // Device 5 fits only "any", but its type took "a.pkg" from device 1 first.
        {"earlier fitting package decides the type",
         {a, any},
         {},
         {{kDevA, "a.pkg"}, {kDevB, "any.tar"}}},
        {"one device without a package holds the batch",
         {a, garbage, truncated},
         {kDevA2, kDevB},
         {{kDevA, "a.pkg"}}},
        {"nothing fits", {garbage, truncated}, {kDevA, kDevA2, kDevB}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Choose(c.files);
        ASSERT_FALSE(m_dialogCalls.empty());
        EXPECT_TRUE(m_dialogCalls.back().multiple);
        EXPECT_EQ(m_dialogCalls.back().defaultSuffix, "tar");
        EXPECT_EQ(m_dialogCalls.back().filter, Bat("upfile"));
        for (const size_t i : {kDevA, kDevA2, kDevB, kDevC}) {
            const bool missing =
                std::find(c.noPackage.begin(), c.noPackage.end(), i) != c.noPackage.end();
            EXPECT_EQ(Text(i), missing ? Bat("upnopack") : QString()) << i;
        }
        EXPECT_EQ(page.PackagesFit(), c.noPackage.empty() ? 1 : 0);
        EXPECT_EQ(SendEnabled(), c.noPackage.empty());
        for (const auto& [device, name] : c.typePackage) {
            const QString type = QString::fromStdString(
                GetDevTypeName(*page.DevView().GetItemOfRow(Row(device)), "?"));
            EXPECT_EQ(page.TypePackages().at(type), name) << device;
        }
    }
    // Unticking the device without a package does not let the last choice through; choosing
    // again does.
    page.List().SetCheck(Row(kDevA2), false);
    page.List().SetCheck(Row(kDevB), false);
    EXPECT_FALSE(SendEnabled());
    Choose({a});
    EXPECT_TRUE(SendEnabled());
    EXPECT_EQ(qobject_cast<QLineEdit*>(page.Control(CDlgBatPro::IDC_FILE))->text(),
              QString::fromStdString(a));
}

TEST_F(UpgradePageFleetTest, EachDeviceIsToldWhereToFetchItsPackage) {
    OpenMainWithFleet();
    // Every device fetches what its record names from the program's FTP server.
    std::mutex lock;
    std::map<std::string, std::string> fetched;  // device MAC -> bytes
    server_->SetFetchHook([&](const devsim::FetchRequest& request) {
        in_addr addr{};
        std::memcpy(&addr.s_addr, &request.info.dwFtpIp, 4);
        uint16_t port = 0;
        std::memcpy(&port, &request.info.wFtpPort, 2);
        ftptest::FtpControl ftp(inet_ntoa(addr), ntohs(port));
        if (!ftp.Login(request.info.szUser, request.info.szPassword) ||
            ftp.Cmd("TYPE I").rfind("200", 0) != 0) {
            return false;
        }
        const int data = ftp.OpenPassive();
        if (data < 0 ||
            ftp.Cmd(std::string("RETR ") + request.info.szFilePath).rfind("150", 0) != 0) {
            return false;
        }
        const std::string bytes = ftptest::ReadAll(data);
        close(data);
        const bool done = ftp.Reply().rfind("226", 0) == 0;
        std::lock_guard guard(lock);
        fetched[std::string(reinterpret_cast<const char*>(request.mac.data()), 6)] = bytes;
        return done;
    });
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    // A package left from an earlier batch goes.
    fs::create_directories(UpgradeFolder());
    std::ofstream(UpgradeFolder() / "old.bin") << "old";

    Tick({kDevA, kDevA2, kDevB, kDevC});
    Choose({MakePackage("a.pkg", "HW0001&8.1.0.0"), MakePackage("any.tar", "888&8.1.0.0")});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ASSERT_TRUE(SendEnabled());
    ClickSend(page);

    std::vector<std::string> folder;
    for (const auto& entry : fs::directory_iterator(UpgradeFolder())) {
        folder.push_back(entry.path().filename().string());
    }
    std::sort(folder.begin(), folder.end());
    EXPECT_EQ(folder, (std::vector<std::string>{"a.pkg", "any.tar"}));
    // One service: every device faces the loopback address.
    ASSERT_EQ(page.FtpServiceCount(), 1u);
    CQelSetupMainFtpUpdate* service = page.FtpServiceIpv4(0x7F000001);
    ASSERT_NE(service, nullptr);
    const uint16_t port = service->GetFreePort();
    EXPECT_NE(port, 0);
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_UNLOCK)->isEnabled());

    const std::map<size_t, std::pair<std::string, uint16_t>> expected = {{kDevA, {"a.pkg", 5}},
                                                                         {kDevA2, {"a.pkg", 5}},
                                                                         {kDevB, {"any.tar", 3}},
                                                                         {kDevC, {"any.tar", 3}}};
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard guard(lock);
            return fetched.size() == expected.size();
        },
        kWaitMs));
    for (const auto& [i, package] : expected) {
        SCOPED_TRACE(i);
        EXPECT_EQ(UpgradeCommands(i), 1u);
        const TFtpUpgradeInfo want = Expected(package.first, package.second, port);
        const TFtpUpgradeInfo got = server_->Device(i)->effects.lastPackage;
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(want)), 0);
        std::lock_guard guard(lock);
        // Byte for byte (compared whole: a failure names only the device).
        EXPECT_TRUE(
            fetched[std::string(reinterpret_cast<const char*>(profiles_[i].mac.data()), 6)] ==
            m_contents[package.first]);
    }
    // Devices not ticked were told nothing.
    EXPECT_EQ(UpgradeCommands(kDevC + 1), 0u);

    // The service goes with the page.
    m_wnd->close();
    m_wnd.reset();
    ftptest::FtpControl after("127.0.0.1", port);
    EXPECT_FALSE(after.Connected() && after.Reply(2000).rfind("220", 0) == 0);
}

TEST_F(UpgradePageFleetTest, OlderPackageIsAskedAboutAndAFailedCopyStopsTheBatch) {
    OpenMainWithFleet();
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    Tick({kDevA, kDevB});
    std::vector<QString> asked;
    int answer = compat::IDNO;
    compat::SetMessageBoxAnswerer([&](const compat::MessageBoxCall& call) {
        asked.push_back(call.text);
        return answer;
    });
    // Device 1 runs 7.1.1.1: the package's 7.0.0.0 is older.
    Choose({MakePackage("old.pkg", "888&1&7.0.0.0")});
    ClickSend(page);
    EXPECT_EQ(asked, std::vector<QString>{Bat("upver")});
    EXPECT_EQ(page.FtpServiceCount(), 0u);
    EXPECT_FALSE(fs::exists(UpgradeFolder() / "old.pkg"));

    // Yes goes on, but a folder that cannot be filled stops the batch with a message.
    answer = compat::IDYES;
    fs::create_directories(UpgradeFolder().parent_path());
    std::ofstream(UpgradeFolder()) << "a file where the folder belongs";
    asked.clear();
    ClickSend(page);
    EXPECT_EQ(asked, (std::vector<QString>{Bat("upver"), Bat("copyfail")}));
    EXPECT_EQ(page.FtpServiceCount(), 0u);
    EXPECT_EQ(Text(kDevA), QString());
    for (const size_t i : {kDevA, kDevB}) {
        EXPECT_EQ(UpgradeCommands(i), 0u);
    }
}

TEST_F(UpgradePageFleetTest, SendStopsAtADeviceItCannotStartAndCancelMarksTheRest) {
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& devices) {
        devices[kDevA2].ability = DEV_ABILITY_REBOOT;  // cannot be upgraded
    };
    OpenMainWithFleet();
    theApp.WriteString(CDlgBatProUpgrade::kFtpPasswordEntry, QStringLiteral("Ftp-2nd"));
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    // kDevA and kDevA2 are of one type, in that row order; kDevC is of another.
    Tick({kDevA, kDevA2, kDevC});
    Choose({MakePackage("any.tar", "888&8.1.0.0")});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    // The device before it was sent its command, with the account password of the settings.
    EXPECT_EQ(boxes_, std::vector<QString>{Bat("noup").replace(
                          "%s", page.List().GetCellText(BATCOL_ADDRESS, Row(kDevA2)))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return UpgradeCommands(kDevA) == 1; }, kWaitMs));
    EXPECT_NE(Text(kDevA), QString());
    EXPECT_STREQ(server_->Device(kDevA)->effects.lastPackage.szPassword, "Ftp-2nd");
    EXPECT_EQ(Text(kDevA2), QString());
    EXPECT_EQ(Text(kDevC), QString());
    EXPECT_EQ(UpgradeCommands(kDevC), 0u);

    // Cancel: the ticked devices not started show it; the started one keeps its text.
    auto* cancel = qobject_cast<QPushButton*>(page.Control(CDlgBatPro::IDC_UNLOCK));
    ASSERT_TRUE(cancel->isEnabled());
    EXPECT_EQ(cancel->text(), Bat("idcancel"));
    const QString started = Text(kDevA);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(Text(kDevA), started);
    EXPECT_EQ(Text(kDevA2), Bat("idnoupgrade"));
    EXPECT_EQ(Text(kDevC), Bat("idnoupgrade"));
}

TEST_F(UpgradePageFleetTest, ServiceThatCannotStartStopsTheSend) {
    OpenMainWithFleet();
    // An empty account password is refused by the service.
    theApp.WriteString(CDlgBatProUpgrade::kFtpPasswordEntry, QString());
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    Tick({kDevA, kDevA2});
    Choose({MakePackage("any.tar", "888&8.1.0.0")});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    EXPECT_EQ(boxes_, std::vector<QString>{Bat("initftpfail")});
    EXPECT_EQ(page.FtpServiceCount(), 0u);
    EXPECT_EQ(Text(kDevA), QString());
    EXPECT_EQ(Text(kDevA2), QString());
    for (const size_t i : {kDevA, kDevA2}) {
        EXPECT_EQ(UpgradeCommands(i), 0u);
    }
    // With a password the next send starts the service and goes out.
    theApp.WriteString(CDlgBatProUpgrade::kFtpPasswordEntry, QStringLiteral("vetro"));
    ClickSend(page);
    EXPECT_EQ(page.FtpServiceCount(), 1u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return UpgradeCommands(kDevA) == 1 && UpgradeCommands(kDevA2) == 1; }, kWaitMs));
}

TEST_F(UpgradePageFleetTest, WindowDoesNotCloseWhileATransferRuns) {
    CFetchGate fetches;
    CDlgBatProUpgrade& page = UpgradeOneHeld(fetches);
    ASSERT_EQ(page.FtpServiceCount(), 1u);
    EXPECT_FALSE(page.IsUploading());
    // Progress as the services deliver it: client address in network byte order.
    ftp::DeliverFtpPercent(htonl(profiles_[kDevA].ip), 30);
    EXPECT_TRUE(page.IsUploading());
    boxes_.clear();
    EXPECT_FALSE(m_wnd->close());
    EXPECT_EQ(boxes_, std::vector<QString>{Bat("isuploading")});
    // A transfer of a device the page did not start changes nothing.
    ftp::DeliverFtpPercent(htonl(profiles_[kDevC].ip), 50);
    EXPECT_EQ(page.States().Size(), 1u);

    // The device fetched its package and reports its completion: the window closes.
    ftp::DeliverFtpPercent(htonl(profiles_[kDevA].ip), 100);
    fetches.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.IsUploading(); }, kWaitMs));
    EXPECT_TRUE(m_wnd->close());
    m_wnd.reset();
}

TEST_F(UpgradePageFleetTest, DeviceBackFromItsRebootBeforeItsReportIsDone) {
    CFetchGate fetches;
    CDlgBatProUpgrade& page = UpgradeOneHeld(fetches);
    ftp::DeliverFtpPercent(htonl(profiles_[kDevA].ip), 40);
    ASSERT_TRUE(page.IsUploading());

    // Listed anew (as after its reboot) before any completion report: that is its completion.
    TDevItem back = *page.DevView().GetItemOfRow(Row(kDevA));
    page.OnMessage(WM_DEV_ADDED, 0, reinterpret_cast<intptr_t>(&back));
    EXPECT_FALSE(page.IsUploading());
    page.OnPageTimer(CDlgBatProUpgrade::kTimerUpgrade);  // 100 % for one tick
    page.OnPageTimer(CDlgBatProUpgrade::kTimerUpgrade);
    EXPECT_EQ(Text(kDevA), Bat("doned"));
    EXPECT_TRUE(page.States().Empty());
    EXPECT_FALSE(page.IsBatchStarted());  // its only type is done
    // Seen again afterwards: nothing more.
    page.OnMessage(WM_DEV_ADDED, 0, reinterpret_cast<intptr_t>(&back));
    EXPECT_EQ(Text(kDevA), Bat("doned"));
}

// A device whose IPv6 record is listed on the IPv6 page, its address ::1: the page tells it the
// IPv6 service on the discovery library's local IPv6 address (set to ::1), in the IPv6 part of
// the record; the device fetches its package over IPv6, and the service's progress reaches its
// state by the device's IPv6 address (a result report without the transfer at 100 % would end
// in "ftpfail").
TEST_F(UpgradePageFleetTest, Ipv6DeviceIsToldTheIpv6ServiceAndFollowedByItsAddress) {
    constexpr size_t kDev6 = 0;  // one of the fleet's devices with an IPv6 record
    static const uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& devices) {
        ASSERT_TRUE(devices[kDev6].hasIpv6);
        std::copy(std::begin(kLoopback6), std::end(kLoopback6), devices[kDev6].ipv6.begin());
    };
    struct LocalIpv6 {
        LocalIpv6() { setenv("OSTRAWICK_LOCAL_IPV6", "::1", 1); }
        ~LocalIpv6() { unsetenv("OSTRAWICK_LOCAL_IPV6"); }
    } const local;
    OpenMainWithFleet();
    g_bBatchIpv6 = 1;
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    const auto row = [&] { return page.DevView().FindRow(profiles_[kDev6].mac.data(), 1); };
    ASSERT_GE(row(), 0);
    page.List().SetCheck(row(), true);
    const std::string package = MakePackage("v6.tar", "888&8.1.0.0", 300000);
    server_->SetExpectedPackage(devsim::ExpectedPackageOfFile(package));
    Choose({package});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    EXPECT_EQ(page.FtpServiceCount(), 1u);
    EXPECT_EQ(page.FtpServiceIpv4(0x7F000001), nullptr);

    int mostPercent = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bool due = true;
            page.States().ForEach([&](CState& state) {
                mostPercent = std::max(mostPercent, state.m_nReportPercent);
                due = due && (state.m_nReportPercent >= 100 || state.m_nShowPercent >= 100);
            });
            if (due) {
                page.OnPageTimer(CDlgBatProUpgrade::kTimerUpgrade);
            }
            return !page.IsBatchStarted() && page.States().Empty();
        },
        60000));
    EXPECT_EQ(mostPercent, 100);
    EXPECT_EQ(page.OperaText(row()), Bat("doned"));

    // The record: nothing in the IPv4 part, the family byte, ::1 and the IPv6 service's port.
    const TFtpUpgradeInfo info = server_->Device(kDev6)->effects.lastPackage;
    const auto* raw = reinterpret_cast<const uint8_t*>(&info);
    EXPECT_EQ(std::vector<uint8_t>(raw + 2, raw + 8), std::vector<uint8_t>(6, 0));
    EXPECT_EQ(raw[396], 1);
    EXPECT_EQ(std::vector<uint8_t>(raw + 397, raw + 413),
              std::vector<uint8_t>(std::begin(kLoopback6), std::end(kLoopback6)));
    EXPECT_NE(raw[413] | raw[414], 0);
    EXPECT_STREQ(info.szFilePath, "/VTL Update Files/v6.tar");
    const auto fetched = server_->Device(kDev6)->effects.lastFetch;
    ASSERT_TRUE(fetched.has_value());
    EXPECT_TRUE(fetched->ok) << fetched->problem;
    EXPECT_EQ(fetched->sha256, devsim::ExpectedPackageOfFile(package)->sha256);
}

// The service's progress reaches the page through a queue, a device's reports come straight
// from the discovery library: a device that fetched its whole package may report its success
// before the page has seen the service's 100 %. The test fetches on the page's own thread, so
// nothing of the queue is handed over before the report.
TEST_F(UpgradePageFleetTest, SuccessReportAheadOfTheLastProgressIsNoFtpFailure) {
    struct Case {
        const char* name;
        size_t device;
        bool fetch;  // the whole package is fetched from the device's address first
    } const cases[] = {
        {"whole package fetched", kDevA, true},
        {"nothing fetched", kDevB, false},
    };
    OpenMainWithFleet();
    devsim::DiscoveryFaults ignore;
    ignore.ignorePackageCommand = true;  // the simulator leaves the fetch to the test
    server_->SetFaults(ignore);
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    page.SetUpgradeTickMs(kNeverMs);
    Choose({MakePackage("any.tar", "888&8.1.0.0")});
    ::TypePassword(page, devsim::kGeneratedPassword);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Case& other : cases) {
            page.List().SetCheck(Row(other.device), other.device == c.device);
        }
        ClickSend(page);
        ASSERT_NE(page.States().Find(MacToText(profiles_[c.device].mac.data())), nullptr);
        CQelSetupMainFtpUpdate* service = page.FtpServiceIpv4(0x7F000001);
        ASSERT_NE(service, nullptr);
        if (c.fetch) {
            const std::string from = Ipv4ToText(profiles_[c.device].ip);
            ftptest::FtpControl ftp("127.0.0.1", service->GetFreePort(), from);
            ASSERT_TRUE(ftp.Login("admin", "vetro"));
            ASSERT_EQ(ftp.Cmd("TYPE I").substr(0, 3), "200");
            const int data = ftp.OpenPassive(from);
            ASSERT_GE(data, 0);
            ASSERT_EQ(ftp.Cmd("RETR /VTL Update Files/any.tar").substr(0, 3), "150");
            EXPECT_EQ(ftptest::ReadAll(data).size(), m_contents["any.tar"].size());
            close(data);
            ASSERT_EQ(ftp.Reply().substr(0, 3), "226");
        }
        TDevUpgradeState report{};
        std::memcpy(report.tMac.abyMac, profiles_[c.device].mac.data(), 6);
        report.dwState = 2;
        report.dwValue = 1;
        page.OnMessage(WM_DEV_UPGRADE_STATE, reinterpret_cast<uintptr_t>(&report),
                       reinterpret_cast<intptr_t>(&report));
        page.OnPageTimer(CDlgBatProUpgrade::kTimerUpgrade);
        EXPECT_EQ(Text(c.device), c.fetch ? Bat("doned") : Result(kUpgradeCodeFtpFail));
        EXPECT_TRUE(page.States().Empty());
    }
}

// Twelve devices of one type and a package above 200 MiB (sparse, chosen from inside the upgrade
// folder, so it is not copied): rounds of five, the next round only once every device of the
// last one has ended. The test steps the page's timer.
TEST_F(UpgradePageFleetTest, BigBatchRunsInRoundsOfFive) {
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& devices) {
        for (devsim::DeviceProfile& d : devices) {
            d.model = "VYK-IPC2120";
        }
    };
    OpenMainWithFleet();
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    const std::vector<size_t> fleet = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12};  // 9: not activated
    for (const size_t i : fleet) {
        ASSERT_GE(Row(i), 0) << i;
        page.List().SetCheck(Row(i), true);
    }
    fs::create_directories(UpgradeFolder());
    const fs::path package = UpgradeFolder() / "big.pkg";
    {
        std::ofstream file(package, std::ios::binary);
        file << std::string("\x01\x02\x03\x04", 4) << "888&8.1.0.0" << std::string(1, '\0');
    }
    fs::resize_file(package, 250u * 1024 * 1024);
    Choose({package.string()});
    // Each device's fetch ends at once, with the FTP service's last progress.
    server_->SetFetchHook([](const devsim::FetchRequest& request) {
        ftp::DeliverFtpPercent(htonl(request.deviceIp), 100);
        return true;
    });
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    EXPECT_EQ(page.BatchCounters().nRoundMax, 5);
    EXPECT_EQ(page.States().Size(), 5u);

    auto sent = [&] {
        size_t n = 0;
        for (const size_t i : fleet) {
            n += UpgradeCommands(i) != 0 ? 1 : 0;
        }
        return n;
    };
    size_t most = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A tick once every running device has fetched its package or reported its end.
            bool due = true;
            size_t running = 0;  // a device counted as done may still wait for its return
            page.States().ForEach([&](CState& state) {
                due = due && (state.m_nReportPercent >= 100 || state.m_nShowPercent >= 100);
                running += state.m_nCounted == 0 ? 1 : 0;
            });
            most = std::max(most, running);
            if (due) {
                page.OnPageTimer(CDlgBatProUpgrade::kTimerUpgrade);
            }
            return sent() == fleet.size() && page.States().Empty();
        },
        60000));
    EXPECT_EQ(most, 5u);
    EXPECT_FALSE(page.IsBatchStarted());
    EXPECT_EQ(page.FtpServiceCount(), 0u);  // stopped with the batch
    for (const size_t i : fleet) {
        EXPECT_EQ(UpgradeCommands(i), 1u) << i;
        EXPECT_EQ(Text(i), Bat("doned")) << i;
    }
    EXPECT_TRUE(fs::exists(package));
}

}  // namespace

namespace {

// Three device types, every device really fetching its package from the page's FTP service:
// each copy byte for byte, each device reboots and comes back with the package's version.
TEST_F(UpgradePageFleetTest, ThreeTypesFetchOverFtpAndReturnWithTheNewVersion) {
    static const char* const kModels[] = {"VYK-IPC2120", "VYK-IPC3320", "VYK-PTZ5530"};
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& devices) {
        for (size_t i = 0; i < devices.size(); ++i) {
            devices[i].model = kModels[i % 3];
        }
    };
    OpenMainWithFleet();
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    std::vector<size_t> fleet;
    for (size_t i = 0; i < kFleet; ++i) {
        if (i % 10 != 9) {  // not activated
            fleet.push_back(i);
            ASSERT_GE(Row(i), 0) << i;
            page.List().SetCheck(Row(i), true);
        }
    }
    const std::string package = MakePackage("fleet.pkg", "888&8.2.0.0", 300000);
    server_->SetExpectedPackage(devsim::ExpectedPackageOfFile(package));
    Choose({package});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    EXPECT_EQ(page.BatchTypes().size(), 3u);

    // A device whose upgrade is over comes back from its reboot when the test lets it.
    std::set<size_t> released;
    auto releaseReboots = [&] {
        for (const size_t i : fleet) {
            const auto s = server_->Device(i);
            if (s->packagePhase == devsim::PackagePhase::Finished && !released.contains(i) &&
                server_->ReleaseReboot(i)) {
                released.insert(i);
            }
        }
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            releaseReboots();
            // A tick once every running device has its package or reported its end.
            bool due = true;
            page.States().ForEach([&](CState& state) {
                due = due && (state.m_nReportPercent >= 100 || state.m_nShowPercent >= 100);
            });
            if (due) {
                page.OnPageTimer(CDlgBatProUpgrade::kTimerUpgrade);
            }
            return !page.IsBatchStarted() && page.States().Empty();
        },
        60000))
        << [&] {
               std::string out;
               for (const size_t i : fleet) {
                   const auto s = server_->Device(i);
                   out += std::to_string(i) + ":" + Text(i).toStdString() + "/" +
                          std::to_string(static_cast<int>(s->packagePhase)) + " ";
               }
               return out + " states " + std::to_string(page.States().Size());
           }();
    for (const size_t i : fleet) {
        const auto s = server_->Device(i);
        ASSERT_TRUE(s->effects.lastFetch.has_value()) << i;
        EXPECT_TRUE(s->effects.lastFetch->ok) << i << " " << s->effects.lastFetch->problem;
        EXPECT_EQ(s->effects.lastFetch->sha256, devsim::ExpectedPackageOfFile(package)->sha256);
        EXPECT_EQ(Text(i), Bat("doned")) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            releaseReboots();
            for (const size_t i : fleet) {
                const auto s = server_->Device(i);
                if (!s->online || s->settings.version != "8.2.0.0") {
                    return false;
                }
            }
            return true;
        },
        30000))
        << [&] {
               std::string out;
               for (const size_t i : fleet) {
                   const auto s = server_->Device(i);
                   out += std::to_string(i) + ":" + (s->online ? "on " : "off ") +
                          s->settings.version + " " + std::to_string(s->effects.boots) +
                          " v=" + s->effects.lastFetch->version +
                          (released.contains(i) ? " R" : " -") + "; ";
               }
               return out;
           }();
}

}  // namespace
