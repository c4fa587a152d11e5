// Configuration files moved through the loaded library, as a caller runs it, against the
// simulated camera: uploads and downloads of 1 byte, 1 MiB and 20 MiB, byte for byte.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "devsim/camera_server.h"
#include "support/temp_dir.h"
#include "support/vopkit_so.h"
#include "vopkit/vykcfgfile.h"

namespace {

using InitDllFn = int (*)(int, uint8_t, int*);
using ReleaseDllFn = int (*)();
using CreateHandleFn = int (*)(uint32_t, uint16_t, const char*, const char*);
using LoginFn = int (*)(int*, const char*, const char*, int*);
using LogoutFn = int (*)(int*, int*);
using ConfigFn = int (*)(int*, const TConfigFileInfo*, int, int*);

constexpr char kAddress[] = "127.0.0.7";
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "Config-pw9";
constexpr int kUntouched = -77;
// A chunk whose upload request fits the library's 1024-byte buffer.
constexpr uint32_t kChunk = 240;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Bytes of every value, in an order no chunk length repeats.
std::string Bytes(size_t n, uint32_t seed) {
    std::string out(n, '\0');
    uint32_t x = seed;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 7);
    }
    return out;
}

TConfigFileInfo Info(const std::string& path, size_t length) {
    TConfigFileInfo info{};
    info.filelength = static_cast<uint32_t>(length);
    info.sendlenmax = kChunk;
    path.copy(info.path, sizeof(info.path) - 1);
    return info;
}

class E2eCfgFile : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        const auto initDll = lib.Get<InitDllFn>("VYK_InitDll");
        const auto createHandle = lib.Get<CreateHandleFn>("VYK_CreateHandle");
        const auto login = lib.Get<LoginFn>("VYK_Login");
        upload = lib.Get<ConfigFn>("VYK_ConfigUpload");
        download = lib.Get<ConfigFn>("VYK_ConfigDownload");
        ASSERT_TRUE(initDll && createHandle && login && upload && download);
        devsim::CameraSettings settings;
        settings.address = kAddress;
        settings.user = kUser;
        settings.password = kPassword;
        camera = std::make_unique<devsim::CameraServer>(settings);

        int error = kUntouched;
        ASSERT_EQ(initDll(0, 0, &error), 1);
        in_addr a{};
        inet_pton(AF_INET, kAddress, &a);
        handle = createHandle(ntohl(a.s_addr), camera->Port(), kUser, kPassword);
        ASSERT_EQ(login(&handle, kUser, kPassword, &error), 1);
    }
    void TearDown() override {
        int error = kUntouched;
        if (const auto logout = lib.Get<LogoutFn>("VYK_Logout")) {
            logout(&handle, &error);
        }
        if (const auto releaseDll = lib.Get<ReleaseDllFn>("VYK_ReleaseDll")) {
            releaseDll();
        }
        camera.reset();
    }

    VopkitLibrary lib{VOPKIT_SO};
    ConfigFn upload = nullptr;
    ConfigFn download = nullptr;
    std::unique_ptr<devsim::CameraServer> camera;
    testsupport::TempDir dir;
    int handle = 0;
};

TEST_P(E2eCfgFile, UploadAndDownloadByteForByte) {
    const size_t size = GetParam();
    const std::string bytes = Bytes(size, 0x9E3779B9u ^ static_cast<uint32_t>(size));
    const std::string source = dir.Add("source.cfg");
    std::ofstream(source, std::ios::binary) << bytes;

    int error = kUntouched;
    const TConfigFileInfo up = Info(source, size);
    ASSERT_EQ(upload(&handle, &up, 0, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(camera->ConfigFile().UploadChunks(), (size + kChunk - 1) / kChunk);
    ASSERT_TRUE(camera->ConfigFile().File() == bytes) << "the camera's file differs";

    // Back again, into a file that held something else.
    const std::string target = dir.Add("target.cfg");
    std::ofstream(target, std::ios::binary) << "previous contents of the local file";
    const TConfigFileInfo down = Info(target, 0);
    ASSERT_EQ(download(&handle, &down, 0, &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(camera->ConfigFile().DownloadChunks(),
              (size + devsim::kDefaultConfigChunk - 1) / devsim::kDefaultConfigChunk);
    EXPECT_TRUE(ReadFile(target) == bytes) << "the downloaded file differs";
}

INSTANTIATE_TEST_SUITE_P(Sizes, E2eCfgFile,
                         ::testing::Values(size_t{1}, size_t{1} << 20, size_t{20} << 20),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

}  // namespace
