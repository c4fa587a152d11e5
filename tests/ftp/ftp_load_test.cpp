// 64 clients download the same 100 MiB package from ftp_host at once; every copy is compared
// byte for byte with the package as it arrives.
#include <fcntl.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "ftp/ftp_user_entry.h"
#include "ftp_peer_fixture.h"
#include "ftp_test_client.h"

namespace ftptest {
namespace {

class FtpLoad : public FtpPeerFixture {};

// One client: login, passive RETR, every received block compared with the package.
bool DownloadAndCompare(const std::string& address, uint16_t port, const char* expected,
                        size_t size) {
    FtpControl c(address, port);
    if (!c.Login("admin", "pw") || c.Cmd("TYPE I").rfind("200", 0) != 0) {
        return false;
    }
    const int fd = c.OpenPassive();
    if (fd < 0) {
        return false;
    }
    bool same = c.Cmd("RETR package.bin").rfind("150", 0) == 0;
    size_t got = 0;
    std::vector<char> buf(1 << 18);
    while (same) {
        const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            break;
        }
        same = got + static_cast<size_t>(n) <= size &&
               std::memcmp(buf.data(), expected + got, static_cast<size_t>(n)) == 0;
        got += static_cast<size_t>(n);
    }
    close(fd);
    return same && got == size && c.Reply() == "226 Transfer complete.";
}

TEST_P(FtpLoad, SixtyFourClientsDownloadTheSamePackageAtOnce) {
    StartHost(ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST, {"--max-per-address", "0"});
    const int fd = open(m_package.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, kPackageSize, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    const char* expected = static_cast<const char*>(map);
    constexpr int kClients = 64;
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            if (DownloadAndCompare(Address(), m_host->Port(), expected, kPackageSize)) {
                ++good;
            }
        });
    }
    for (std::thread& t : clients) {
        t.join();
    }
    munmap(map, kPackageSize);
    EXPECT_EQ(good.load(), kClients);
}

// CPU time (user and system) a process has used so far, in milliseconds.
int64_t CpuMs(pid_t pid) {
    const std::string stat = testsupport::ReadFileBytes("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    // After the name: state, then fields 4 to 13, then utime (14) and stime (15).
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    int64_t ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14) {
            ticks += std::stoll(field);
        }
    }
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// Descriptor numbers below limit that a process has in use (it may hold inherited ones above).
int DescriptorsBelow(pid_t pid, int limit) {
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        count += std::stoi(entry.path().filename().string()) < limit ? 1 : 0;
    }
    return count;
}

// With every descriptor of the server process in use, a connection waits in the queue: the
// accept thread backs off instead of spinning, the clients already in are served, and the
// waiting one gets its greeting once a descriptor is free again.
TEST_P(FtpLoad, RunningOutOfDescriptorsNeitherSpinsNorStopsTheServer) {
    constexpr int kMaxFiles = 48;
    StartHost(ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST,
              {"--max-files", std::to_string(kMaxFiles), "--max-per-address", "0"});
    const pid_t pid = m_host->Pid();
    const int room = kMaxFiles - DescriptorsBelow(pid, kMaxFiles);
    ASSERT_GT(room, 2);
    std::vector<std::unique_ptr<FtpControl>> in;
    for (int i = 0; i < room; ++i) {
        in.push_back(std::make_unique<FtpControl>(Address(), m_host->Port()));
        ASSERT_EQ(in.back()->Reply(), "220 Wendmir Ftp Server.") << i;
    }
    FtpControl waiting(Address(), m_host->Port());
    ASSERT_TRUE(waiting.Connected());  // queued by the kernel, not accepted
    // A window of one second to see whether the accept thread spins: busy, it would use about
    // a whole core's second.
    const int64_t before = CpuMs(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(CpuMs(pid) - before, 500);
    EXPECT_FALSE(waiting.HasData());
    EXPECT_EQ(in.front()->Cmd("USER admin"), "331 Password required for this user.");
    EXPECT_EQ(in.back()->Cmd("QUIT"), "221 Goodbye.");
    EXPECT_EQ(waiting.Reply(), "220 Wendmir Ftp Server.");
}

INSTANTIATE_TEST_SUITE_P(Loopback, FtpLoad, ::testing::Values("127.0.0.1", "::1"), FamilyName);

}  // namespace
}  // namespace ftptest
