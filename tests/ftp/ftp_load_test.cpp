// 64 clients download the same 100 MiB package from ftp_host at once; every copy is compared
// byte for byte with the package as it arrives.
#include <fcntl.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "ftp_peer_fixture.h"
#include "ftp_test_client.h"
#include "ftp_user_entry.h"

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
    StartHost(ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST);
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

INSTANTIATE_TEST_SUITE_P(Loopback, FtpLoad, ::testing::Values("127.0.0.1", "::1"), FamilyName);

}  // namespace
}  // namespace ftptest
