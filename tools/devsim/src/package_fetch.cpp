// A device's fetch of its package: the FTP record read, the bytes hashed as they stream in, the
// header kept for the version, the faults applied.
#include "devsim/package_fetch.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "compat/unique_fd.h"
#include "devsim/device_profile.h"
#include "devsim/ftp_fetch.h"
#include "devsim/package_digest.h"
#include "devsim/package_header.h"

namespace devsim {

namespace {

// The text of a fixed-size field. strnlen stops at N, so a field filled to its last byte, with no
// terminator, is still read within bounds.
template <size_t N>
std::string Field(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

std::string Ipv4Text(uint32_t hostOrder) {
    in_addr a{};
    a.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

}  // namespace

// Reads the file in pieces of 1 MiB, so memory use does not grow with the package. A file that
// cannot be opened or read gives nothing, while an empty one gives size 0 and the digest of no
// bytes.
std::optional<ExpectedPackage> ExpectedPackageOfFile(const std::string& path) {
    compat::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    PackageHasher hasher;
    ExpectedPackage out;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read(fd.Get(), buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        hasher.Add(std::string_view(buffer.data(), static_cast<size_t>(n)));
        out.size += static_cast<uint64_t>(n);
    }
    out.sha256 = hasher.Hex();
    return out;
}

// Blocks the fetching thread until Release or Stop. Release leaves its flag set, so one that comes
// first lets Hold pass at once. If both were called, Stop wins and the result is false.
bool FetchGate::Hold() {
    std::unique_lock lock(m_mutex);
    // Holding can see this while the thread is blocked, because the wait gives up the mutex.
    m_holding = true;
    m_changed.wait(lock, [this] { return m_released || m_stopped; });
    m_holding = false;
    return !m_stopped;
}

void FetchGate::Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

void FetchGate::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_changed.notify_all();
}

bool FetchGate::Holding() const {
    std::lock_guard lock(m_mutex);
    return m_holding;
}

FetchOutcome FetchPackage(const TFtpUpgradeInfo& info, uint32_t deviceIp, const FetchFaults& faults,
                          const std::optional<ExpectedPackage>& expected, FetchGate& gate,
                          int stopFd) {
    FtpFetchRequest request;
    // Addresses and ports are taken from the record as raw bytes, in network order. Copying them
    // with memcpy makes no demand on how the fields are aligned.
    const auto* raw = reinterpret_cast<const uint8_t*>(&info);
    if (info.byIpv6 == 1) {
        // IPv6 addresses of the simulated devices are data only: the fetch leaves from ::1.
        request.family = AF_INET6;
        char text[INET6_ADDRSTRLEN] = "";
        inet_ntop(AF_INET6, raw + offsetof(TFtpUpgradeInfo, abyFtpIpv6), text, sizeof(text));
        request.server = text;
        uint16_t port = 0;
        std::memcpy(&port, raw + offsetof(TFtpUpgradeInfo, wFtpPortV6), sizeof(port));
        request.port = ntohs(port);
        request.localAddress = "::1";
    } else {
        uint32_t ip = 0;
        uint16_t port = 0;
        std::memcpy(&ip, raw + offsetof(TFtpUpgradeInfo, dwFtpIp), sizeof(ip));
        std::memcpy(&port, raw + offsetof(TFtpUpgradeInfo, wFtpPort), sizeof(port));
        request.server = Ipv4Text(ntohl(ip));
        request.port = ntohs(port);
        request.localAddress = Ipv4Text(deviceIp);
    }
    request.user = Field(info.szUser);
    request.password = Field(info.szPassword);
    // Adding to the password from the record makes it differ whatever it was, even if it was
    // empty.
    if (faults.wrongFtpPassword) {
        request.password += "-wrong";
    }
    request.path = Field(info.szFilePath);
    request.stopFd = stopFd;

    FetchOutcome out;
    PackageHasher hasher;
    std::string head;
    uint64_t total = 0;
    bool held = false;
    // Bytes are hashed and counted before the faults are looked at, so a fault takes effect at the
    // end of a chunk. With a cut after 1000 bytes and chunks of 600, the sink returns false at
    // 1200.
    const FtpSink sink = [&](const uint8_t* data, size_t len) {
        const std::string_view bytes(reinterpret_cast<const char*>(data), len);
        // The header may be spread over several chunks, so it is gathered until
        // kPackageHeaderBytes are there.
        if (head.size() < kPackageHeaderBytes) {
            head.append(bytes.substr(0, kPackageHeaderBytes - head.size()));
        }
        hasher.Add(bytes);
        total += len;
        if (faults.cutAfterBytes && total >= *faults.cutAfterBytes) {
            return false;
        }
        if (faults.holdAfterBytes && !held && total >= *faults.holdAfterBytes) {
            // The total stays above the threshold for all later chunks; this flag keeps them from
            // holding again.
            held = true;
            return gate.Hold();
        }
        return true;
    };
    const FtpFetchResult result = FtpFetch(request, sink);
    out.received = result.received;
    if (!result.ok) {
        out.problem = result.problem;
        return out;
    }
    out.sha256 = hasher.Hex();
    out.version = PackageVersion(head);
    // Without an expected package any completed fetch is good. On a mismatch the digest and
    // version are already filled in, so the caller can see what did arrive.
    if (expected && (expected->size != out.received || expected->sha256 != out.sha256)) {
        out.problem = "the package differs from the one expected";
        return out;
    }
    out.ok = true;
    return out;
}

}  // namespace devsim
