// The main window's search against many simulated devices: the program's own window (offscreen
// Qt), the real libOstrawick.so and devsim in a process of its own, all on loopback. For a burst
// of answers and for answers spread over 2 s, at start-up and on Search, it reports
//   - whether every device was listed (rows counted) and the discovery socket dropped nothing
//     (the kernel's drop count of this process's UDP sockets),
//   - the time from the search to the last row,
//   - the UI thread's longest stall after the window has opened or Search was pressed (a probe
//     thread posts to the UI thread and measures how long each post waits; one post is in
//     flight at a time),
//   - the list's fill when the search settled (from the list's reset to its rows inserted: the
//     rows' texts built and inserted) next to a bare QTableWidget filled with the same texts.
// Medians over the rounds are printed at the end.
//
//   search_bench [--devices N] [--rounds R]
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include "devsim_process.h"
#include "stall_probe.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelindlg.h"
#include "support/udp_drops.h"
#include "window_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

struct Result {
    bool complete = false;
    int rows = 0;
    uint64_t drops = 0;
    double lastRowMs = 0;
    double stallMs = 0;
    double fillMs = 0;  // the last fill: from the list's reset to its rows inserted
    double yardstickMs = 0;
};

// A bare table filled with the texts of the list; returns the time the fill took.
double YardstickFill(const CListCtrlEx& list) {
    const int rows = list.GetItemCount();
    const int cols = list.GetColumnCount();
    std::vector<std::vector<QString>> texts(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            texts[r].push_back(list.GetItemText(r, c));
        }
    }
    QTableWidget table(0, cols);
    table.resize(list.size());
    table.verticalHeader()->hide();
    table.show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    table.setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            table.setItem(r, c, std::make_unique<QTableWidgetItem>(texts[r][c]).release());
        }
    }
    return timer.nsecsElapsed() / 1e6;
}

class Bench {
public:
    Bench(size_t devices, uint16_t port) : m_devices(devices) { PointDiscoveryAtLoopback(port); }

    // Opens a window (its start-up search runs) and waits for every device; then presses
    // Search and waits again.
    std::pair<Result, Result> Round() {
        auto dlg = std::make_unique<CQuorvelinDlg>();
        dlg->resize(1200, 700);
        Watch(*dlg);
        Result startUp = Measure(*dlg, [&] { dlg->show(); });
        // The search button unlocks after its progress steps.
        Result search;
        if (QTest::qWaitFor([&] { return dlg->Control(CQuorvelinDlg::IDC_SEARCH)->isEnabled(); },
                            10000)) {
            search = Measure(*dlg, [&] { dlg->OnSearch(); });
        }
        dlg.reset();
        compat::OpenMessageGate();
        UnloadOstrawick();
        return {startUp, search};
    }

private:
    // Times of the list's resets and row insertions, for the last row and the last fill.
    void Watch(CQuorvelinDlg& dlg) {
        QObject::connect(dlg.DeviceList().model(), &QAbstractItemModel::modelAboutToBeReset,
                         [this] { m_fillStart = Clock::now(); });
        QObject::connect(dlg.DeviceList().model(), &QAbstractItemModel::rowsInserted, [this] {
            m_lastRow = Clock::now();
            m_lastFillMs = MsSince(m_fillStart, m_lastRow);
        });
    }

    template <typename Start>
    Result Measure(CQuorvelinDlg& dlg, Start start) {
        Result r;
        const uint64_t dropsBefore = testsupport::UdpDropsOfThisProcess();
        StallProbe probe(&dlg);
        const auto t0 = Clock::now();
        start();
        // From here: the window's own start-up (its layout, languages and client library) is
        // over; answers that came meanwhile wait in the queue.
        probe.Start();
        r.complete = QTest::qWaitFor(
            [&] {
                return dlg.DeviceList().GetItemCount() == static_cast<int>(m_devices) &&
                       !dlg.DeviceMap().IsDeferred();
            },
            60000);
        QCoreApplication::processEvents();  // the paint after the last pass
        probe.Stop();
        QCoreApplication::processEvents();
        r.rows = dlg.DeviceList().GetItemCount();
        r.drops = testsupport::UdpDropsOfThisProcess() - dropsBefore;
        r.lastRowMs = MsSince(t0, m_lastRow);
        r.stallMs = probe.LongestMs();
        r.fillMs = m_lastFillMs;
        r.yardstickMs = YardstickFill(dlg.DeviceList());
        r.complete = r.complete && r.drops == 0;
        return r;
    }

    size_t m_devices;
    Clock::time_point m_fillStart;
    Clock::time_point m_lastRow;
    double m_lastFillMs = 0;
};

void Print(const char* when, unsigned spreadMs, int round, const Result& r) {
    std::printf(
        "%-8s spread %4u ms  round %d  rows %6d  drops %3llu  last row %8.1f ms  longest stall "
        "%6.1f ms  fill %6.1f ms  yardstick fill %6.1f ms%s\n",
        when, spreadMs, round, r.rows, static_cast<unsigned long long>(r.drops), r.lastRowMs,
        r.stallMs, r.fillMs, r.yardstickMs, r.complete ? "" : "  INCOMPLETE");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [devices, rounds] = ReadWindowBenchOptions(argc, argv, {10000, 3});
    CWindowBenchApp app(argv, QUORVELIN_BIN_DIR);

    bool ok = true;
    std::printf("%zu devices; medians over %d rounds at the end\n", devices, rounds);
    if (!testsupport::LargeReceiveBuffersAllowed()) {
        std::printf(
            "net.core.rmem_max is below 4 MiB: a burst may overflow any receiver's "
            "socket\n");
    }
    std::vector<std::string> summary;
    for (const unsigned spreadMs : {0u, 2000u}) {
        DevsimProcess devsim(devices, spreadMs);
        if (devsim.Port() == 0) {
            std::fprintf(stderr, "devsim did not start\n");
            return 1;
        }
        Bench bench(devices, devsim.Port());
        std::vector<Result> startUps;
        std::vector<Result> searches;
        for (int round = 1; round <= rounds; ++round) {
            const auto [startUp, search] = bench.Round();
            Print("start-up", spreadMs, round, startUp);
            Print("search", spreadMs, round, search);
            ok = ok && startUp.complete && search.complete;
            startUps.push_back(startUp);
            searches.push_back(search);
        }
        for (const auto& [when, results] :
             {std::pair{"start-up", &startUps}, std::pair{"search", &searches}}) {
            std::vector<double> last;
            std::vector<double> stall;
            std::vector<double> fill;
            std::vector<double> yard;
            for (const Result& r : *results) {
                last.push_back(r.lastRowMs);
                stall.push_back(r.stallMs);
                fill.push_back(r.fillMs);
                yard.push_back(r.yardstickMs);
            }
            char line[256];
            std::snprintf(line, sizeof(line),
                          "%-8s spread %4u ms: last row %8.1f ms, longest stall %6.1f ms, fill "
                          "%6.1f ms vs yardstick %6.1f ms (%.2f)",
                          when, spreadMs, Median(last), Median(stall), Median(fill), Median(yard),
                          Median(yard) > 0 ? Median(fill) / Median(yard) : 0.0);
            summary.push_back(line);
        }
    }
    std::printf("\nmedians:\n");
    for (const std::string& line : summary) {
        std::printf("  %s\n", line.c_str());
    }
    return ok ? 0 : 1;
}
