#pragma once
// Shared set-up of the firmware-upgrade tests: the library started with short time limits, a
// simulated camera logged in, and packages written to a temporary folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ample_timings.h"
#include "core/httpsession.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "core/os/ostimer.h"
#include "devsim/camera_server.h"
#include "requests/management/upgrade_registry.h"
#include "support/proc_counts.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "vopkit/vykhandle.h"
#include "vopkit/vykinit.h"
#include "vopkit/vykupgrade.h"

namespace upgradetest {

inline constexpr char kAddress[] = "127.0.0.3";
inline constexpr char kUser[] = "admin";
inline constexpr char kPassword[] = "Upgr4de-pw";
inline constexpr int kUntouched = -77;
inline constexpr uint32_t kPollPauseMs = 20;

inline uint32_t HostIp(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

// Package bytes that hold CR, LF and hyphens among others, the same for the same size.
inline std::string PackageBytes(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 0x2545F491u ^ static_cast<uint32_t>(size);
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        const uint8_t b = static_cast<uint8_t>(x);
        bytes[i] = static_cast<char>(b % 7 == 0 ? "\r\n-"[b % 3] : b);
    }
    return bytes;
}

// The head the library writes before a body of contentLength bytes (none when 0).
inline std::string Head(const std::string& requestLine, size_t contentLength) {
    std::string head = requestLine +
                       "\r\nHost:www.vopkit.org\r\nUser-agent:Mozilla/4.0\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n";
    if (contentLength > 0) {
        head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    }
    return head + "Accept-language:zh-cn,cn\r\nReferer: vopkit\r\nConnecton:Keep-Alive\r\n\r\n";
}

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        baseThreads = testsupport::Threads();
        OsTimerSetPauses(0, 0);
        // The camera answers within these limits however busy the machine is; a test that
        // wants a limit to end an exchange shortens it.
        HttpTimings t;
        vopkittest::MakeAmple(&t);
        t.connectPauseMs = 20;
        t.uploadWaitMs = 200;
        SetHttpTimings(t);
        SetUpgradeTimes({kPollPauseMs, 2000});
        devsim::CameraSettings s;
        s.address = kAddress;
        s.user = kUser;
        s.password = kPassword;
        camera = std::make_unique<devsim::CameraServer>(s);
        int error = kUntouched;
        ASSERT_EQ(VYK_InitDll(0, 0, &error), 1);
        handle = VYK_CreateHandle(HostIp(kAddress), camera->Port(), kUser, kPassword);
        ASSERT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 1);
        ASSERT_TRUE(CAucManager::Instance()->GetAucInfo(HostIp(kAddress), camera->Port(), &auth));
        camera->ClearJournal();
    }
    void TearDown() override {
        VYK_ReleaseDll();
        camera.reset();
        ResetUpgradeTimes();
        ResetHttpTimings();
        OsTimerSetPauses(kTimerStartPauseMs, kTimerEndPauseMs);
    }

    // Writes a package of that many bytes; its path.
    std::string Package(size_t size, const char* name = "fw.pkg") {
        const std::string path = dir.Add(name);
        testsupport::WriteFileBytes(path, PackageBytes(size));
        return path;
    }

    int StartUpload(const std::string& path) {
        TUpgradeParam param{};
        param.value1 = 0x20E00;
        param.value2 = 0x4400;
        std::strncpy(param.packagePath, path.c_str(), sizeof(param.packagePath) - 1);
        int error = kUntouched;
        const int result = VYK_SysUpload(&handle, &param, 0, &error);
        EXPECT_EQ(error, kUntouched);
        return result;
    }

    // Waits (a failure guard, not a measure) until no upgrade task is left.
    void WaitWorkers() { ASSERT_TRUE(SysUpgrade_WaitIdle(60000)); }

    // Waits (a failure guard) until the camera has finished reading `uploads` uploads: the
    // worker may end before the camera has read all it sent.
    void WaitCameraUploads(size_t uploads) {
        for (int i = 0; i < 6000; ++i) {
            const auto last = camera->Upgrade().LastUpload();
            if (camera->Upgrade().UploadsReceived() >= uploads && last.has_value() &&
                camera->Upgrade().Phase() != devsim::UpgradePhase::kReceiving) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the camera did not finish the upload";
    }

    // The requests the camera received whose request line names the path.
    std::vector<std::string> Requests(const std::string& pathInLine) const {
        std::vector<std::string> out;
        for (const std::string& r : camera->Journal()) {
            if (r.substr(0, r.find("\r\n")).find(pathInLine) != std::string::npos) {
                out.push_back(r);
            }
        }
        return out;
    }

    // The request lines of the journal, in order.
    std::vector<std::string> RequestLines() const {
        std::vector<std::string> out;
        for (const std::string& r : camera->Journal()) {
            out.push_back(r.substr(0, r.find("\r\n")));
        }
        return out;
    }

    size_t baseThreads = 0;
    testsupport::TempDir dir;
    std::unique_ptr<devsim::CameraServer> camera;
    int handle = 0;
    std::string auth;  // the login's authentication text
};

inline constexpr char kPrepareLine[] = "POST /zuvapi/system/upgrade/prepareupgrade HTTP/1.1";
inline constexpr char kStateLine[] = "POST //zuvapi//system//upgrade//statequery HTTP/1.1";
inline constexpr char kUploadLine[] = "POST //zuvapi//system//upgrade//uploadfromfile HTTP/1.1";

}  // namespace upgradetest
