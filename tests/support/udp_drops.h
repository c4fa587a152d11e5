#pragma once
// Datagrams the kernel dropped on this process's UDP sockets because their receive buffers were
// full: the drops column of /proc/net/udp and /proc/net/udp6, summed over the sockets this
// process has open. Read it before and after a run, while the sockets are still open. The bytes
// waiting in their receive queues. And whether the system lets a socket have a receive buffer
// large enough for a burst of thousands of answers on loopback.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace testsupport {

// Each datagram of about 600 bytes takes 1,280 bytes of a receive buffer on loopback, and the
// kernel grants twice net.core.rmem_max: with 4 MiB a socket holds 6,500 answers, enough to
// ride out a pause of its reader of some milliseconds during a burst of 10,000 (a busy machine
// may pause it for longer). The system's default (208 KiB) holds 330, about 2 ms of such a
// burst: there a plain reader, too, loses answers whenever it is not running for longer.
inline bool LargeReceiveBuffersAllowed() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    uint64_t max = 0;
    return static_cast<bool>(in >> max) && max >= 4 * 1024 * 1024;
}

// Sums what field(fields) gives for each UDP socket this process has open, from the lines of
// /proc/net/udp and /proc/net/udp6:
// sl local remote st tx:rx tr:when retrnsmt uid timeout inode ref pointer drops
template <typename Field>
uint64_t SumOverUdpSocketsOfThisProcess(Field field) {
    std::set<std::string> inodes;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (dirent* e = readdir(d)) {
            char target[64] = {};
            const std::string link = std::string("/proc/self/fd/") + e->d_name;
            const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
            const std::string text(target, n > 0 ? static_cast<size_t>(n) : 0);
            // "socket:[12345]"
            if (text.rfind("socket:[", 0) == 0 && text.back() == ']') {
                inodes.insert(text.substr(8, text.size() - 9));
            }
        }
        closedir(d);
    }
    uint64_t sum = 0;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the column heads
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string f[13];
            for (std::string& one : f) {
                fields >> one;
            }
            if (!f[12].empty() && inodes.count(f[9]) != 0) {
                sum += field(f);
            }
        }
    }
    return sum;
}

inline uint64_t UdpDropsOfThisProcess() {
    return SumOverUdpSocketsOfThisProcess([](const std::string* f) { return std::stoull(f[12]); });
}

// Bytes waiting in the receive queues of this process's UDP sockets, counted as the kernel
// charges them against the receive buffers (with its overhead per datagram).
inline uint64_t UdpQueuedOfThisProcess() {
    return SumOverUdpSocketsOfThisProcess([](const std::string* f) {
        const size_t colon = f[4].find(':');
        return colon == std::string::npos ? 0 : std::stoull(f[4].substr(colon + 1), nullptr, 16);
    });
}

}  // namespace testsupport
