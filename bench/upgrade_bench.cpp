// Upload of a 50 MiB firmware package. To a loopback sink that reads and counts the bytes: the
// library's transfer (the multipart upload the upgrade worker sends) next to a plain socket copy
// of the same bytes. To the simulated camera, which checks the upload as it streams in and
// hashes the package: the library's whole upgrade (VYK_SysUpload: prepare, state queries with a
// 1 ms pause, multipart upload, state query), its transfer alone, and the plain copy. Each runs
// five times; the medians, the ratios of the library to the plain copy (aim: 0.8 or better) and
// the process's peak memory are printed at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compat/send_all.h"
#include "compat/tcp_listener.h"
#include "compat/unique_fd.h"
#include "core/cginormal.h"
#include "core/httpsession.h"
#include "core/os/ostimer.h"
#include "devsim/camera_server.h"
#include "devsim/login_proof.h"
#include "devsim/package_digest.h"
#include "requests/management/upgrade_registry.h"
#include "vopkit/vykhandle.h"
#include "vopkit/vykinit.h"
#include "vopkit/vykupgrade.h"

namespace {

constexpr char kAddress[] = "127.0.0.7";
constexpr char kUser[] = "admin";
constexpr char kPassword[] = "bench-pw";
constexpr size_t kPackageBytes = 50u * 1024 * 1024;

uint32_t HostIp() {
    in_addr a{};
    inet_pton(AF_INET, kAddress, &a);
    return ntohl(a.s_addr);
}

// The package, written once to a temporary file.
struct Package {
    Package() {
        bytes.resize(kPackageBytes);
        uint32_t x = 0x9E3779B9u;
        for (char& c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x >> 8);
        }
        path = (std::filesystem::temp_directory_path() /
                ("upgrade_bench_" + std::to_string(getpid()) + ".pkg"))
                   .string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    ~Package() { std::remove(path.c_str()); }
    std::string bytes;
    std::string path;
};

Package& ThePackage() {
    static Package package;
    return package;
}

std::unique_ptr<devsim::CameraServer> StartCamera() {
    devsim::CameraSettings s;
    s.address = kAddress;
    s.user = kUser;
    s.password = kPassword;
    auto camera = std::make_unique<devsim::CameraServer>(s);
    camera->Upgrade().SetScript({.preparePolls = 0, .burnPolls = 1});
    return camera;
}

// Waits until the camera has read and checked the upload; true when the package it recorded is
// the package.
bool WaitUploadRead(devsim::CameraServer& camera, size_t uploads) {
    static const std::string digest = devsim::PackageDigest(ThePackage().bytes);
    for (int i = 0; i < 60000; ++i) {
        if (camera.Upgrade().UploadsReceived() >= uploads &&
            camera.Upgrade().Phase() != devsim::UpgradePhase::kReceiving) {
            if (const auto upload = camera.Upgrade().LastUpload()) {
                if (!upload->problem.empty()) {
                    std::fprintf(stderr, "upload: %s\n", upload->problem.c_str());
                }
                return upload->complete && upload->packageDigest == digest;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// The body of a prepare request that announces the package.
std::string PrepareBody(const Package& package) {
    return "<prepareupgradeinfo><upgradefilelength>" + std::to_string(kPackageBytes) +
           "</upgradefilelength><sendlenmax>41984</sendlenmax><checkdata>" +
           devsim::Base64Encode(std::string_view(package.bytes).substr(0, 192)) +
           "</checkdata></prepareupgradeinfo>";
}

void BM_SysUploadWhole(benchmark::State& state) {
    Package& package = ThePackage();
    auto camera = StartCamera();
    OsTimerSetPauses(0, 0);
    SetUpgradeTimes({1, 300000});
    int error = 0;
    VYK_InitDll(0, 0, &error);
    int handle = VYK_CreateHandle(HostIp(), camera->Port(), kUser, kPassword);
    if (VYK_Login(&handle, kUser, kPassword, &error) != 1) {
        state.SkipWithError("login failed");
    }
    TUpgradeParam param{};
    std::strncpy(param.packagePath, package.path.c_str(), sizeof(param.packagePath) - 1);
    for (auto _ : state) {
        if (VYK_SysUpload(&handle, &param, 0, &error) != 1 || !SysUpgrade_WaitIdle(60000) ||
            !WaitUploadRead(*camera, 1)) {
            state.SkipWithError("upgrade failed");
            break;
        }
        // The next round starts from an idle camera.
        state.PauseTiming();
        camera->Upgrade().Reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
    VYK_ReleaseDll();
    ResetUpgradeTimes();
}

void BM_LibraryTransfer(benchmark::State& state) {
    Package& package = ThePackage();
    auto camera = StartCamera();
    const std::string prepare = PrepareBody(package);
    char head[1024];
    cginormal::Build_HttpHeader_Upload(head, sizeof(head), kPackageBytes);
    for (auto _ : state) {
        state.PauseTiming();
        camera->Upgrade().Reset();
        camera->Upgrade().Answer(devsim::kPrepareUpgradePath, prepare);
        camera->Upgrade().Answer(devsim::kUpgradeStatePath, "");
        state.ResumeTiming();
        CHttpSession session;
        if (!session.SendUpgradeFile(HostIp(), camera->Port(), head, 0, package.path.c_str()) ||
            !WaitUploadRead(*camera, 1)) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

// A loopback listener whose connections are read to their end and dropped, one at a time.
class Sink {
public:
    Sink() : listener_(compat::OpenTcpListener(htonl(HostIp()), 0, 4, false)) {
        socklen_t len = sizeof(addr_);
        ok_ = listener_ &&
              getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&addr_), &len) == 0;
    }

    bool ok() const { return ok_; }
    uint16_t Port() const { return ntohs(addr_.sin_port); }
    const sockaddr_in& Addr() const { return addr_; }

    // Reads the next connection to its end on a thread of its own, counting the bytes into
    // *received; join it afterwards.
    std::thread Drain(size_t* received) const {
        return std::thread([fd = listener_.Get(), received] {
            const compat::UniqueFd conn(accept(fd, nullptr, nullptr));
            std::vector<char> buf(1 << 20);
            size_t total = 0;
            for (ssize_t n; (n = recv(conn.Get(), buf.data(), buf.size(), 0)) > 0;) {
                total += static_cast<size_t>(n);
            }
            *received = total;
        });
    }

private:
    compat::UniqueFd listener_;
    sockaddr_in addr_{};
    bool ok_ = false;
};

// The bytes the library sends for the package: the upload head, the package, the closing line.
std::string UploadWire(const Package& package) {
    char head[1024];
    cginormal::Build_HttpHeader_Upload(head, sizeof(head), kPackageBytes);
    std::string wire = head;
    wire += package.bytes;
    wire.append(cginormal::kUploadClosingLine, cginormal::kUploadClosingBytes);
    return wire;
}

// Sends the bytes over a plain blocking socket.
bool PlainSend(const sockaddr_in& to, const std::string& wire) {
    const compat::UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const bool ok = connect(fd.Get(), reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0 &&
                    compat::SendAll(fd.Get(), wire.data(), wire.size()).Complete();
    shutdown(fd.Get(), SHUT_WR);
    return ok;
}

// The library's transfer of the package to the sink.
void BM_LibraryTransferToSink(benchmark::State& state) {
    Package& package = ThePackage();
    const Sink sink;
    char head[1024];
    cginormal::Build_HttpHeader_Upload(head, sizeof(head), kPackageBytes);
    const size_t wireBytes = UploadWire(package).size();
    for (auto _ : state) {
        size_t received = 0;
        std::thread drain = sink.Drain(&received);
        CHttpSession session;
        const bool ok = sink.ok() && session.SendUpgradeFile(HostIp(), sink.Port(), head, 0,
                                                             package.path.c_str());
        session.Close();
        drain.join();
        if (!ok || received != wireBytes) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

// The same bytes over a plain blocking socket to the sink.
void BM_PlainSocketCopy(benchmark::State& state) {
    const std::string wire = UploadWire(ThePackage());
    const Sink sink;
    for (auto _ : state) {
        size_t received = 0;
        std::thread drain = sink.Drain(&received);
        const bool ok = sink.ok() && PlainSend(sink.Addr(), wire);
        drain.join();
        if (!ok || received != wire.size()) {
            state.SkipWithError("send failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

// The same bytes over a plain blocking socket to the simulated camera, which reads and checks
// them as it does the library's upload.
void BM_PlainSocketCopyToCamera(benchmark::State& state) {
    Package& package = ThePackage();
    auto camera = StartCamera();
    const std::string prepare = PrepareBody(package);
    const std::string wire = UploadWire(package);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(HostIp());
    a.sin_port = htons(camera->Port());
    for (auto _ : state) {
        state.PauseTiming();
        camera->Upgrade().Reset();
        camera->Upgrade().Answer(devsim::kPrepareUpgradePath, prepare);
        camera->Upgrade().Answer(devsim::kUpgradeStatePath, "");
        state.ResumeTiming();
        if (!PlainSend(a, wire) || !WaitUploadRead(*camera, 1)) {
            state.SkipWithError("send failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

void Settings(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_LibraryTransferToSink)->Apply(Settings);
BENCHMARK(BM_PlainSocketCopy)->Apply(Settings);
BENCHMARK(BM_LibraryTransfer)->Apply(Settings);
BENCHMARK(BM_SysUploadWhole)->Apply(Settings);
BENCHMARK(BM_PlainSocketCopyToCamera)->Apply(Settings);

// The console report, keeping each benchmark's median throughput for the ratios.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                const auto it = run.counters.find("bytes_per_second");
                if (it != run.counters.end()) {
                    medians[run.run_name.function_name] = it->second.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

void PrintRatio(const MedianReporter& r, const char* ours, const char* yardstick) {
    const auto a = r.medians.find(ours);
    const auto b = r.medians.find(yardstick);
    if (a == r.medians.end() || b == r.medians.end() || b->second <= 0) {
        return;
    }
    std::printf("%-28s %8.0f MiB/s  %-28s %8.0f MiB/s  ratio %.2f (aim 0.8)\n", ours,
                a->second / (1 << 20), yardstick, b->second / (1 << 20), a->second / b->second);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nMedians:\n");
    PrintRatio(reporter, "BM_LibraryTransferToSink", "BM_PlainSocketCopy");
    PrintRatio(reporter, "BM_LibraryTransfer", "BM_PlainSocketCopyToCamera");
    PrintRatio(reporter, "BM_SysUploadWhole", "BM_PlainSocketCopyToCamera");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The bench itself holds the package and its wire copy, about 100 MiB.
    std::printf("peak memory of the process (bench, library and camera): %ld MiB\n",
                usage.ru_maxrss / 1024);
    return 0;
}
