// The upgrade page on the client-library road (config.ini "SdkUpload" = 1), driven through its
// controls: five simulated cameras listed by the discovery simulator and answering HTTP on the
// same loopback addresses, the real libvopkit.so behind the program's forwarders. The page hands
// each checked device the package chosen for its type; the cameras get their packages byte for
// byte one after the other, the camera that refuses the prepare request ends as "setfail" while
// the run goes on, cancel lets the camera under way finish and starts no other, and the page
// stops its run first when it goes away.
#include <arpa/inet.h>

#include <compat/file_dialog.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "devsim/package_digest.h"
#include "dlgbatchwnd.h"
#include "dlgbatproupgrade.h"
#include "forwarders/forwarders.h"
#include "support/proc_counts.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "upgrade_tab_fixture.h"

namespace fs = std::filesystem;

namespace {

// Fleet devices with a camera each (IPv4 records; 1 and 5 share a type, 2, 3 and 6 have others).
constexpr size_t kCams[] = {1, 2, 3, 5, 6};
constexpr size_t kRefusing = 3;  // refuses the prepare request

class UpgradePageSdkTest : public UpgradePageTest {
protected:
    void TearDown() override {
        if (m_wnd != nullptr) {
            m_wnd->close();
            m_wnd.reset();  // the page's run ends before the library goes
        }
        VYK_ReleaseDll(nullptr);
        m_cameras.clear();
        g_bSdkUpload = 0;
        UpgradeTabTest::TearDown();
    }

    // The program folder of the test: the program's own files, the client library and a
    // config.ini that selects the client-library road.
    void UseSdkProgramFolder() {
        for (const auto& entry : fs::directory_iterator(QUORVELIN_BIN_DIR)) {
            fs::create_symlink(entry.path(), fs::path(m_program.Path()) / entry.path().filename());
        }
        fs::remove(fs::path(m_program.Path()) / "config.ini");
        std::ofstream(fs::path(m_program.Path()) / "config.ini") << "[SdkUpload]\nSdkUpload=1\n";
        fs::remove(fs::path(m_program.Path()) / "libvopkit.so");
        fs::create_symlink(VOPKIT_SO, fs::path(m_program.Path()) / "libvopkit.so");
        SetAppDirA(m_program.Path() + "/");
        int error = 1;
        ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1) << error;
    }

    // One camera per device address, all on one port.
    void StartCameras() {
        for (int attempt = 0; attempt < 5 && m_cameras.size() < std::size(kCams); ++attempt) {
            m_cameras.clear();
            try {
                uint16_t port = 0;
                for (const size_t i : kCams) {
                    in_addr a{htonl(profiles_[i].ip)};
                    char text[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, &a, text, sizeof(text));
                    devsim::CameraSettings settings;
                    settings.address = text;
                    settings.port = port;
                    settings.password = devsim::kGeneratedPassword;
                    m_cameras.push_back(std::make_unique<devsim::CameraServer>(settings));
                    port = m_cameras.front()->Port();
                }
            } catch (const std::runtime_error&) {
                m_cameras.clear();  // the port was taken on another address: another port
            }
        }
        ASSERT_EQ(m_cameras.size(), std::size(kCams));
        for (auto& camera : m_cameras) {
            camera->Upgrade().SetScript(
                {.preparePolls = 0, .burnPolls = 1, .holdPrepare = true, .holdBurn = true});
        }
    }

    CDlgBatProUpgrade& OpenUpgradeTab() {
        m_upgrade = OpenTab<CDlgBatProUpgrade>(BATTAB_UPGRADE);
        TSdkUploadOptions options;
        options.port = m_cameras.front()->Port();
        options.pollInterval = std::chrono::hours(1);  // only the test moves the polls on
        m_upgrade->SetSdkUploadOptions(options);
        return *m_upgrade;
    }

    static bool Until(const std::function<bool()>& cond) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return cond();
        });
    }
    // Ends the run's pause as soon as it pauses; then waits until that poll is done.
    bool PollOnce() {
        CSdkUploadRun* run = m_upgrade->SdkRun();
        return run != nullptr && Until([&] { return run->PollNow(); }) &&
               Until([&] { return run->Pausing() || !run->Running(); });
    }

    // Camera c takes its package: "prepare" while held there, "uploading" once the package
    // arrived, "complete" when it is idle again.
    void FollowUpgrade(size_t c) {
        ShowPrepare(c);
        FinishUpgrade(c);
    }
    // Camera c was asked to prepare and holds there; its row shows it.
    void ShowPrepare(size_t c) {
        devsim::CameraUpgrade& upgrade = m_cameras[c]->Upgrade();
        ASSERT_TRUE(Until([&] { return upgrade.Phase() == devsim::UpgradePhase::kPrepared; }));
        ASSERT_TRUE(PollOnce());
        ASSERT_TRUE(Until([&] { return Text(kCams[c]) == "prepare"; }));
    }
    // Camera c, prepared, takes its package and ends idle.
    void FinishUpgrade(size_t c) {
        devsim::CameraUpgrade& upgrade = m_cameras[c]->Upgrade();
        upgrade.SetHolds(false, true);
        ASSERT_TRUE(Until([&] {
            return upgrade.Phase() == devsim::UpgradePhase::kBurning &&
                   upgrade.LoginQueriesAnsweredUploading() >= 2;
        }));
        ASSERT_TRUE(PollOnce());
        ASSERT_TRUE(Until([&] { return Text(kCams[c]) == "uploading"; }));
        upgrade.SetHolds(false, false);
        ASSERT_TRUE(PollOnce());
        ASSERT_TRUE(Until([&] { return Text(kCams[c]) == "complete"; }));
    }

    testsupport::TempDir m_program;
    std::vector<std::unique_ptr<devsim::CameraServer>> m_cameras;
};

TEST_F(UpgradePageSdkTest, FiveCamerasOneAfterTheOtherOneRefusingThePrepare) {
    OpenMainWithFleet();
    StartCameras();
    UseSdkProgramFolder();
    m_cameras[2]->Upgrade().SetFaults({.refusePrepareStatus = 5});
    static_assert(kCams[2] == kRefusing);
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    EXPECT_EQ(g_bSdkUpload, 1);
    EXPECT_EQ(page.Control(CDlgBatPro::IDC_SEND)->property("text").toString(), Bat("idsdkupgrade"));
    for (const size_t i : kCams) {
        ASSERT_GE(Row(i), 0) << i;
        page.List().SetCheck(Row(i), true);
    }
    // Device 1's type takes its own package, every other type the one that fits any device.
    Choose({MakePackage("a.pkg", "HW0001&8.1.0.0", 150000),
            MakePackage("any.tar", "888&8.1.0.0", 230000)});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ASSERT_TRUE(page.Control(CDlgBatPro::IDC_SEND)->isEnabled());
    ClickSend(page);
    ASSERT_NE(page.SdkRun(), nullptr);
    EXPECT_TRUE(page.SdkRun()->Running());
    EXPECT_TRUE(page.Control(CDlgBatPro::IDC_UNLOCK)->isEnabled());
    EXPECT_EQ(page.FtpServiceCount(), 0u);  // nothing of the FTP road runs

    FollowUpgrade(0);
    FollowUpgrade(1);
    for (int i = 0; i < CSdkUploadRun::kIdlePollsBeforeFailure; ++i) {
        ASSERT_TRUE(PollOnce());
    }
    ASSERT_TRUE(Until([&] { return Text(kRefusing) == Bat("setfail"); }));
    FollowUpgrade(3);
    FollowUpgrade(4);
    ASSERT_TRUE(Until([&] { return !page.SdkRun()->Running(); }));
    EXPECT_TRUE(Until([&] { return !page.Control(CDlgBatPro::IDC_UNLOCK)->isEnabled(); }));

    for (size_t c = 0; c < std::size(kCams); ++c) {
        const size_t i = kCams[c];
        if (i == kRefusing) {
            EXPECT_EQ(m_cameras[c]->Upgrade().UploadsReceived(), 0u);
            continue;
        }
        // The package the page chose for the device's type, byte for byte.
        const QString type =
            QString::fromStdString(GetDevTypeName(*page.DevView().GetItemOfRow(Row(i)), "?"));
        const auto name = page.TypePackages().find(type);
        const std::string expected = m_contents.at(
            name != page.TypePackages().end() ? name->second.toStdString() : std::string("a.pkg"));
        const auto upload = m_cameras[c]->Upgrade().LastUpload();
        ASSERT_TRUE(upload.has_value()) << i;
        EXPECT_TRUE(upload->complete) << upload->problem;
        EXPECT_EQ(upload->packageBytes, expected.size()) << i;
        EXPECT_EQ(upload->packageDigest, devsim::PackageDigest(expected)) << i;
        EXPECT_EQ(m_cameras[c]->Upgrade().UploadsReceived(), 1u) << i;
        EXPECT_EQ(Text(i), "complete") << i;
    }
    // Device 1 got its own type's package, device 2 the other one.
    EXPECT_EQ(m_cameras[0]->Upgrade().LastUpload()->packageDigest,
              devsim::PackageDigest(m_contents.at("a.pkg")));
    EXPECT_EQ(m_cameras[1]->Upgrade().LastUpload()->packageDigest,
              devsim::PackageDigest(m_contents.at("any.tar")));
}

TEST_F(UpgradePageSdkTest, CancelFinishesTheCameraUnderWayAndStartsNoOther) {
    OpenMainWithFleet();
    StartCameras();
    UseSdkProgramFolder();
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    // Cameras 0, 1 and 3, in row order.
    for (const size_t i : {kCams[0], kCams[1], kCams[3]}) {
        page.List().SetCheck(Row(i), true);
    }
    Choose({MakePackage("any.tar", "888&8.1.0.0", 120000)});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    auto* cancel = qobject_cast<QPushButton*>(page.Control(CDlgBatPro::IDC_UNLOCK));
    ASSERT_TRUE(cancel->isEnabled());
    ShowPrepare(0);

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_EQ(Text(kCams[0]), "prepare");
    EXPECT_EQ(Text(kCams[1]), Bat("idnoupgrade"));
    EXPECT_EQ(Text(kCams[3]), Bat("idnoupgrade"));
    // The camera under way gets its whole package; then the run ends.
    FinishUpgrade(0);
    ASSERT_TRUE(Until([&] { return !page.SdkRun()->Running(); }));
    const auto upload = m_cameras[0]->Upgrade().LastUpload();
    ASSERT_TRUE(upload.has_value());
    EXPECT_TRUE(upload->complete) << upload->problem;
    EXPECT_EQ(upload->packageDigest, devsim::PackageDigest(m_contents.at("any.tar")));
    for (const size_t c : {1u, 3u}) {
        EXPECT_TRUE(m_cameras[c]->Journal().empty()) << "camera " << c << " was not started";
        EXPECT_EQ(Text(kCams[c]), Bat("idnoupgrade"));
    }
    EXPECT_FALSE(cancel->isEnabled());
}

TEST_F(UpgradePageSdkTest, ClosingTheWindowMidRunEndsTheRunFirst) {
    OpenMainWithFleet();
    QCoreApplication::processEvents();
    const size_t baseThreads = testsupport::ThreadsOutsideQtPool();
    StartCameras();
    UseSdkProgramFolder();
    CDlgBatProUpgrade& page = OpenUpgradeTab();
    page.List().SetCheck(Row(kCams[0]), true);
    page.List().SetCheck(Row(kCams[1]), true);
    Choose({MakePackage("any.tar", "888&8.1.0.0", 120000)});
    ::TypePassword(page, devsim::kGeneratedPassword);
    ClickSend(page);
    ASSERT_TRUE(
        Until([&] { return m_cameras[0]->Upgrade().Phase() == devsim::UpgradePhase::kPrepared; }));
    ASSERT_TRUE(PollOnce());
    ASSERT_TRUE(Until([&] { return Text(kCams[0]) == "prepare"; }));

    m_wnd->close();
    m_wnd.reset();  // the page goes away while its worker pauses for an hour
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_cameras[1]->Journal().empty()) << "no further device was started";
    VYK_ReleaseDll(nullptr);
    m_cameras.clear();
    EXPECT_TRUE(testsupport::WaitFor([&] {
        return testsupport::ThreadsOutsideQtPool() <= baseThreads;
    })) << testsupport::ThreadsOutsideQtPool()
        << " threads, " << baseThreads << " before";
}

}  // namespace
