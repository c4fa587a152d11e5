// The upgrade page in the batch window driven through its controls against simulated devices
// that really fetch their packages from the page's FTP service: forty devices of three types in
// rounds by package size and device count, each followed from its command to its return with
// the new firmware, devices that fail as real ones do, cancel in the middle of a run, and the
// window that will not close while a transfer runs. The test steps the page's timer and moves
// its clock; nothing waits for time to pass.
#include <dirent.h>
#include <unistd.h>

#include <QPushButton>
#include <QThreadPool>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "dlgbatchwnd.h"
#include "dlgbatproupgrade.h"
#include "ftp/ftp_test_client.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "upgrade_tab_fixture.h"
#include "wire/ostrawick_wire.h"

namespace fs = std::filesystem;

namespace {

// A period of the page's timer that never elapses in a test: the test steps the states.
constexpr int kNeverMs = std::numeric_limits<int>::max();
constexpr int kRunMs = 100000;  // a bound for a whole run, never waited out when it works

// Lines of the logger "Main", from any thread.
std::mutex g_logLock;
std::vector<std::string> g_log;
void RecordLog(const std::string& line) {
    std::lock_guard guard(g_logLock);
    g_log.push_back(line);
}

size_t ThreadCount() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

// Open descriptors of the process and what they lead to.
std::map<int, std::string> Descriptors() {
    std::map<int, std::string> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return fds;
    }
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        char target[256] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (fd != own && readlink(link.c_str(), target, sizeof(target) - 1) > 0) {
            fds[fd] = target;
        }
    }
    closedir(dir);
    return fds;
}

class UpgradeFleetRunTest : public UpgradePageTest {
protected:
    void TearDown() override {
        UpgradePageTest::TearDown();
        SetMainLogWriter(nullptr);
        std::lock_guard guard(g_logLock);
        g_log.clear();
    }

    // The upgrade tab over the listed fleet, with its timer and clock in the test's hands and
    // the log recorded.
    CDlgBatProUpgrade& OpenRunTab() {
        SetMainLogWriter(&RecordLog);
        m_upgrade = OpenTab<CDlgBatProUpgrade>(BATTAB_UPGRADE);
        m_upgrade->SetUpgradeTickMs(kNeverMs);
        m_upgrade->SetClock([this] { return m_nowMs; });
        return *m_upgrade;
    }

    size_t IndexOf(const uint8_t mac[6]) const {
        for (size_t i = 0; i < profiles_.size(); ++i) {
            if (std::memcmp(profiles_[i].mac.data(), mac, 6) == 0) {
                return i;
            }
        }
        return profiles_.size();
    }
    CState* StateOf(size_t i) {
        return m_upgrade->States().Find(MacToText(profiles_[i].mac.data()));
    }

    // Upgrade commands that reached device i, refused ones included.
    size_t CommandsTo(size_t i) {
        namespace wire = ostrawick::wire;
        size_t n = 0;
        for (const devsim::JournalEntry& e : server_->Journal()) {
            constexpr size_t kCmdAt = sizeof(wire::THeader) + offsetof(wire::TCommandHead, byCmd);
            if (e.bytes.size() > kCmdAt &&
                e.bytes[offsetof(wire::THeader, byKind)] == wire::kCommand &&
                std::memcmp(e.bytes.data() + offsetof(wire::THeader, abyMac),
                            profiles_[i].mac.data(), 6) == 0 &&
                e.bytes[kCmdAt] == wire::kCmdUpgrade) {
                ++n;
            }
        }
        return n;
    }

    // A device whose upgrade is over comes back from its reboot once the test lets it.
    void ReleaseFinishedReboots() {
        for (size_t i = 0; i < profiles_.size(); ++i) {
            if (!m_released.contains(i) &&
                server_->Device(i)->packagePhase == devsim::PackagePhase::Finished &&
                server_->ReleaseReboot(i)) {
                m_released.insert(i);
            }
        }
    }

    // One step of the page's timer once every running device waits for one: it reported its
    // completion, or it is one the test drives by the timer alone (m_tickDriven). A device in
    // its reboot wait finds the clock past the wait.
    void TickWhenDue() {
        bool due = true;
        bool rebooting = false;
        m_upgrade->States().ForEach([&](CState& state) {
            const size_t i = IndexOf(state.m_mac);
            due = due && (state.m_nShowPercent >= 100 || m_tickDriven.contains(i));
            rebooting = rebooting || state.Kind() == EUpgradeState::UpLoadReboot;
        });
        if (!due || m_upgrade->States().Empty()) {
            return;
        }
        if (rebooting) {
            m_nowMs += kRebootWaitMs + 1;
        }
        m_upgrade->OnPageTimer(CDlgBatProUpgrade::kTimerUpgrade);
    }

    // The package of a device type, a sparse file of size bytes made in the upgrade folder (so
    // it is served from there, not copied).
    std::string MakeSparsePackage(const char* name, const std::string& header, uint64_t size) {
        const fs::path folder = fs::path(m_data.Path()) / "quorvelin" / "VTL Update Files";
        fs::create_directories(folder);
        const fs::path path = folder / name;
        {
            std::ofstream file(path, std::ios::binary);
            file << std::string("\x01\x02\x03\x04", 4) << header << std::string(1, '\0');
        }
        fs::resize_file(path, size);
        return path.string();
    }

    std::vector<std::string> LogLinesWith(const std::string& part) {
        std::lock_guard guard(g_logLock);
        std::vector<std::string> lines;
        for (const std::string& line : g_log) {
            if (line.find(part) != std::string::npos) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    uint64_t m_nowMs = 1000;
    std::set<size_t> m_released;
    std::set<size_t> m_tickDriven;
};

// The three device types of the forty: fleet devices [first, first + count).
struct TFleetType {
    const char* model;
    const char* upgradeId;
    const char* version;  // of its package
    size_t first;
    size_t count;
};
// A: a package above 100 MiB, rounds of 10 (10 + 2). B: more than ten devices with a small
// package, rounds of 20 (all 18 at once). C: ten devices, no rounds.
constexpr TFleetType kTypes[] = {
    {"VYK-IPC2120", "UPG-A", "8.2.0.1", 0, 12},
    {"VYK-IPC3320", "UPG-B", "8.2.0.2", 12, 18},
    {"VYK-PTZ5530", "UPG-C", "8.2.0.3", 30, 10},
};
constexpr uint64_t kBigPackage = 104857600 + 1;

size_t TypeOf(size_t device) {
    for (size_t t = 0; t < std::size(kTypes); ++t) {
        if (device >= kTypes[t].first && device < kTypes[t].first + kTypes[t].count) {
            return t;
        }
    }
    return std::size(kTypes);
}

enum class EFault { NoAnswer, WrongPassword, FetchRefused, TransferCut, NeverReturns, AnswerCode };
constexpr size_t kLost = 6;  // never returns from its reboot
// Faulty devices of the forty; each type also has devices that upgrade normally.
const std::map<size_t, EFault> kFaults = {
    {2, EFault::NoAnswer},      {kLost, EFault::NeverReturns}, {13, EFault::WrongPassword},
    {17, EFault::FetchRefused}, {22, EFault::TransferCut},     {33, EFault::AnswerCode},
};
constexpr size_t kFirstRound = 10;   // of type A
constexpr uint32_t kAnswerCode = 4;  // the device could not create the file

TEST_F(UpgradeFleetRunTest, FortyDevicesOfThreeTypesWithFaults) {
    m_nFleet = 40;
    m_fnTuneSettings = [](devsim::DiscoverySettings& settings) { settings.upgradeStepMs = 5; };
    m_fnTuneFleet = [](std::vector<devsim::DeviceProfile>& devices) {
        for (const TFleetType& type : kTypes) {
            for (size_t i = type.first; i < type.first + type.count; ++i) {
                devices[i].model = type.model;
                devices[i].typeCode = 0;
                devices[i].upgradeId = type.upgradeId;
                devices[i].activated = true;
                devices[i].password = devsim::kGeneratedPassword;
            }
        }
        // Announces no upgrade time, so the page waits for its return after the reboot.
        devices[kLost].upgradeTimeSec = 0;
    };
    OpenMainWithFleet();
    CDlgBatProUpgrade& page = OpenRunTab();
    for (const auto& [i, fault] : kFaults) {
        devsim::DiscoveryFaults f;
        f.holdReboot = true;
        switch (fault) {
            case EFault::NoAnswer:
                f.ignorePackageCommand = true;
                m_tickDriven.insert(i);
                break;
            case EFault::WrongPassword:
                f.wrongPassword = true;
                break;
            case EFault::FetchRefused:
                f.fetch.wrongFtpPassword = true;
                break;
            case EFault::TransferCut:
                f.fetch.cutAfterBytes = 100000;
                break;
            case EFault::NeverReturns:
                f.holdBurn = true;  // then its last reports are lost and it stays away
                break;
            case EFault::AnswerCode:
                f.packageAnswerCode = kAnswerCode;
                break;
        }
        server_->SetDeviceFaults(i, f);
    }
    const std::string packages[] = {
        MakeSparsePackage("type-a.pkg", "UPG-A&8.2.0.1", kBigPackage),
        MakePackage("type-b.pkg", "UPG-B&8.2.0.2", 300000),
        MakePackage("type-c.tar", "UPG-C&8.2.0.3", 200000),
    };
    std::map<size_t, devsim::ExpectedPackage> expected;  // by device
    std::map<std::string, size_t> typeOfText;            // type column text -> kTypes index
    for (size_t t = 0; t < std::size(kTypes); ++t) {
        const auto want = devsim::ExpectedPackageOfFile(packages[t]);
        ASSERT_TRUE(want.has_value());
        for (size_t i = kTypes[t].first; i < kTypes[t].first + kTypes[t].count; ++i) {
            server_->SetDeviceExpectedPackage(i, want);
            expected[i] = *want;
        }
        typeOfText[page.List().GetCellText(BATCOL_TYPE, Row(kTypes[t].first)).toStdString()] = t;
    }
    ASSERT_EQ(typeOfText.size(), std::size(kTypes));

    ::ClickSelectAll(page);
    for (size_t i = 0; i < m_nFleet; ++i) {
        ASSERT_TRUE(page.List().GetCheck(Row(i))) << i;
    }
    Choose({packages[0], packages[1], packages[2]});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    ASSERT_EQ(page.BatchTypes().size(), std::size(kTypes));

    // Per type: its round size, and the most devices running at once.
    std::map<size_t, int> roundMax;
    std::map<size_t, size_t> mostRunning;
    bool secondRoundEarly = false;  // a device of A's second round started beside one of its first
    bool neverReturnsLost = false;
    std::map<size_t, int> seenPercent;  // the highest FTP percent each device's state had
    const bool done = QTest::qWaitFor(
        [&] {
            ReleaseFinishedReboots();
            if (!neverReturnsLost &&
                server_->Device(kLost)->packagePhase == devsim::PackagePhase::BurnHeld) {
                devsim::DiscoveryFaults gone;
                gone.dropAnswers = true;
                gone.neverReturns = true;
                server_->SetDeviceFaults(kLost, gone);
                EXPECT_TRUE(server_->ReleaseBurn(kLost));
                m_tickDriven.insert(kLost);
                neverReturnsLost = true;
            }
            const auto type = typeOfText.find(page.BatchCounters().strCurDevType);
            if (type != typeOfText.end()) {
                roundMax[type->second] = page.BatchCounters().nRoundMax;
            }
            // Running: started and not yet counted as ended.
            std::map<size_t, size_t> running;  // by type
            bool firstRoundRunning = false;
            bool secondRoundStarted = false;
            page.States().ForEach([&](CState& state) {
                const size_t i = IndexOf(state.m_mac);
                const size_t t = TypeOf(i);
                running[t] += state.m_nCounted == 0 ? 1 : 0;
                firstRoundRunning |=
                    t == 0 && i < kTypes[0].first + kFirstRound && state.m_nCounted == 0;
                secondRoundStarted |= t == 0 && i >= kTypes[0].first + kFirstRound;
                seenPercent[i] = std::max(seenPercent[i], state.m_nReportPercent);
            });
            secondRoundEarly |= firstRoundRunning && secondRoundStarted;
            for (const auto& [t, n] : running) {
                mostRunning[t] = std::max(mostRunning[t], n);
            }
            TickWhenDue();
            return !page.IsBatchStarted() && page.States().Empty();
        },
        kRunMs);
    ASSERT_TRUE(done) << [&] {
        std::string out;
        for (size_t i = 0; i < m_nFleet; ++i) {
            out += std::to_string(i) + ":" + Text(i).toStdString() + "/" +
                   std::to_string(static_cast<int>(server_->Device(i)->packagePhase)) + " ";
        }
        return out;
    }();

    // Rounds: by package size for A, by device count for B, none for C.
    EXPECT_EQ(roundMax[0], 10);
    EXPECT_EQ(mostRunning[0], kFirstRound);
    EXPECT_FALSE(secondRoundEarly);
    EXPECT_EQ(roundMax[1], 20);
    EXPECT_EQ(mostRunning[1], 18u);
    EXPECT_EQ(mostRunning[2], 10u);
    EXPECT_EQ(page.FtpServiceCount(), 0u);  // stopped with the batch

    // Every device ends in its text; the others fetched their type's package byte for byte.
    for (size_t i = 0; i < m_nFleet; ++i) {
        SCOPED_TRACE(i);
        const auto sim = server_->Device(i);
        const auto fault = kFaults.find(i);
        if (fault == kFaults.end() || fault->second == EFault::NeverReturns) {
            EXPECT_EQ(Text(i), fault == kFaults.end() ? Bat("doned") : Bat("uptimeout"));
            EXPECT_EQ(CommandsTo(i), 1u);
            EXPECT_EQ(seenPercent[i], 100);
            EXPECT_EQ(m_released.contains(i), i != kLost);
            ASSERT_TRUE(sim->effects.lastFetch.has_value());
            EXPECT_TRUE(sim->effects.lastFetch->ok)
                << sim->effects.lastFetch->problem << "; the FTP service's lines:\n"
                << [&] {
                       std::string lines;
                       for (const std::string& line :
                            LogLinesWith("(" + Ipv4ToText(profiles_[i].ip) + ")")) {
                           lines += line + "\n";
                       }
                       return lines;
                   }();
            EXPECT_EQ(sim->effects.lastFetch->received, expected[i].size);
            EXPECT_EQ(sim->effects.lastFetch->sha256, expected[i].sha256);
            continue;
        }
        switch (fault->second) {
            case EFault::NoAnswer:
                EXPECT_EQ(Text(i), Result(kUpgradeCodeNoAck));
                EXPECT_EQ(CommandsTo(i), 10u);  // the first and nine more, one per step
                break;
            case EFault::WrongPassword:
                EXPECT_EQ(Text(i), Result(9));
                EXPECT_EQ(CommandsTo(i), 1u);
                break;
            case EFault::AnswerCode:
                EXPECT_EQ(Text(i), Result(static_cast<int>(kAnswerCode)));
                EXPECT_EQ(CommandsTo(i), 1u);
                break;
            case EFault::FetchRefused:
            case EFault::TransferCut:
                EXPECT_EQ(Text(i), Result(kUpgradeCodeOperaFail));
                ASSERT_TRUE(sim->effects.lastFetch.has_value());
                EXPECT_FALSE(sim->effects.lastFetch->ok);
                EXPECT_LT(sim->effects.lastFetch->received, expected[i].size);
                break;
            case EFault::NeverReturns:
                break;
        }
        if (fault->second != EFault::FetchRefused && fault->second != EFault::TransferCut) {
            EXPECT_FALSE(sim->effects.lastFetch.has_value());
        }
    }
    // The counters of each type when it finished: successes and failures or time-outs.
    for (const auto& [text, t] : typeOfText) {
        size_t failed = 0;
        for (const auto& [i, fault] : kFaults) {
            failed += TypeOf(i) == t ? 1 : 0;
        }
        const std::string line = "设备" + text +
                                 "批量升级完成,成功:" + std::to_string(kTypes[t].count - failed) +
                                 ",失败" + std::to_string(failed);
        EXPECT_EQ(LogLinesWith(line).size(), 1u) << line;
    }
    EXPECT_EQ(LogLinesWith("批量升级完成,成功").size(), std::size(kTypes));

    // Back from their reboots with the new firmware, as the simulators and a new search see
    // them; the device that never returns stays away.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ReleaseFinishedReboots();
            for (size_t i = 0; i < m_nFleet; ++i) {
                if (!kFaults.contains(i) && !server_->Device(i)->online) {
                    return false;
                }
            }
            return true;
        },
        kWaitMs));
    EXPECT_FALSE(server_->Device(kLost)->online);
    SearchFor(static_cast<int>(m_nFleet + m_nFleet / kIpv6Every - 1));
    for (const TFleetType& type : kTypes) {
        for (size_t i = type.first; i < type.first + type.count; ++i) {
            if (kFaults.contains(i)) {
                continue;
            }
            SCOPED_TRACE(i);
            EXPECT_EQ(server_->Device(i)->settings.version, type.version);
            const TDevItem* item = dlg_->DeviceMap().FindDevice(profiles_[i].mac.data(), 0);
            ASSERT_NE(item, nullptr);
            EXPECT_STREQ(item->szVersion, type.version);
        }
    }
    EXPECT_EQ(dlg_->DeviceMap().FindDevice(profiles_[kLost].mac.data(), 0), nullptr);
}

// Two types ticked, the first running with every fetch held: the window will not close, and
// cancel marks the devices of the other type, which never get a command; the running devices
// finish. The window then closes and takes the FTP service, its threads and its descriptors.
TEST_F(UpgradeFleetRunTest, CancelMidRunAndCloseOnlyAfterTheTransfers) {
    const std::vector<size_t> groups[] = {{0, 1, 2, 3}, {5, 6, 7, 8}};
    m_fnTuneFleet = [&groups](std::vector<devsim::DeviceProfile>& devices) {
        for (const size_t i : groups[0]) {
            devices[i].model = "CAM-X100";
        }
        for (const size_t i : groups[1]) {
            devices[i].model = "CAM-Y200";
        }
    };
    OpenMainWithFleet();
    devsim::DiscoveryFaults held;
    held.holdReboot = true;
    held.fetch.holdAfterBytes = 50000;
    server_->SetFaults(held);
    // Threads and descriptors before the window opens; the network page's address probes run
    // on Qt's pool, whose threads are let go first.
    QThreadPool::globalInstance()->waitForDone();
    const size_t threads = ThreadCount();
    const std::map<int, std::string> descriptors = Descriptors();

    CDlgBatProUpgrade& page = OpenRunTab();
    for (const auto& group : groups) {
        for (const size_t i : group) {
            page.List().SetCheck(Row(i), true);
        }
    }
    Choose({MakePackage("any.tar", "888&8.2.0.0", 300000)});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    const bool firstRuns = StateOf(groups[0][0]) != nullptr;
    const std::vector<size_t>& running = groups[firstRuns ? 0 : 1];
    const std::vector<size_t>& waiting = groups[firstRuns ? 1 : 0];
    for (const size_t i : running) {
        EXPECT_NE(StateOf(i), nullptr) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const size_t i : running) {
                if (server_->Device(i)->packagePhase != devsim::PackagePhase::FetchHeld) {
                    return false;
                }
            }
            return page.IsUploading();
        },
        kWaitMs))
        << [&] {
               std::string out;
               for (const size_t i : running) {
                   out += std::to_string(i) + ":" + Text(i).toStdString() + "/" +
                          std::to_string(static_cast<int>(server_->Device(i)->packagePhase)) + " ";
               }
               return out;
           }();
    EXPECT_FALSE(m_wnd->close());
    EXPECT_EQ(boxes_, std::vector<QString>{Bat("isuploading")});

    auto* cancel = qobject_cast<QPushButton*>(page.Control(CDlgBatPro::IDC_UNLOCK));
    ASSERT_TRUE(cancel->isEnabled());
    std::map<size_t, QString> shown;
    for (const size_t i : running) {
        shown[i] = Text(i);
    }
    QTest::mouseClick(cancel, Qt::LeftButton);
    for (const size_t i : running) {
        EXPECT_EQ(Text(i), shown[i]) << i;
        EXPECT_TRUE(server_->ReleaseFetch(i)) << i;
    }
    for (const size_t i : waiting) {
        EXPECT_EQ(Text(i), Bat("idnoupgrade")) << i;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            ReleaseFinishedReboots();
            TickWhenDue();
            return page.States().Empty();
        },
        kRunMs));
    for (const size_t i : running) {
        EXPECT_EQ(Text(i), Bat("doned")) << i;
        EXPECT_EQ(CommandsTo(i), 1u) << i;
    }
    for (const size_t i : waiting) {
        EXPECT_EQ(Text(i), Bat("idnoupgrade")) << i;
        EXPECT_EQ(CommandsTo(i), 0u) << i;
    }

    CQelSetupMainFtpUpdate* service = page.FtpServiceIpv4(0x7F000001);
    ASSERT_NE(service, nullptr);
    const uint16_t port = service->GetFreePort();
    EXPECT_TRUE(m_wnd->close());
    EXPECT_EQ(boxes_.size(), 1u);
    m_wnd.reset();
    m_upgrade = nullptr;
    ftptest::FtpControl after("127.0.0.1", port);
    EXPECT_FALSE(after.Connected() && after.Reply(2000).rfind("220", 0) == 0);
    // Every thread and descriptor of the run is gone; the simulator keeps the one descriptor it
    // opened with its first fetch.
    QThreadPool::globalInstance()->waitForDone();
    std::map<int, std::string> added;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            added.clear();
            for (const auto& [fd, target] : Descriptors()) {
                const auto before = descriptors.find(fd);
                if (before == descriptors.end() || before->second != target) {
                    added[fd] = target;
                }
            }
            return ThreadCount() <= threads && added.size() <= 1;
        },
        kWaitMs))
        << ThreadCount() << " threads, " << threads << " before; " << added.size()
        << " new descriptors";
    for (const auto& [fd, target] : added) {
        EXPECT_EQ(target, "anon_inode:[eventfd]") << fd;
    }
}

}  // namespace
