// The library's start and release: what each brings up and takes down, in which order, the
// restart without leaks, and what the exports answer before the start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/connectmgr.h"
#include "core/httpsession.h"
#include "core/interfacenormal.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "core/os/osshell.h"
#include "core/os/ostimer.h"
#include "core/relaylocks.h"
#include "core/vykstate.h"
#include "support/proc_counts.h"
#include "vopkit/osapi.h"
#include "vopkit/vykconnect.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykhandle.h"
#include "vopkit/vykinit.h"
#include "vopkit/vykupgrade.h"

namespace {

constexpr int kUntouched = -77;

// A port on the loopback interface that nothing uses right now, below the range the system
// hands out for outgoing connections (so that no other test's connection takes it meanwhile)
// and above the shell's fallback range.
uint16_t FreeLoopbackPort() {
    for (uint16_t port = static_cast<uint16_t>(20000 + getpid() % 10000); port < 32000; ++port) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
        close(fd);
        if (free) {
            return port;
        }
    }
    return 0;
}

// What is up of the library's parts, in start order.
struct TParts {
    bool osLayer, pools, sockets, interface, login, connect, videoLock, metaLock, started;
};

TParts Parts() {
    return {IsOsApi_Initd() != 0,
            CMemeryManager::IsReady(),
            CHttpPro::IsStarted(),
            InterfaceNormal_Get() != nullptr,
            CAucManager::Instance() != nullptr,
            CConnectMgr::Instance() != nullptr,
            RelayLocks_Video() != nullptr,
            RelayLocks_Meta() != nullptr,
            VykIsStarted()};
}

void ExpectAll(const TParts& p, bool up) {
    EXPECT_EQ(p.osLayer, up);
    EXPECT_EQ(p.pools, up);
    EXPECT_EQ(p.sockets, up);
    EXPECT_EQ(p.interface, up);
    EXPECT_EQ(p.login, up);
    EXPECT_EQ(p.connect, up);
    EXPECT_EQ(p.videoLock, up);
    EXPECT_EQ(p.metaLock, up);
    EXPECT_EQ(p.started, up);
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class InitTest : public ::testing::Test {
protected:
    void TearDown() override {
        InterfaceNormal_FailAllocations(0);
        VYK_ReleaseDll();
        OsTimerSetPauses(kTimerStartPauseMs, kTimerEndPauseMs);
    }
};

TEST_F(InitTest, StartBringsThePartsUpInOrderAndReleaseTakesThemAllDown) {
    const uint16_t port = FreeLoopbackPort();
    int error = kUntouched;
    testing::internal::CaptureStdout();
    ASSERT_EQ(VYK_InitDll(port, 0, &error), 1);
    const std::vector<std::string> lines = Lines(testing::internal::GetCapturedStdout());
    EXPECT_EQ(error, kUntouched);
    ExpectAll(Parts(), true);

    // The start's own lines, in the order of its steps.
    const std::vector<std::string> steps = {"CMemeryManager Init",   "CHttpPro Init",
                                            "CInterfaceNormal Init", "CAucManager Init",
                                            "CConnectMgr Init",      "VYK_InitDll success"};
    std::vector<std::string> seen;
    for (const std::string& line : lines) {
        if (std::find(steps.begin(), steps.end(), line) != steps.end()) {
            seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, steps);

    // The shell listens on the given port of the loopback interface only.
    EXPECT_EQ(OsShellPort(), port);
    sockaddr_in bound{};
    socklen_t len = sizeof(bound);
    ASSERT_EQ(getsockname(OsShellListenSocket(), reinterpret_cast<sockaddr*>(&bound), &len), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    testing::internal::CaptureStdout();
    EXPECT_EQ(VYK_ReleaseDll(), 1);
    const std::string released = testing::internal::GetCapturedStdout();
    ExpectAll(Parts(), false);
    EXPECT_NE(released.find("OsApi: quit success!"), std::string::npos);
    EXPECT_EQ(OsShellPort(), 0);
}

TEST_F(InitTest, SecondStartReadsNothingAndReleaseWhenStoppedDoesNothing) {
    EXPECT_EQ(VYK_ReleaseDll(), 1);
    ExpectAll(Parts(), false);

    int error = kUntouched;
    ASSERT_EQ(VYK_InitDll(0, 0, &error), 1);
    const uint16_t port = OsShellPort();
    EXPECT_NE(port, 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(VYK_InitDll(FreeLoopbackPort(), 1, nullptr), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "VYK_InitDll success\n");
    EXPECT_EQ(OsShellPort(), port);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(InitTest, RestartLeavesNoThreadOrDescriptorBehind) {
    OsTimerSetPauses(0, 0);
    const size_t threads = testsupport::Threads();
    const size_t descriptors = testsupport::OpenDescriptors();
    for (int round = 0; round < 3; ++round) {
        int error = kUntouched;
        ASSERT_EQ(VYK_InitDll(0, 0, &error), 1) << "round " << round;
        ExpectAll(Parts(), true);
        // Handles and logins are the new start's own.
        EXPECT_EQ(VYK_CreateHandle(0x7F000009, 80, "admin", "pw"), 1);
        ASSERT_EQ(VYK_ReleaseDll(), 1);
        ExpectAll(Parts(), false);
        EXPECT_EQ(testsupport::SettledThreads(threads), threads) << "round " << round;
        EXPECT_EQ(testsupport::OpenDescriptors(), descriptors) << "round " << round;
    }
}

TEST_F(InitTest, ExportsBeforeTheStart) {
    int handle = 1;
    int error = kUntouched;
    uint8_t online = 7;
    TUpgradeParam param{};
    TUploadStateInfo state{};
    std::strcpy(state.state, "kept");

    EXPECT_EQ(VYK_CreateHandle(0x7F000002, 80, "admin", "pw"), 0);
    EXPECT_EQ(VYK_Login(&handle, "admin", "pw", &error), 0);
    EXPECT_EQ(VYK_SysUpload(&handle, &param, 0, &error), 0);
    EXPECT_EQ(VYK_SysUploadState(&handle, &state, sizeof(state), &error), 0);
    EXPECT_EQ(error, kUntouched);
    EXPECT_STREQ(state.state, "kept");
    // Connection detection does nothing and says so with 1.
    EXPECT_EQ(VYK_IsConnect(handle, &online), 1);
    EXPECT_EQ(online, 7);
    EXPECT_EQ(VYK_AddConnectDetect(&handle, 1000, 1, nullptr, nullptr), 1);
    EXPECT_EQ(VYK_DelConnectDetect(&handle), 1);
    EXPECT_EQ(VYK_CheckConnectLost(0x7F000002, 80), 1);
    // The camera exports made the interface object; nothing else started.
    EXPECT_NE(InterfaceNormal_Get(), nullptr);
    EXPECT_FALSE(VykIsStarted());
    EXPECT_EQ(CAucManager::Instance(), nullptr);
}

TEST_F(InitTest, NoInterfaceObjectFailsTheStartWithFourAndTheNextStartCompletesIt) {
    // As in a fresh process: no camera export has made the object yet.
    InterfaceNormal_Delete();
    InterfaceNormal_FailAllocations(2);
    int error = kUntouched;
    EXPECT_EQ(VYK_InitDll(0, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_NO_INSTANCE);
    // What ran before the failing step stays; the rest did not start.
    const TParts partial = Parts();
    EXPECT_TRUE(partial.osLayer);
    EXPECT_TRUE(partial.pools);
    EXPECT_FALSE(partial.interface);
    EXPECT_FALSE(partial.login);
    EXPECT_FALSE(partial.started);
    // The release of a library that is not started leaves the partial start for the next one.
    EXPECT_EQ(VYK_ReleaseDll(), 1);

    error = kUntouched;
    EXPECT_EQ(VYK_InitDll(0, 0, &error), 1);
    EXPECT_EQ(error, kUntouched);
    ExpectAll(Parts(), true);
}

TEST_F(InitTest, CameraExportEntryAnswersFourOnlyWhenBothAllocationsFail) {
    InterfaceNormal_Delete();
    int handle = 1;
    int error = kUntouched;
    TUploadStateInfo state{};
    TUpgradeParam param{};
    InterfaceNormal_FailAllocations(2);
    EXPECT_EQ(VYK_SysUploadState(&handle, &state, sizeof(state), &error), VYK_ERR_NO_INSTANCE);
    InterfaceNormal_FailAllocations(2);
    EXPECT_EQ(VYK_SysUpload(&handle, &param, 0, &error), VYK_ERR_NO_INSTANCE);
    EXPECT_EQ(error, kUntouched);
    // One failed allocation is tried again: the entry goes on to its frame.
    InterfaceNormal_FailAllocations(1);
    EXPECT_EQ(VYK_SysUploadState(&handle, &state, sizeof(state), &error), 0);
    EXPECT_NE(InterfaceNormal_Get(), nullptr);
}

TEST(VersionTest, VersionNeedsFifteenBytes) {
    struct Case {
        unsigned size;
        int result;
        const char* text;
    };
    for (const Case& c : {Case{0, VYK_ERR_BUILD, "untouched"}, Case{14, VYK_ERR_BUILD, "untouched"},
                          Case{15, VYK_OK, "7.1(2015-07-3)"}, Case{64, VYK_OK, "7.1(2015-07-3)"}}) {
        char buffer[64] = "untouched";
        EXPECT_EQ(VYK_GetVersion(buffer, c.size), c.result) << c.size;
        EXPECT_STREQ(buffer, c.text) << c.size;
    }
    EXPECT_EQ(VYK_GetVersion(nullptr, 64), VYK_ERR_BUILD);
}

TEST(VersionTest, CompileTimeHasTheDateAndTimeForms) {
    char buffer[VYK_COMPILE_TIME_BYTES + 8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(VYK_GetCompileTime(buffer), 1);
    EXPECT_EQ(std::strlen(buffer), 35u);
    EXPECT_TRUE(std::regex_match(
        buffer,
        std::regex(
            R"(Compile Time:\([A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\))")))
        << buffer;
    EXPECT_EQ(buffer[VYK_COMPILE_TIME_BYTES], 'x');
}

}  // namespace
