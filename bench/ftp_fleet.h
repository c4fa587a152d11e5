#pragma once
// What the FTP upgrade benchmarks share: the package file they serve, the yardstick of plain FTP
// fetches of it by many clients at once (each copy hashed and checked), and the process's peak
// memory.
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devsim/ftp_fetch.h"
#include "devsim/package_digest.h"

namespace benchftp {

// Writes a package of size bytes: 4 bytes, the header text and NULs up to byte 132, then
// pseudo-random bytes, so that no copy that went wrong can match by chance.
inline void WritePackage(const std::string& path, size_t size, const std::string& header) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(1 << 20, '\0');
    uint32_t x = 0x9E3779B9u;
    for (size_t done = 0; done < size; done += block.size()) {
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        if (done == 0) {
            std::fill(block.begin(), block.begin() + 132, '\0');
            std::copy(header.begin(), header.end(), block.begin() + 4);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
    }
}

inline std::string Ipv4Text(uint32_t hostOrder) {
    in_addr a{};
    a.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

struct TPlainFetches {
    double seconds = 0;
    size_t good = 0;  // copies of the right length and digest
};

// One plain FTP fetch of path from server:port per client address (host order), all at once,
// each from its own address (the server takes only a few connections from one address). Every
// copy is hashed as it streams in and compared with sha256.
inline TPlainFetches PlainFetches(const std::string& server, uint16_t port,
                                  const std::vector<uint32_t>& clients, const std::string& password,
                                  const std::string& path, uint64_t size,
                                  const std::string& sha256) {
    std::vector<std::thread> threads;
    std::atomic<size_t> good{0};
    const auto start = std::chrono::steady_clock::now();
    for (const uint32_t client : clients) {
        threads.emplace_back([&, client] {
            devsim::FtpFetchRequest r;
            r.server = server;
            r.port = port;
            r.localAddress = Ipv4Text(client);
            r.user = "admin";
            r.password = password;
            r.path = path;
            devsim::PackageHasher hasher;
            uint64_t received = 0;
            const auto result = devsim::FtpFetch(r, [&](const uint8_t* data, size_t len) {
                hasher.Add(std::string_view(reinterpret_cast<const char*>(data), len));
                received += len;
                return true;
            });
            if (result.ok && received == size && hasher.Hex() == sha256) {
                ++good;
            } else {
                std::fprintf(stderr, "plain fetch from %s: %s\n", r.localAddress.c_str(),
                             result.ok ? "the copy differs" : result.problem.c_str());
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    TPlainFetches out;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.good = good;
    return out;
}

// A memory figure of this process from /proc/self/status in KiB ("VmHWM:" the peak resident
// memory, "VmRSS:" the resident memory now); 0 when it cannot be read.
inline long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::char_traits<char>::length(field));
        }
    }
    return 0;
}

inline long PeakMemoryKiB() {
    return StatusKiB("VmHWM:");
}

// Starts the peak over from the memory the process holds now; false when the kernel refuses.
inline bool ResetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

}  // namespace benchftp
