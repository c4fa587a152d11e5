// Simulated devices upgraded over FTP: DEVICES devices (default 100) each fetch a SIZE_MIB
// package (default 64) from the program's FTP update service on loopback, hash it, check it
// against the package, report, reboot and come back with its version. The yardstick is the same
// number of plain FTP fetches of the same file at once, from the same server and the devices'
// addresses, hashed and thrown away. Each runs REPEAT times (default 3), alternating which goes
// first; the medians of the wall times, the throughput over all devices, the ratio and the
// process's peak memory are printed. Every copy's digest is checked.
#include <arpa/inet.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "ftp_fleet.h"
#include "ftp/ftp_progress_receivers.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "update_service.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "wire_client.h"

namespace {

using Clock = std::chrono::steady_clock;

size_t EnvNumber(const char* name, size_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atol(v) > 0 ? static_cast<size_t>(std::atol(v)) : fallback;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::atomic<int> g_completeDownloads{0};

void CountProgress(uint32_t, int percent, void*) {
    if (percent == 100) {
        ++g_completeDownloads;
    }
}

class Bench {
public:
    Bench(size_t devices, size_t sizeBytes) : m_devices(devices), m_size(sizeBytes) {
        const std::string folder = m_tmp.Path() + "/VTL Update Files";
        m_ftp = devsimtest::StartUpdateService(folder, INADDR_LOOPBACK);
        if (!m_ftp) {
            std::fprintf(stderr, "devsim_fetch_bench: the FTP service did not start\n");
            std::exit(1);
        }
        ftp::SetFtpProgressPage(&g_completeDownloads);
        ftp::SetFtpPercentReceiver(CountProgress);
        benchftp::WritePackage(folder + "/fw.bin", m_size, "888&8.1.2.3&");
        m_expected = devsim::ExpectedPackageOfFile(folder + "/fw.bin");

        // Generated devices: every tenth is not activated; take the first `devices` others.
        devsim::GenerateOptions generate;
        generate.count = devices + devices / 9 + 1;
        m_profiles = devsim::GenerateDevices(generate);
        for (size_t i = 0; i < m_profiles.size() && m_chosen.size() < devices; ++i) {
            if (m_profiles[i].activated) {
                m_chosen.push_back(i);
            }
        }
        devsim::DiscoverySettings sim;
        sim.upgradeStepMs = 1;
        sim.rebootMs = 1;
        m_server = std::make_unique<devsim::DiscoveryServer>(m_profiles, sim);
        m_server->SetExpectedPackage(m_expected);
        m_client = std::make_unique<devsimtest::WireClient>(m_server->Port());
    }

    ~Bench() { ftp::SetFtpProgressPage(nullptr); }

    // Plain FTP fetches of the file by as many clients at once, from the devices' addresses;
    // seconds.
    double Yardstick() {
        std::vector<uint32_t> clients;
        for (size_t i : m_chosen) {
            clients.push_back(m_profiles[i].ip);
        }
        const benchftp::TPlainFetches fetched =
            benchftp::PlainFetches("127.0.0.1", m_ftp->GetFreePort(), clients, "vetro",
                                   "/VTL Update Files/fw.bin", m_size, m_expected->sha256);
        Check(fetched.good == m_devices, "a plain fetch came short");
        return fetched.seconds;
    }

    // Every device upgraded: command, fetch, check, reports, reboot and return; seconds.
    double Devices() {
        ++m_round;
        const auto start = Clock::now();
        std::map<size_t, uint32_t> seqs;
        for (size_t i : m_chosen) {
            TFtpUpgradeInfo info{};
            info.wFileType = htons(1);
            info.dwFtpIp = htonl(INADDR_LOOPBACK);
            info.wFtpPort = htons(m_ftp->GetFreePort());
            std::snprintf(info.szUser, sizeof(info.szUser), "admin");
            std::snprintf(info.szPassword, sizeof(info.szPassword), "vetro");
            std::snprintf(info.szFilePath, sizeof(info.szFilePath), "/VTL Update Files/fw.bin");
            const auto answer =
                m_client->Command(m_profiles[i].mac, ostrawick::wire::kCmdUpgrade,
                                  devsim::kGeneratedPassword, devsimtest::Bytes(info));
            Check(answer && answer->code == 0, "an upgrade command was not taken");
            seqs[i] = m_client->LastSeq();
        }
        for (size_t i : m_chosen) {
            for (;;) {
                const auto r = m_client->AwaitReport(seqs[i], 600000);
                Check(r.has_value(), "a device never reported its result");
                if (r->dwState == 2) {
                    Check(r->dwValue == 1, "a device reported a failed upgrade");
                    break;
                }
            }
        }
        for (size_t i : m_chosen) {
            for (;;) {
                const auto s = m_server->Device(i);
                if (s->online && s->effects.boots == m_round) {
                    Check(s->effects.lastFetch && s->effects.lastFetch->ok &&
                              s->effects.lastFetch->sha256 == m_expected->sha256 &&
                              s->settings.version == "8.1.2.3",
                          "a device came back without the package");
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

private:
    static void Check(bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "devsim_fetch_bench: %s\n", what);
            std::exit(1);
        }
    }

    size_t m_devices;
    size_t m_size;
    unsigned m_round = 0;
    testsupport::TempDir m_tmp;
    std::unique_ptr<CQelSetupMainFtpUpdate> m_ftp;
    std::optional<devsim::ExpectedPackage> m_expected;
    std::vector<devsim::DeviceProfile> m_profiles;
    std::vector<size_t> m_chosen;
    std::unique_ptr<devsim::DiscoveryServer> m_server;
    std::unique_ptr<devsimtest::WireClient> m_client;
};

}  // namespace

int main() {
    const size_t devices = EnvNumber("DEVICES", 100);
    const size_t sizeMib = EnvNumber("SIZE_MIB", 64);
    const size_t repeat = EnvNumber("REPEAT", 3);
    Bench bench(devices, sizeMib * 1024 * 1024);
    std::vector<double> plain;
    std::vector<double> ours;
    for (size_t r = 0; r < repeat; ++r) {
        if (r % 2 == 0) {
            plain.push_back(bench.Yardstick());
            ours.push_back(bench.Devices());
        } else {
            ours.push_back(bench.Devices());
            plain.push_back(bench.Yardstick());
        }
        std::printf("round %zu: plain FTP %.2f s, devices %.2f s\n", r + 1, plain.back(),
                    ours.back());
    }
    const double total = static_cast<double>(devices * sizeMib);
    const double p = Median(plain);
    const double o = Median(ours);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu devices x %zu MiB, medians of %zu rounds:\n", devices, sizeMib, repeat);
    std::printf("  plain FTP fetches (yardstick): %8.2f s  %8.0f MiB/s\n", p, total / p);
    std::printf("  devices upgraded over FTP:     %8.2f s  %8.0f MiB/s\n", o, total / o);
    std::printf("  devices / yardstick time:      %8.2f\n", o / p);
    std::printf("  peak memory of the process:    %8.1f MiB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    return 0;
}
