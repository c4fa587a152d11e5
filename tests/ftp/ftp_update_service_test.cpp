// The FTP update service: control port search, the upgrade folder as the only thing served,
// read and list rights only, the password setting, progress reaching the registered receivers,
// its log lines, and stopping.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "ftp/ftp_progress_receivers.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "ftp_test_client.h"
#include "public.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ftptest {
namespace {

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::string> g_log;
std::vector<std::pair<std::string, int>> g_progress;
int g_page = 0;
// A receiver can be held, as a page's thread that is busy holds a synchronous hand-over: it
// records its value, then waits until the test opens the gate (or 20 s pass).
bool g_gateClosed = false;
bool g_inside = false;
bool g_gateTimedOut = false;

void CaptureLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_log.push_back(line);
}

void Record(std::string who, int percent) {
    std::unique_lock<std::mutex> lock(g_lock);
    g_progress.emplace_back(std::move(who), percent);
    g_inside = true;
    g_changed.notify_all();
    if (!g_changed.wait_for(lock, std::chrono::seconds(20), [] { return !g_gateClosed; })) {
        g_gateTimedOut = true;
    }
    g_inside = false;
    g_changed.notify_all();
}

void ReceiveV4(uint32_t ip, int percent, void* page) {
    in_addr a{};
    a.s_addr = ip;
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof(text));
    Record(page == &g_page ? text : "wrong page", percent);
}

void ReceiveV6(const char* ip, int percent, void* page) {
    Record(page == &g_page ? ip : "wrong page", percent);
}

void SetGate(bool closed) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_gateClosed = closed;
    g_changed.notify_all();
}

// Waits (bounded) until the receivers have been given a final value (100 or -1) and have
// returned; the values so far.
std::vector<std::pair<std::string, int>> WaitForFinalProgress() {
    std::unique_lock<std::mutex> lock(g_lock);
    g_changed.wait_for(lock, std::chrono::seconds(30), [] {
        return !g_inside && !g_progress.empty() &&
               (g_progress.back().second == 100 || g_progress.back().second == -1);
    });
    return g_progress;
}

// The percentages a receiver got for one download: rising, each one the server reported (it
// may skip some while the receiver is busy), ending at 100.
void ExpectCoalescedProgress(const std::vector<std::pair<std::string, int>>& progress,
                             const std::string& who, const std::vector<int>& reported) {
    ASSERT_FALSE(progress.empty());
    int last = -2;
    for (const auto& [client, percent] : progress) {
        EXPECT_EQ(client, who);
        EXPECT_GT(percent, last);
        EXPECT_NE(std::find(reported.begin(), reported.end(), percent), reported.end()) << percent;
        last = percent;
    }
    EXPECT_EQ(last, 100);
}

ftp::TFtpUpdateSettings NoWildcard() {
    ftp::TFtpUpdateSettings s;
    s.probeWildcard = false;
    return s;
}

class FtpUpdateService : public ::testing::Test {
protected:
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_lock);
            g_progress.clear();
            g_gateClosed = false;
            g_gateTimedOut = false;
        }
        SetMainLogWriter(CaptureLog);
        ftp::SetFtpProgressPage(&g_page);
        ftp::SetFtpPercentReceiver(ReceiveV4);
        ftp::SetFtpPercentIpv6Receiver(ReceiveV6);
        m_settings.upgradeFolder = m_tmp.Path() + "/data/VTL Update Files";
        m_settings.probeWildcard = false;  // search ports on the loopback address only
        m_settings.checkPassDelayMs = 0;
        m_settings.firstDataPortV4 = 44000;
        m_settings.dataPortCountV4 = 1000;
        m_settings.firstDataPortV6 = 45000;
        m_settings.dataPortCountV6 = 1000;
        m_tmp.Write("data/private.txt", "not for devices");
    }
    void TearDown() override {
        SetGate(false);
        SetMainLogWriter(nullptr);
        ftp::SetFtpProgressPage(nullptr);
    }
    std::vector<std::string> Log() {
        std::lock_guard<std::mutex> lock(g_lock);
        return g_log;
    }
    void WritePackage() {
        testsupport::WriteFileBytes(m_settings.upgradeFolder + "/pkg.bin",
                                    std::string(100000, 'p'));
    }
    // RETR over a passive connection; the closing reply, or the refusal.
    static std::string Fetch(FtpControl& c, const std::string& path, size_t* size) {
        const int fd = c.OpenPassive();
        if (fd < 0) {
            return "no data connection";
        }
        std::string reply = c.Cmd("RETR " + path);
        if (reply.rfind("150", 0) == 0) {
            *size = ReadAll(fd).size();
            reply = c.Reply();
        }
        close(fd);
        return reply;
    }

    testsupport::TempDir m_tmp;
    ftp::TFtpUpdateSettings m_settings;
};

TEST_F(FtpUpdateService, ControlPortSearchSkipsTakenPortsAndIsKept) {
    uint16_t taken = 0;
    compat::UniqueFd holder = ftptest::BindLoopbackPort(&taken);
    ASSERT_TRUE(holder);
    ASSERT_LT(taken, 65000);
    m_settings.firstControlPortV4 = taken;
    CQelSetupMainFtpUpdate service(m_settings);
    service.SetLocalIpv4(htonl(INADDR_LOOPBACK));
    const uint16_t port = service.GetFreePort();
    EXPECT_GT(port, taken);
    holder.Reset();
    EXPECT_EQ(service.GetFreePort(), port);

    CQelSetupMainFtpUpdate defaults(NoWildcard());
    defaults.SetLocalIpv4(htonl(INADDR_LOOPBACK));
    EXPECT_GE(defaults.GetFreePort(), 54321);
    EXPECT_LT(defaults.GetFreePort(), 54321 + 2000);
    CQelSetupMainFtpUpdate v6(NoWildcard());
    v6.SetLocalIpv6("::1");
    EXPECT_GE(v6.GetFreePortIPV6(), 54322);
}

// Another program takes the control port after the search found it and before the server
// binds: the service searches on past it, or reports that it did not start when the range is
// used up.
TEST_F(FtpUpdateService, AControlPortTakenBeforeTheServerBindsIsSearchedPast) {
    const struct {
        const char* name;
        uint32_t candidates;
        bool listens;
    } cases[] = {
        {"a later port of the range", 2000, true},
        {"no port left in the range", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t found = 0;
        ASSERT_TRUE(BindLoopbackPort(&found));  // a port free a moment ago, released again
        ASSERT_LT(found, 63000);
        m_settings.firstControlPortV4 = found;
        m_settings.controlPortCandidates = c.candidates;
        CQelSetupMainFtpUpdate service(m_settings);
        service.SetLocalIpv4(htonl(INADDR_LOOPBACK));
        ASSERT_EQ(service.GetFreePort(), found);

        compat::UniqueFd taker = BindLoopbackPort(&found, true);
        ASSERT_TRUE(taker);
        EXPECT_EQ(service.Start(false), c.listens ? 1 : 0);
        EXPECT_EQ(service.Server().IsListening(), c.listens);
        if (c.listens) {
            const uint16_t port = service.GetFreePort();
            EXPECT_GT(port, found);
            FtpControl client("127.0.0.1", port);
            EXPECT_TRUE(client.Login("admin", "vetro"));
        }
    }
}

TEST_F(FtpUpdateService, ServesOnlyTheUpgradeFolderForReadingAndListing) {
    CQelSetupMainFtpUpdate service(m_settings);
    service.SetLocalIpv4(htonl(INADDR_LOOPBACK));
    ASSERT_EQ(service.Start(false), 1);
    WritePackage();
    FtpControl c("127.0.0.1", service.GetFreePort());
    ASSERT_TRUE(c.Login("admin", "vetro"));
    size_t size = 0;
    EXPECT_EQ(Fetch(c, "/VTL Update Files/pkg.bin", &size), "226 Transfer complete.");
    EXPECT_EQ(size, 100000u);
    ExpectCoalescedProgress(WaitForFinalProgress(), "127.0.0.1", {32, 65, 98, 100});
    size = 0;
    EXPECT_EQ(Fetch(c, "pkg.bin", &size), "226 Transfer complete.");
    EXPECT_EQ(size, 100000u);
    for (const char* path : {"../private.txt", "/VTL Update Files/../private.txt",
                             "/VTL Update Files/../../private.txt"}) {
        EXPECT_EQ(Fetch(c, path, &size), "550 File not found.") << path;
    }
    for (const char* cmd :
         {"STOR x", "APPE pkg.bin", "STOU", "DELE pkg.bin", "RNFR pkg.bin", "MKD d", "RMD d"}) {
        EXPECT_EQ(c.Cmd(cmd), "550 Permission denied.") << cmd;
    }
    EXPECT_EQ(c.Cmd("CWD /VTL Update Files"), "250 CWD command successful.");
    const int fd = c.OpenPassive();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(c.Cmd("NLST"), "150 Connection accepted.");
    EXPECT_EQ(ReadAll(fd), "pkg.bin\r\n");
    close(fd);
    EXPECT_EQ(c.Reply(), "226 Transfer complete.");
    // PORT may only name the client itself.
    EXPECT_EQ(c.Cmd("PORT 127,0,0,2,100,100"), "501 PORT address does not match originator.");
}

TEST_F(FtpUpdateService, PasswordComesFromTheSettingAndIsNeverLogged) {
    m_settings.accountPassword = "s3cret";
    CQelSetupMainFtpUpdate service(m_settings);
    service.SetLocalIpv4(htonl(INADDR_LOOPBACK));
    ASSERT_EQ(service.Start(false), 1);
    {
        FtpControl c("127.0.0.1", service.GetFreePort());
        EXPECT_FALSE(c.Login("admin", "vetro"));
    }
    FtpControl c("127.0.0.1", service.GetFreePort());
    EXPECT_TRUE(c.Login("admin", "s3cret"));
    EXPECT_EQ(c.Cmd("QUIT"), "221 Goodbye.");
    const std::vector<std::string> log = Log();
    bool sawPass = false;
    bool sawUser = false;
    for (const std::string& line : log) {
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_EQ(line.find("vetro"), std::string::npos) << line;
        sawPass = sawPass || line == "* Received: (Not logged in) (127.0.0.1)>  PASS\r\n";
        sawUser =
            sawUser || line.rfind("* A new user has been created:\r\n\tLogin: admin\r\n", 0) == 0;
    }
    EXPECT_TRUE(sawPass);
    EXPECT_TRUE(sawUser);
}

TEST_F(FtpUpdateService, RefusesToStartWithoutPasswordOrAddress) {
    m_settings.accountPassword.clear();
    CQelSetupMainFtpUpdate noPassword(m_settings);
    noPassword.SetLocalIpv4(htonl(INADDR_LOOPBACK));
    EXPECT_EQ(noPassword.Start(false), 0);
    EXPECT_FALSE(noPassword.Server().IsListening());

    std::lock_guard<std::mutex> lock(g_lock);
    g_log.clear();
    g_lock.unlock();
    ftp::TFtpUpdateSettings plain;
    plain.upgradeFolder = m_settings.upgradeFolder;
    CQelSetupMainFtpUpdate noAddress(plain);
    EXPECT_EQ(noAddress.Start(false), 0);
    EXPECT_FALSE(noAddress.Server().IsListening());
    g_lock.lock();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FtpUpdateService, Ipv6ServiceReportsProgressWithTheAddressText) {
    CQelSetupMainFtpUpdate service(m_settings);
    service.SetLocalIpv6("::1");
    ASSERT_EQ(service.Start(true), 1);
    WritePackage();
    FtpControl c("::1", service.GetFreePortIPV6());
    ASSERT_TRUE(c.Login("admin", "vetro"));
    size_t size = 0;
    EXPECT_EQ(Fetch(c, "/VTL Update Files/pkg.bin", &size), "226 Transfer complete.");
    ExpectCoalescedProgress(WaitForFinalProgress(), "0000:0000:0000:0000:0000:0000:0000:0001",
                            {32, 65, 98, 100});
}

// A receiver that does not return (a page whose thread is busy) holds up neither the download
// nor the others: the transfer completes, and the receiver then gets the newest value.
TEST_F(FtpUpdateService, ASlowReceiverDoesNotHoldUpTheDownload) {
    CQelSetupMainFtpUpdate service(m_settings);
    service.SetLocalIpv4(htonl(INADDR_LOOPBACK));
    ASSERT_EQ(service.Start(false), 1);
    testsupport::WriteFileBytes(m_settings.upgradeFolder + "/big.bin", std::string(20 << 20, 'b'));
    SetGate(true);
    FtpControl c("127.0.0.1", service.GetFreePort());
    ASSERT_TRUE(c.Login("admin", "vetro"));
    size_t size = 0;
    EXPECT_EQ(Fetch(c, "big.bin", &size), "226 Transfer complete.");
    EXPECT_EQ(size, 20u << 20);
    {
        std::lock_guard<std::mutex> lock(g_lock);
        EXPECT_EQ(g_progress.size(), 1u);  // still in its first call
    }
    SetGate(false);
    const auto progress = WaitForFinalProgress();
    std::vector<int> all(101);
    std::iota(all.begin(), all.end(), 0);
    ExpectCoalescedProgress(progress, "127.0.0.1", all);
    EXPECT_EQ(progress.size(), 2u);  // the first value, then only the newest
}

// The page destroys the service on its own thread while a download runs and a receiver waits
// for that very thread: the destruction returns without the receiver having returned.
TEST_F(FtpUpdateService, DestroyingTheServiceDoesNotWaitForAReceiver) {
    auto service = std::make_unique<CQelSetupMainFtpUpdate>(m_settings);
    service->SetLocalIpv4(htonl(INADDR_LOOPBACK));
    ASSERT_EQ(service->Start(false), 1);
    testsupport::WriteFileBytes(m_settings.upgradeFolder + "/big.bin", std::string(64 << 20, 'b'));
    SetGate(true);
    FtpControl c("127.0.0.1", service->GetFreePort());
    ASSERT_TRUE(c.Login("admin", "vetro"));
    const int fd = c.OpenPassive();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(c.Cmd("RETR big.bin"), "150 Connection accepted.");
    char buf[4096];
    ASSERT_GT(recv(fd, buf, sizeof(buf), 0), 0);  // the download runs; the client reads no more
    {
        std::unique_lock<std::mutex> lock(g_lock);
        ASSERT_TRUE(g_changed.wait_for(lock, std::chrono::seconds(30), [] { return g_inside; }));
    }
    service.reset();
    {
        std::lock_guard<std::mutex> lock(g_lock);
        EXPECT_FALSE(g_gateTimedOut);
        EXPECT_TRUE(g_inside);
    }
    EXPECT_TRUE(c.WaitClosed());
    close(fd);
    // Let the receiver return, as the page's thread would once back in its event loop.
    SetGate(false);
    std::unique_lock<std::mutex> lock(g_lock);
    EXPECT_TRUE(g_changed.wait_for(lock, std::chrono::seconds(30), [] { return !g_inside; }));
}

TEST_F(FtpUpdateService, StopEndsListeningAndDestructionClosesClients) {
    auto service = std::make_unique<CQelSetupMainFtpUpdate>(m_settings);
    service->SetLocalIpv4(htonl(INADDR_LOOPBACK));
    ASSERT_EQ(service->Start(false), 1);
    const uint16_t port = service->GetFreePort();
    FtpControl c("127.0.0.1", port);
    ASSERT_TRUE(c.Login("admin", "vetro"));
    service->Stop();
    EXPECT_FALSE(service->Server().IsListening());
    EXPECT_LT(ConnectTcp("127.0.0.1", port), 0);
    EXPECT_EQ(c.Cmd("NOOP"), "200 NOOP Command Successful.");  // a running batch finishes
    service.reset();
    EXPECT_TRUE(c.WaitClosed());
}

}  // namespace
}  // namespace ftptest
