/*
 * Builds a folder tree for each test, serves it from a separate ftp_host process, and lets the
 * test run outside client programs against it and compare what they fetched. SetUp fills the tree;
 * the test then calls StartHost, which has to come before HostPort and Url since both read the
 * port from m_host. The test parameter supplies the loopback address that the host, the URLs and
 * the test names share.
 */
#pragma once
// A folder with a 100 MiB package served by ftp_host in its own process, for real FTP clients.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ftp_host_process.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace ftptest {

// 104857600 bytes; ftp_peer_test.cpp spells this number out in its listing and SIZE checks, so
// both change together.
constexpr size_t kPackageSize = 100u << 20;

// Writes size pseudo-random bytes to path in blocks.
inline void WriteRandomFile(const std::string& path, size_t size, uint64_t seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint64_t> block(1 << 16);
    // Seed 0 starts from 1, because a zero state would stay zero through all the shifts.
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    size_t left = size;
    while (left > 0) {
        for (uint64_t& w : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        const size_t n = std::min(left, block.size() * sizeof(uint64_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        left -= n;
    }
}

// Byte-for-byte comparison of two files.
inline bool SameFile(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary);
    std::ifstream fb(b, std::ios::binary);
    // A missing file counts as different, so a download that never happened cannot pass.
    if (!fa || !fb) {
        return false;
    }
    std::vector<char> ba(1 << 20);
    std::vector<char> bb(1 << 20);
    while (true) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        // Comparing the counts first keeps std::equal within the bytes just read.
        if (fa.gcount() != fb.gcount() ||
            !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) {
            return false;
        }
        // Both counts are zero only when both files ended together.
        if (fa.gcount() == 0) {
            return true;
        }
    }
}

class FtpPeerFixture : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_root = m_tmp.Path() + "/root";
        mkdir(m_root.c_str(), 0755);
        mkdir((m_root + "/sub").c_str(), 0755);
        m_package = m_root + "/package.bin";
        WriteRandomFile(m_package, kPackageSize, 11);
        m_tmp.Write("root/sub/notes.txt", "notes\n");
        m_tmp.Write("outside.txt", "outside secret");
        // The target is resolved from the link's own folder, so root/evil leads to outside.txt
        // beside root.
        symlink("../outside.txt", (m_root + "/evil").c_str());
    }

    // Starts ftp_host on the test's address with an account of the given rights.
    void StartHost(unsigned rights, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {
            "--address",    Address(),    "--port", "0",        "--root",
            m_root,         "--password", "pw",     "--rights", std::to_string(rights),
            "--data-ports", "43000,3000"};
        args.insert(args.end(), extra.begin(), extra.end());
        // On a second call the new host is built before the old one is destroyed; port 0 lets them
        // overlap.
        m_host = std::make_unique<FtpHostProcess>(args);
        ASSERT_NE(m_host->Port(), 0);
    }

    std::string Address() const { return GetParam(); }
    bool Ipv6() const { return Address().find(':') != std::string::npos; }
    // "127.0.0.1:port" or "[::1]:port".
    std::string HostPort() const {
        std::string text;
        if (Ipv6()) {
            // Brackets keep the colons of ::1 apart from the one before the port.
            text.append(1, '[').append(Address()).append(1, ']');
        } else {
            text.append(Address());
        }
        return text.append(1, ':').append(std::to_string(m_host->Port()));
    }
    std::string Url(const std::string& path) const { return "ftp://" + HostPort() + path; }
    std::string Out(const std::string& name) const { return m_tmp.Add(name); }

    int Run(const std::vector<std::string>& argv, const std::string& out) {
        return testsupport::RunTool(argv, "/dev/null", out);
    }

    testsupport::TempDir m_tmp;
    std::string m_root;
    std::string m_package;
    std::unique_ptr<FtpHostProcess> m_host;
};

inline std::string FamilyName(const ::testing::TestParamInfo<const char*>& info) {
    // gtest allows only letters, digits and underscores here, which rules out the address itself.
    return std::string(info.param).find(':') != std::string::npos ? "ipv6" : "ipv4";
}

}  // namespace ftptest
