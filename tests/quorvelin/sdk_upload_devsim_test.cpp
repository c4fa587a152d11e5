// The firmware upload through the client library end to end: the program's forwarders, the real
// libvopkit.so loaded from the program folder and simulated cameras on loopback. Five cameras,
// one refusing the prepare request and one with another password: the others get their packages
// byte for byte and are followed to idle, each row shows its outcome and the run ends. Stopping
// a run mid-way leaves no thread behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "devsim/package_digest.h"
#include "forwarders/forwarders.h"
#include "public.h"
#include "sdk_upload_fixture.h"
#include "support/package_bytes.h"
#include "support/proc_counts.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kAddresses[] = {"127.0.31.1", "127.0.31.2", "127.0.31.3", "127.0.31.4",
                                      "127.0.31.5"};
constexpr int kRows[] = {0, 1, 3, 4, 6};
constexpr const char* kPassword = "Upl0ad-pw";

uint32_t HostOrder(const char* address) {
    in_addr a{};
    inet_pton(AF_INET, address, &a);
    return ntohl(a.s_addr);
}

class SdkUploadDevsimTest : public SdkUploadTest {
protected:
    void SetUp() override {
        SdkUploadTest::SetUp();
        QCoreApplication::processEvents();
        m_baseThreads = testsupport::CountEntries("/proc/self/task");
        StartCameras();
        // The program folder holds the client library, loaded as the program loads it.
        std::filesystem::create_symlink(VOPKIT_SO, m_dir.Add("libvopkit.so"));
        SetAppDirA(m_dir.Path() + "/");
        int error = 1;
        ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1) << error;
        for (size_t i = 0; i < std::size(kAddresses); ++i) {
            m_packages.push_back(testsupport::PackageBytes(200 * 1024 + 4099 * i, 0x9E3779B9u + i));
            const std::string path = m_dir.Add("cam" + std::to_string(i) + ".pkg");
            testsupport::WriteFileBytes(path, m_packages.back());
            m_page.devices.push_back(
                {kRows[i], HostOrder(kAddresses[i]), QString::fromStdString(path)});
        }
        m_page.password = kPassword;
    }

    void TearDown() override {
        VYK_ReleaseDll(nullptr);
        m_cameras.clear();
        SdkUploadTest::TearDown();
    }

    // One camera per address, all on the same port (the run talks to one port, as to port 80).
    void StartCameras() {
        for (int attempt = 0; attempt < 5 && m_cameras.size() < std::size(kAddresses); ++attempt) {
            m_cameras.clear();
            try {
                uint16_t port = 0;
                for (const char* address : kAddresses) {
                    devsim::CameraSettings settings;
                    settings.address = address;
                    settings.port = port;
                    settings.user = "admin";
                    settings.password = kPassword;
                    m_cameras.push_back(std::make_unique<devsim::CameraServer>(settings));
                    port = m_cameras.front()->Port();
                }
            } catch (const std::runtime_error&) {
                m_cameras.clear();  // the port was taken on another address: another port
            }
        }
        ASSERT_EQ(m_cameras.size(), std::size(kAddresses));
        for (auto& camera : m_cameras) {
            camera->Upgrade().SetScript(
                {.preparePolls = 0, .burnPolls = 1, .holdPrepare = true, .holdBurn = true});
        }
    }

    uint16_t Port() const { return m_cameras.front()->Port(); }

    // Follows one camera that takes its package: the row shows "prepare" while the camera is
    // held there, "uploading" once the package arrived, "complete" when the camera is idle.
    void FollowUpgrade(CSdkUploadRun& run, size_t i) {
        devsim::CameraUpgrade& upgrade = m_cameras[i]->Upgrade();
        const int row = kRows[i];
        ASSERT_TRUE(Until([&] { return upgrade.Phase() == devsim::UpgradePhase::kPrepared; }));
        ASSERT_TRUE(PollOnce(run));
        ASSERT_TRUE(Until([&] { return m_page.Text(row) == "prepare"; }));
        upgrade.SetHolds(false, true);
        // The library's worker has uploaded and seen the camera take the package.
        ASSERT_TRUE(Until([&] {
            return upgrade.Phase() == devsim::UpgradePhase::kBurning &&
                   upgrade.LoginQueriesAnsweredUploading() >= 2;
        }));
        ASSERT_TRUE(PollOnce(run));
        ASSERT_TRUE(Until([&] { return m_page.Text(row) == "uploading"; }));
        upgrade.SetHolds(false, false);
        ASSERT_TRUE(PollOnce(run));
        ASSERT_TRUE(Until([&] { return m_page.Text(row) == "complete"; }));
    }

    testsupport::TempDir m_dir;
    size_t m_baseThreads = 0;
    std::vector<std::unique_ptr<devsim::CameraServer>> m_cameras;
    std::vector<std::string> m_packages;
};

TEST_F(SdkUploadDevsimTest, FiveCamerasOneRefusingThePrepareOneWithAnotherPassword) {
    m_cameras[1]->Upgrade().SetFaults({.refusePrepareStatus = 5});
    m_cameras[2]->SetCredentials("admin", "An0ther-pw");
    CSdkUploadRun run(m_page, ForwarderSdkCalls(), ManualPolls(Port()));
    ASSERT_TRUE(run.Start());

    FollowUpgrade(run, 0);
    // Refused: the camera stays idle, which is a failure, never "complete".
    for (int i = 0; i < CSdkUploadRun::kIdlePollsBeforeFailure; ++i) {
        ASSERT_TRUE(PollOnce(run));
    }
    ASSERT_TRUE(Until([&] { return m_page.Text(kRows[1]) == Bat("setfail"); }));
    // Another password: the login fails and the run goes on by itself.
    ASSERT_TRUE(Until([&] { return m_page.Text(kRows[2]) == Bat("authenfail"); }));
    FollowUpgrade(run, 3);
    FollowUpgrade(run, 4);
    ASSERT_TRUE(Until([&] { return m_page.doneCount == 1; }));
    EXPECT_FALSE(run.Running());

    const std::vector<QString> upgraded = {"准备升级", "prepare", "uploading", "complete"};
    for (size_t i : {0u, 3u, 4u}) {
        EXPECT_EQ(m_page.texts[kRows[i]], upgraded) << i;
        const auto upload = m_cameras[i]->Upgrade().LastUpload();
        ASSERT_TRUE(upload.has_value()) << i;
        EXPECT_TRUE(upload->complete) << upload->problem;
        EXPECT_EQ(upload->packageBytes, m_packages[i].size()) << i;
        EXPECT_EQ(upload->packageDigest, devsim::PackageDigest(m_packages[i])) << i;
        EXPECT_EQ(m_cameras[i]->Upgrade().UploadsReceived(), 1u) << i;
    }
    EXPECT_EQ(m_page.texts[kRows[1]], (std::vector<QString>{"准备升级", Bat("setfail")}));
    EXPECT_EQ(m_cameras[1]->Upgrade().UploadsReceived(), 0u);
    EXPECT_EQ(m_page.texts[kRows[2]], (std::vector<QString>{Bat("authenfail")}));
    EXPECT_FALSE(m_cameras[2]->Upgrade().LastPrepare().has_value());
}

TEST_F(SdkUploadDevsimTest, StopMidRunLeavesNoThread) {
    auto run = std::make_unique<CSdkUploadRun>(m_page, ForwarderSdkCalls(), ManualPolls(Port()));
    ASSERT_TRUE(run->Start());
    ASSERT_TRUE(
        Until([&] { return m_cameras[0]->Upgrade().Phase() == devsim::UpgradePhase::kPrepared; }));
    ASSERT_TRUE(PollOnce(*run));
    ASSERT_TRUE(Until([&] { return m_page.Text(kRows[0]) == "prepare"; }));

    run.reset();  // the page goes away mid-run; the worker pauses for an hour
    QCoreApplication::processEvents();
    EXPECT_EQ(m_page.doneCount, 0);
    EXPECT_TRUE(m_cameras[1]->Journal().empty()) << "no further device was started";

    VYK_ReleaseDll(nullptr);
    m_cameras.clear();
    EXPECT_EQ(testsupport::SettledThreads(m_baseThreads), m_baseThreads);
}

}  // namespace
