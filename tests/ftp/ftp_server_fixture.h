/*
 * Runs the server inside the test process and drives it over loopback sockets. SetUp fills the
 * folder, StartServer configures and starts the server and records its address and port, and
 * Connect or LoggedIn then open control connections for Retr and Stor. Download progress arrives
 * through a callback and is kept in m_percents under m_lock, since the server's side and the test
 * share it.
 */
#pragma once
// An FTP server in the test process serving a temporary folder, with a file and links that lead
// outside the folder, and the download progress it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "compat/send_all.h"
#include "ftp/ftp_client_entry.h"
#include "ftp/ftp_server.h"
#include "ftp_test_client.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ftptest {

// Deterministic bytes of a given size.
inline std::string PatternBytes(size_t size, uint32_t seed = 1) {
    std::string s(size, '\0');
    // The generator needs a non-zero state; seed 0 gives 1.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x);
    }
    return s;
}

class FtpServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = m_tmp.Path() + "/root";
        mkdir(m_root.c_str(), 0755);
        mkdir((m_root + "/sub").c_str(), 0755);
        m_tmp.Write("outside.txt", "outside secret");
        m_tmp.Write("root/a", "A");
        m_tmp.Write("root/b", "B");
        m_hundredK = PatternBytes(100000);
        testsupport::WriteFileBytes(m_root + "/sub/p100k.bin", m_hundredK);
        symlink("../outside.txt", (m_root + "/evil").c_str());
        // This link leads to the temporary folder itself, so evildir/outside.txt names a real
        // file.
        symlink(m_tmp.Path().c_str(), (m_root + "/evildir").c_str());
        symlink("a", (m_root + "/goodlink").c_str());
    }
    // m_lock and m_percents are declared after m_server and would be destroyed before it. Ending
    // the server here keeps its callback from using them afterwards.
    void TearDown() override { m_server.reset(); }

    void StartServer(uint32_t rights, int family = AF_INET) {
        if (family == AF_INET6) {
            m_server = std::make_unique<ftp::CFtpServerIPV6>();
        } else {
            m_server = std::make_unique<ftp::CFtpServer>();
        }
        m_server->checkPortAddress = true;
        // First port and count: 42000 to 44999.
        m_server->SetDataPortRange(42000, 3000);
        m_server->OnTransfer = [this](int event, ftp::CFtpClientEntry*, int percent, void*) {
            std::lock_guard<std::mutex> lock(m_lock);
            if (event == ftp::FTP_EV_DOWNLOAD) {
                m_percents.push_back(percent);
            }
        };
        ftp::CFtpUserEntry* user = m_server->AddUser("admin", "secret", m_root.c_str());
        ASSERT_NE(user, nullptr);
        user->SetPrivileges(rights);
        m_address = family == AF_INET6 ? "::1" : "127.0.0.1";
        // Port 0 lets the system choose, so m_port can be read only after listening has begun.
        ASSERT_EQ(m_server->StartListening(m_address, 0, nullptr), ftp::FTP_LISTEN_OK);
        ASSERT_TRUE(m_server->StartAccepting());
        m_port = m_server->GetListeningPort();
    }

    std::unique_ptr<FtpControl> Connect(const std::string& from = "") {
        return std::make_unique<FtpControl>(m_address, m_port, from);
    }
    std::unique_ptr<FtpControl> LoggedIn() {
        auto c = Connect();
        // EXPECT does not stop the test, so a caller gets a connection even when the login failed.
        EXPECT_TRUE(c->Login("admin", "secret"));
        return c;
    }

    // Passive RETR: the reply to RETR, the bytes and the closing reply.
    struct TRetr {
        std::string first;
        std::string data;
        std::string last;
    };
    TRetr Retr(FtpControl& c, const std::string& name) {
        TRetr r;
        // RETR needs a data connection prepared first; without one the server answers 503.
        const int fd = c.OpenPassive();
        if (fd < 0) {
            r.first = "no data connection";
            return r;
        }
        r.first = c.Cmd("RETR " + name);
        // Other replies mean no transfer: no bytes are awaited and last stays empty.
        if (r.first.rfind("150", 0) == 0) {
            r.data = ReadAll(fd);
            r.last = c.Reply();
        }
        close(fd);
        return r;
    }
    std::string Stor(FtpControl& c, const std::string& verb, const std::string& bytes,
                     std::string* first = nullptr) {
        const int fd = c.OpenPassive();
        if (fd < 0) {
            return "no data connection";
        }
        const std::string reply = c.Cmd(verb);
        if (first != nullptr) {
            *first = reply;
        }
        if (reply.rfind("150", 0) != 0) {
            close(fd);
            return reply;
        }
        compat::SendAll(fd, bytes.data(), bytes.size());
        // Closing the data connection marks the end of the upload, so it has to come before
        // waiting for the final reply.
        close(fd);
        return c.Reply();
    }

    // Returns a copy so that the caller can inspect it without holding m_lock.
    std::vector<int> Percents() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_percents;
    }
    void ClearPercents() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_percents.clear();
    }

    testsupport::TempDir m_tmp;
    std::string m_root;
    std::string m_hundredK;
    std::string m_address;
    std::unique_ptr<ftp::CFtpServer> m_server;
    uint16_t m_port = 0;
    std::mutex m_lock;
    std::vector<int> m_percents;
};

}  // namespace ftptest
