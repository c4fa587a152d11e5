// A firmware upgrade as a caller runs it through the loaded library, against the simulated
// camera: start, handle, login, VYK_SysUpload of a 50 MiB package, VYK_SysUploadState followed
// through "prepare", "uploading" and "idel", logout, release; then a second start and upgrade.
// The upload as the camera received it is checked byte for byte by Python's own multipart
// parser, and the camera's digest of the package against the package.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "devsim/camera_server.h"
#include "devsim/package_digest.h"
#include "support/package_bytes.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/vopkit_so.h"
#include "vopkit/vykupgrade.h"

namespace {

using InitDllFn = int (*)(int, uint8_t, int*);
using ReleaseDllFn = int (*)();
using CreateHandleFn = int (*)(uint32_t, uint16_t, const char*, const char*);
using LoginFn = int (*)(int*, const char*, const char*, int*);
using LogoutFn = int (*)(int*, int*);
using SysUploadFn = int (*)(int*, const TUpgradeParam*, int, int*);
using SysUploadStateFn = int (*)(int*, TUploadStateInfo*, int, int*);

constexpr char kAddress[] = "127.0.0.6";
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "Firmw4re-pw";
constexpr int kUntouched = -77;

// Waits until the condition holds; a guard against a hang, not a measure of speed.
bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 6000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class E2eUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        initDll = lib.Get<InitDllFn>("VYK_InitDll");
        releaseDll = lib.Get<ReleaseDllFn>("VYK_ReleaseDll");
        createHandle = lib.Get<CreateHandleFn>("VYK_CreateHandle");
        login = lib.Get<LoginFn>("VYK_Login");
        logout = lib.Get<LogoutFn>("VYK_Logout");
        sysUpload = lib.Get<SysUploadFn>("VYK_SysUpload");
        sysUploadState = lib.Get<SysUploadStateFn>("VYK_SysUploadState");
        ASSERT_TRUE(initDll && releaseDll && createHandle && login && logout && sysUpload &&
                    sysUploadState);
        devsim::CameraSettings settings;
        settings.address = kAddress;
        settings.user = kUser;
        settings.password = kPassword;
        camera = std::make_unique<devsim::CameraServer>(settings);
    }

    // One upgrade of the package as the main program runs it; the states the caller saw, each
    // run of one state counted once.
    std::vector<std::string> Upgrade(const std::string& packagePath) {
        std::vector<std::string> seen;
        devsim::CameraUpgrade& upgrade = camera->Upgrade();
        upgrade.SetScript({.preparePolls = 0,
                           .burnPolls = 1,
                           .holdPrepare = true,
                           .holdBurn = true,
                           .rawUploadFile = dir.Add("request.bin")});
        int error = kUntouched;
        EXPECT_EQ(initDll(0, 0, &error), 1);
        in_addr a{};
        inet_pton(AF_INET, kAddress, &a);
        int handle = createHandle(ntohl(a.s_addr), camera->Port(), kUser, kPassword);
        EXPECT_EQ(handle, 1);
        EXPECT_EQ(login(&handle, kUser, kPassword, &error), 1);

        TUpgradeParam param{};
        param.value1 = 0x20E00;
        param.value2 = 0x4400;
        std::strncpy(param.packagePath, packagePath.c_str(), sizeof(param.packagePath) - 1);
        EXPECT_EQ(sysUpload(&handle, &param, 0, &error), 1);
        EXPECT_TRUE(WaitFor([&] { return upgrade.Phase() != devsim::UpgradePhase::kIdle; }));

        // The caller's poll, as the main program's (there every 5 s).
        const auto poll = [&]() -> std::string {
            TUploadStateInfo info{};
            int err = kUntouched;
            if (sysUploadState(&handle, &info, sizeof(info), &err) != 1) {
                return {};
            }
            const std::string state(info.state, strnlen(info.state, sizeof(info.state)));
            if (seen.empty() || seen.back() != state) {
                seen.push_back(state);
            }
            return state;
        };
        EXPECT_TRUE(WaitFor([&] { return poll() == "prepare"; }));
        upgrade.SetHolds(false, true);
        EXPECT_TRUE(WaitFor([&] {
            return poll() == "uploading" && upgrade.Phase() == devsim::UpgradePhase::kBurning;
        }));
        // The worker's own queries (they carry the login as their body) have been answered
        // "uploading" twice, before its upload and after it: the worker has finished.
        EXPECT_TRUE(WaitFor([&] { return upgrade.LoginQueriesAnsweredUploading() >= 2; }));
        upgrade.SetHolds(false, false);
        EXPECT_TRUE(WaitFor([&] { return poll() == "idel"; }));

        EXPECT_EQ(logout(&handle, &error), 1);
        EXPECT_EQ(releaseDll(), 1);
        EXPECT_EQ(error, kUntouched);
        return seen;
    }

    // The camera's last upload, checked by the camera and by Python's multipart parser.
    void ExpectPackageArrived(const std::string& packagePath, const std::string& bytes) {
        const auto upload = camera->Upgrade().LastUpload();
        ASSERT_TRUE(upload.has_value());
        EXPECT_TRUE(upload->complete) << upload->problem;
        EXPECT_EQ(upload->packageBytes, bytes.size());
        EXPECT_EQ(upload->packageDigest, devsim::PackageDigest(bytes));

        // The raw request as the camera wrote it while it arrived.
        const std::string request = dir.Add("request.bin");
        const std::string verdict = dir.Add("verdict.txt");
        EXPECT_EQ(testsupport::RunTool({"python3", MULTIPART_CHECK, request, packagePath},
                                       "/dev/null", verdict),
                  0)
            << testsupport::ReadFileBytes(verdict);
        EXPECT_EQ(testsupport::ReadFileBytes(verdict), "ok\n");
    }

    VopkitLibrary lib{VOPKIT_SO};
    InitDllFn initDll = nullptr;
    ReleaseDllFn releaseDll = nullptr;
    CreateHandleFn createHandle = nullptr;
    LoginFn login = nullptr;
    LogoutFn logout = nullptr;
    SysUploadFn sysUpload = nullptr;
    SysUploadStateFn sysUploadState = nullptr;
    testsupport::TempDir dir;
    std::unique_ptr<devsim::CameraServer> camera;
};

TEST_F(E2eUpgrade, FiftyMegabytePackageThenASecondUpgradeAfterARestart) {
    const std::vector<std::string> states = {"prepare", "uploading", "idel"};

    const std::string first = testsupport::PackageBytes(50u * 1024 * 1024, 0x9E3779B9u);
    const std::string firstPath = dir.Add("first.pkg");
    testsupport::WriteFileBytes(firstPath, first);
    EXPECT_EQ(Upgrade(firstPath), states);
    ExpectPackageArrived(firstPath, first);

    camera->Upgrade().Reset();
    camera->ClearJournal();
    const std::string second = testsupport::PackageBytes(3u * 1024 * 1024 + 17, 0x85EBCA6Bu);
    const std::string secondPath = dir.Add("second.pkg");
    testsupport::WriteFileBytes(secondPath, second);
    EXPECT_EQ(Upgrade(secondPath), states);
    ExpectPackageArrived(secondPath, second);
}

}  // namespace
