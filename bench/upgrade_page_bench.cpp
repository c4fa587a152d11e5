// A firmware batch through the program's upgrade page: DEVICES simulated devices (default 100,
// one device type) upgraded with a SIZE MiB package (default 64). The program's main window and
// batch window run offscreen in this process with the real libOstrawick.so; the page is driven
// through its controls (select all, the package through its file dialog, the password, send):
// it copies the package into its upgrade folder, starts its FTP update service on the loopback
// address, commands every device, and its state machine follows each device through its fetch,
// its reports and its rounds (above 10 devices of a type: rounds of 20 for a package below
// 100 MiB) until the batch ends. The simulated devices run in a child process forked before
// anything else starts: each fetches its package with a real FTP client from its own address,
// hashes it, refuses a copy whose digest differs from the package's (the page would show the
// failure), reports (every 50 ms once it has its package, where a real device burns for
// minutes) and reboots. A run counts only when every device reported success to the
// page and the child then finds every device back with the package's version and a copy of the
// right digest.
//
// The yardstick, in the same run: the program's FTP update service (the page's settings: the
// same account, folder and password-check pause) serving the same file to DEVICES plain FTP
// fetches at once from the devices' addresses, in the child, every copy hashed and checked; and,
// when the page runs the devices in rounds, the same fetches in groups of the page's round size
// one after the other, which shows what the rounds themselves cost.
//
// Each round runs both, alternating which goes first; the medians of the wall times (page: from
// the send click to the batch's end, which the last device's completion report brings), the
// throughput over all devices, the ratio and this
// process's peak memory during the page's runs (VmHWM, started over before each run; the
// devices live in the child, so this is the program's side alone) are printed.
//
//   upgrade_page_bench [--devices N] [--rounds R] [--size-mib S]
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <compat/file_dialog.h>

#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "devsim/package_fetch.h"
#include "dlgbatchwnd.h"
#include "dlgbatproupgrade.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "ftp_fleet.h"
#include "main_window_bench.h"
#include "public.h"
#include "support/temp_dir.h"
#include "window_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPackageName = "fw.bin";
constexpr const char* kPackageVersion = "8.1.2.3";
constexpr const char* kFtpPassword = "vetro";
constexpr unsigned kReportStepMs = 50;  // between a device's reports once it has its package
constexpr int kListWaitMs = 60000;
constexpr int kRunWaitMs = 1800000;

// ---------------------------------------------------------------- the devices' side (child)

// Every device of one model, activated, able to upgrade, with the extended mark.
std::vector<devsim::DeviceProfile> Fleet(size_t count) {
    devsim::GenerateOptions generate;
    generate.count = count;
    std::vector<devsim::DeviceProfile> devices = devsim::GenerateDevices(generate);
    for (devsim::DeviceProfile& d : devices) {
        d.model = "VYK-IPC2120";
        d.typeCode = 0;
        d.activated = true;
        d.password = devsim::kGeneratedPassword;
        d.ability = DEV_ABILITY_REBOOT | DEV_ABILITY_UPGRADE;
        d.extMark = DEV_EXT_MARK;
    }
    return devices;
}

// How many devices are back from their round-th upgrade with the package's version and a copy
// of the right digest; waits up to a minute for the last ones to come back.
size_t CountUpgraded(const devsim::DiscoveryServer& server, size_t count, unsigned round,
                     const devsim::ExpectedPackage& expected) {
    const auto deadline = Clock::now() + std::chrono::minutes(1);
    size_t good = 0;
    do {
        good = 0;
        for (size_t i = 0; i < count; ++i) {
            const auto s = server.Device(i);
            good += s && s->online && s->effects.boots >= round && s->effects.lastFetch &&
                            s->effects.lastFetch->ok &&
                            s->effects.lastFetch->sha256 == expected.sha256 &&
                            s->settings.version == kPackageVersion
                        ? 1
                        : 0;
        }
        if (good == count) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < deadline);
    return good;
}

// The child: serves the devices and answers the program's side line by line on its pipes:
//   "fetch PORT GROUP" -> "fetched GOOD SECONDS"  (the yardstick's plain fetches: GROUP at
//                                                  once, the groups one after the other)
//   "check ROUND" -> "checked GOOD"
// and ends at "quit" or when the pipe closes.
int ServeDevices(size_t count, const std::string& packagePath, FILE* in, FILE* out) {
    const std::vector<devsim::DeviceProfile> profiles = Fleet(count);
    const auto expected = devsim::ExpectedPackageOfFile(packagePath);
    if (!expected) {
        std::fprintf(out, "error the package cannot be read\n");
        return 1;
    }
    devsim::DiscoverySettings settings;
    settings.rebootMs = 1;
    settings.upgradeStepMs = kReportStepMs;
    settings.answerSpreadMs = 100;
    devsim::DiscoveryServer server(profiles, settings);
    server.SetExpectedPackage(expected);
    std::fprintf(out, "port %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(out);
    std::vector<uint32_t> clients;
    for (const devsim::DeviceProfile& d : profiles) {
        clients.push_back(d.ip);
    }
    char line[256];
    while (std::fgets(line, sizeof(line), in) != nullptr) {
        unsigned value = 0;
        size_t group = 0;
        if (std::sscanf(line, "fetch %u %zu", &value, &group) == 2 && group > 0) {
            benchftp::TPlainFetches all;
            for (size_t first = 0; first < count; first += group) {
                const std::vector<uint32_t> some(
                    clients.begin() + static_cast<std::ptrdiff_t>(first),
                    clients.begin() + static_cast<std::ptrdiff_t>(std::min(first + group, count)));
                const benchftp::TPlainFetches fetched = benchftp::PlainFetches(
                    "127.0.0.1", static_cast<uint16_t>(value), some, kFtpPassword,
                    std::string("/VTL Update Files/") + kPackageName, expected->size,
                    expected->sha256);
                all.good += fetched.good;
                all.seconds += fetched.seconds;
            }
            std::fprintf(out, "fetched %zu %.6f\n", all.good, all.seconds);
        } else if (std::sscanf(line, "check %u", &value) == 1) {
            std::fprintf(out, "checked %zu\n", CountUpgraded(server, count, value, *expected));
        } else {
            break;
        }
        std::fflush(out);
    }
    return 0;
}

// The child process and its two pipes.
class CDevicesProcess {
public:
    // Forks the child; call before this process starts any thread.
    CDevicesProcess(size_t count, const std::string& packagePath) {
        int down[2];
        int up[2];
        if (pipe(down) != 0 || pipe(up) != 0) {
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            close(down[1]);
            close(up[0]);
            FILE* in = fdopen(down[0], "r");
            FILE* out = fdopen(up[1], "w");
            _exit(ServeDevices(count, packagePath, in, out));
        }
        close(down[0]);
        close(up[1]);
        m_to = fdopen(down[1], "w");
        m_from = fdopen(up[0], "r");
        unsigned port = 0;
        const std::string first = Read();
        if (std::sscanf(first.c_str(), "port %u", &port) == 1) {
            m_port = static_cast<uint16_t>(port);
        } else {
            std::fprintf(stderr, "devices: %s\n", first.c_str());
        }
    }
    ~CDevicesProcess() {
        if (m_to != nullptr) {
            std::fprintf(m_to, "quit\n");
            std::fclose(m_to);
        }
        if (m_from != nullptr) {
            std::fclose(m_from);
        }
        if (m_pid > 0) {
            waitpid(m_pid, nullptr, 0);
        }
    }
    CDevicesProcess(const CDevicesProcess&) = delete;
    CDevicesProcess& operator=(const CDevicesProcess&) = delete;

    // The discovery port the devices answer on; 0 when the child did not start.
    uint16_t Port() const { return m_port; }

    // Sends a line and returns the answer line.
    std::string Ask(const std::string& line) {
        std::fprintf(m_to, "%s\n", line.c_str());
        std::fflush(m_to);
        return Read();
    }

private:
    std::string Read() {
        char line[256] = "";
        if (m_from == nullptr || std::fgets(line, sizeof(line), m_from) == nullptr) {
            return "error no answer";
        }
        return line;
    }

    pid_t m_pid = -1;
    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
    uint16_t m_port = 0;
};

// ---------------------------------------------------------------- the program's side

struct TRun {
    bool ok = false;
    double seconds = 0;
    long startKiB = 0;  // resident when the run started
    long peakKiB = 0;   // the peak during the run
};

// Ticks every row, chooses the package, types the password, clicks send and runs the program's
// event loop until the batch has ended.
TRun UpgradeFromPage(CDlgBatProUpgrade& page, size_t devices, const std::string& package) {
    TRun run;
    if (page.List().GetItemCount() != static_cast<int>(devices)) {
        std::fprintf(stderr, "the page lists %d devices, not %zu\n", page.List().GetItemCount(),
                     devices);
        return run;
    }
    QWidget* box = page.Control(CDlgBatPro::IDC_CHECKALL);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    compat::SetFileDialogAnswerer([&](const compat::FileDialogCall&) {
        return QStringList{QString::fromStdString(package)};
    });
    QTest::mouseClick(page.Control(CDlgBatPro::IDC_FILE_BROWSE), Qt::LeftButton);
    compat::SetFileDialogAnswerer({});
    qobject_cast<QLineEdit*>(page.Control(CDlgBatPro::IDC_PWD))
        ->setText(QString::fromLatin1(devsim::kGeneratedPassword));
    QWidget* send = page.Control(CDlgBatPro::IDC_SEND);
    if (!send->isEnabled()) {
        std::fprintf(stderr, "the send button is disabled\n");
        return run;
    }

    benchftp::ResetPeakMemory();
    run.startKiB = benchftp::StatusKiB("VmRSS:");
    const auto t0 = Clock::now();
    QTest::mouseClick(send, Qt::LeftButton);
    // The program's own event loop; a light timer looks for the batch's end.
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (!page.IsBatchStarted()) {
            loop.quit();
        }
    });
    look.start(10);
    QTimer::singleShot(kRunWaitMs, &loop, &QEventLoop::quit);
    if (page.IsBatchStarted()) {
        loop.exec();
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.peakKiB = benchftp::PeakMemoryKiB();
    int succeeded = 0;
    for (const auto& [type, info] : page.BatchCounters().mapDevTypeInfo) {
        succeeded += info.nSuccess;
    }
    run.ok = !page.IsBatchStarted() && succeeded == static_cast<int>(devices);
    if (!run.ok) {
        std::fprintf(stderr, "%d of %zu devices reported success\n", succeeded, devices);
    }
    return run;
}

TRun PageRound(CDevicesProcess& child, size_t devices, const std::string& package, unsigned round) {
    TRun run;
    auto dlg = ShowMainWindow();
    if (WaitForMainList(*dlg, devices, kListWaitMs)) {
        auto wnd = ShowBatchWindow(*dlg, BATTAB_UPGRADE);
        if (auto* page = dynamic_cast<CDlgBatProUpgrade*>(wnd->Page(BATTAB_UPGRADE))) {
            run = UpgradeFromPage(*page, devices, package);
        }
        wnd->close();
    } else {
        std::fprintf(stderr, "the main window listed %d devices, not %zu\n",
                     dlg->DeviceList().GetItemCount(), devices);
    }
    CloseMainWindow(dlg);
    if (run.ok) {
        const std::string answer = child.Ask("check " + std::to_string(round));
        size_t good = 0;
        run.ok = std::sscanf(answer.c_str(), "checked %zu", &good) == 1 && good == devices;
        if (!run.ok) {
            std::fprintf(stderr, "devices back with the right copy: %s", answer.c_str());
        }
    }
    return run;
}

// The program's FTP update service as the page starts it, on the loopback address, serving the
// package's folder to the child's plain fetches.
TRun Yardstick(CDevicesProcess& child, size_t devices, const std::string& folder, size_t group) {
    TRun run;
    ftp::TFtpUpdateSettings settings;
    settings.accountPassword = kFtpPassword;
    settings.upgradeFolder = folder;
    CQelSetupMainFtpUpdate service(settings);
    service.SetLocalIpv4(htonl(INADDR_LOOPBACK));
    if (service.Start(false) != 1 || !service.Server().IsListening()) {
        std::fprintf(stderr, "the yardstick's FTP service did not start\n");
        return run;
    }
    benchftp::ResetPeakMemory();
    run.startKiB = benchftp::StatusKiB("VmRSS:");
    const std::string answer =
        child.Ask("fetch " + std::to_string(service.GetFreePort()) + " " + std::to_string(group));
    run.peakKiB = benchftp::PeakMemoryKiB();
    size_t good = 0;
    run.ok =
        std::sscanf(answer.c_str(), "fetched %zu %lf", &good, &run.seconds) == 2 && good == devices;
    if (!run.ok) {
        std::fprintf(stderr, "plain fetches: %s", answer.c_str());
    }
    service.Stop();
    return run;
}

// How many devices of one type the page starts at once: a type of more than 10 devices or with
// a package above 100 MiB runs in rounds of 20 (package below 100 MiB), 10 (up to 200 MiB) or 5
// (above; also the program's first round size, kept for a package of exactly 100 MiB).
size_t PageRoundSize(size_t devices, size_t sizeMib) {
    if (devices <= 10 && sizeMib <= 100) {
        return devices;
    }
    return sizeMib < 100 ? 20 : sizeMib > 100 && sizeMib < 200 ? 10 : 5;
}

size_t SizeMib(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--size-mib") == 0) {
            return std::max(1ul, std::stoul(argv[i + 1]));
        }
    }
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    const auto [devices, rounds] = ReadWindowBenchOptions(argc, argv, {100, 3});
    const size_t sizeMib = SizeMib(argc, argv);
    testsupport::TempDir packages;
    const std::string folder = packages.Path() + "/VTL Update Files";
    std::filesystem::create_directories(folder);
    const std::string package = folder + "/" + kPackageName;
    benchftp::WritePackage(package, sizeMib * 1024 * 1024,
                           std::string("888&") + kPackageVersion + "&");

    // A child that ended early must not take this process with it when it is told to quit.
    signal(SIGPIPE, SIG_IGN);
    CDevicesProcess child(devices, package);
    if (child.Port() == 0) {
        return 1;
    }
    testsupport::TempDir data;  // the page's upgrade folder lives here
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    CWindowBenchApp app(argv, QUORVELIN_BIN_DIR);
    PointDiscoveryAtLoopback(child.Port());

    std::printf("%zu devices x %zu MiB; medians over %d rounds at the end\n", devices, sizeMib,
                rounds);
    std::fflush(stdout);
    const size_t roundSize = std::min(devices, PageRoundSize(devices, sizeMib));
    const auto mib = [](long kib) { return static_cast<double>(kib) / 1024; };
    // What each kind of run keeps over the rounds.
    struct TSeries {
        explicit TSeries(const char* text) : what(text) {}
        const char* what;
        std::vector<double> seconds, peak, growth;
        void Add(const TRun& run) {
            seconds.push_back(run.seconds);
            peak.push_back(static_cast<double>(run.peakKiB) / 1024);
            growth.push_back(static_cast<double>(run.peakKiB - run.startKiB) / 1024);
        }
    };
    TSeries page("upgrade page, send to end");
    TSeries plain("plain FTP fetches (yardstick)");
    TSeries inRounds("plain FTP, in the page's rounds");
    bool ok = true;
    for (int r = 1; r <= rounds; ++r) {
        std::vector<std::pair<TSeries*, TRun>> runs;
        const auto runPage = [&] {
            runs.emplace_back(&page, PageRound(child, devices, package, static_cast<unsigned>(r)));
        };
        const auto runPlain = [&] {
            runs.emplace_back(&plain, Yardstick(child, devices, folder, devices));
            if (roundSize < devices) {
                runs.emplace_back(&inRounds, Yardstick(child, devices, folder, roundSize));
            }
        };
        if (r % 2 == 1) {
            runPlain();
            runPage();
        } else {
            runPage();
            runPlain();
        }
        for (const auto& [series, run] : runs) {
            std::printf("round %d: %-32s %7.2f s%s, peak %6.1f MiB (%6.1f at its start)\n", r,
                        series->what, run.seconds, run.ok ? "" : " WRONG", mib(run.peakKiB),
                        mib(run.startKiB));
            series->Add(run);
            ok = ok && run.ok;
        }
        std::fflush(stdout);
    }
    const double total = static_cast<double>(devices * sizeMib);
    const double y = Median(plain.seconds);
    std::printf("\nmedians over %d rounds (%zu devices x %zu MiB; the page starts %zu at once):\n",
                rounds, devices, sizeMib, roundSize);
    for (const TSeries* series : {&plain, &inRounds, &page}) {
        if (series->seconds.empty()) {
            continue;
        }
        const double t = Median(series->seconds);
        std::printf(
            "  %-32s %8.2f s  %6.0f MiB/s  %5.2f x the yardstick  peak memory %6.1f MiB (+%.1f "
            "during the run)\n",
            series->what, t, t > 0 ? total / t : 0.0, y > 0 ? t / y : 0.0, Median(series->peak),
            Median(series->growth));
    }
    return ok ? 0 : 1;
}
