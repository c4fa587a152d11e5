// The main device list under load (offscreen, shown): each case of the device map next to a bare
// Qt table widget doing the same work with the same texts, at 1,000, 10,000 and 50,000 rows.
//
//   fill     a search's devices queued, taken in one pass while the search collects, and
//            flushed into the list; yardstick: a table filled with the finished texts
//   update   every listed device answers again with a new name, after a header-click sort,
//            taken in one pass; yardstick: the same cells rewritten
//   add      devices added one by one outside a search into a list sorted by address;
//            yardstick: each row inserted at its sorted place and filled
//
// Each case ends when the view has painted (the event loop runs until then) and checks the
// list's rows. At the end the median CPU times of ours and the yardstick are printed side by
// side.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devmap.h"
#include "listctrlex.h"
#include "support/found_device.h"

namespace {

constexpr int kRepetitions = 5;

TDevItem MakeDevice(uint32_t n) {
    TDevItem item = MakeFoundDevice(n);
    item.dwRunTime = n;
    std::snprintf(item.szSerial, sizeof(item.szSerial), "SN%05u", n % 100000u);
    return item;
}

std::vector<TDevItem> MakeDevices(int count) {
    std::vector<TDevItem> devices;
    devices.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A scrambled arrival order, as answers come in.
        devices.push_back(MakeDevice(static_cast<uint32_t>((i * 7919) % count)));
    }
    return devices;
}

// The texts the device map writes for the devices, row i for device i.
std::vector<std::vector<QString>> RowTexts(const std::vector<TDevItem>& devices) {
    const CDevCellFormatter formatter;
    std::vector<std::vector<QString>> rows;
    rows.reserve(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        const auto row = formatter.Row(devices[i], static_cast<int>(i));
        rows.emplace_back(row.begin(), row.end());
    }
    return rows;
}

// Counts the paint events of a view's viewport.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QAbstractItemView* view) { view->viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++m_count;
        }
        return false;
    }
    // Runs the event loop until the view has painted since the last call (a view lays out and
    // repaints a turn or two after its rows changed).
    void UntilPainted() {
        const int before = m_count;
        for (int turn = 0; turn < 1000 && m_count == before; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    // Lets the first layout and paint of a new view happen before the timed work.
    void Settle() {
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
    }

private:
    int m_count = 0;
};

// The main list with its eleven columns, sorted by address, shown, and its device map.
struct MainList {
    MainList() {
        list.resize(1200, 600);
        list.m_arrColMap.assign(DEVCOL_COUNT, -1);
        for (int col = 0; col < DEVCOL_COUNT; ++col) {
            list.AddShownColumn(col, QString::number(col), 80);
        }
        list.m_nStateCol = DEVCOL_STATE;
        list.EnableMarkSortedColumn(true);
        list.SetCompareFunc(&CompareByRecords, this);
        list.Sort(DEVCOL_ADDRESS, true);
        list.CreateScrollBars();
        list.show();
        map.SetList(&list);
    }

    // The main window's comparison: the records behind the item data, by address or name.
    static int CompareByRecords(intptr_t a, intptr_t b, int col, void* user) {
        const auto* self = static_cast<MainList*>(user);
        const TDevItem* da = self->map.GetItemOfIndex(static_cast<int>(a));
        const TDevItem* db = self->map.GetItemOfIndex(static_cast<int>(b));
        if (da == nullptr || db == nullptr) {
            return 0;
        }
        if (col == DEVCOL_NAME) {
            return std::strncmp(da->szDevName, db->szDevName, sizeof(da->szDevName));
        }
        return da->dwIp < db->dwIp ? -1 : (da->dwIp > db->dwIp ? 1 : 0);
    }

    // A search: every answer queued, taken in one pass while the map collects, then listed.
    void Search(const std::vector<TDevItem>& devices) {
        map.SetDeferred(true);
        map.Clear();
        for (const TDevItem& device : devices) {
            map.Enqueue(device);
        }
        map.TakeQueued();
        map.SetDeferred(false);
        map.FlushToList();
    }

    CListCtrlEx list;
    CDevMap map;
    PaintWatch paints{&list};
};

// The yardstick: a bare table widget of the same size, shown.
struct Table {
    Table() {
        widget.resize(1200, 600);
        widget.verticalHeader()->hide();
        widget.show();
    }
    void Fill(const std::vector<std::vector<QString>>& rows) {
        widget.setRowCount(static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < DEVCOL_COUNT; ++c) {
                widget.setItem(static_cast<int>(r), c,
                               std::make_unique<QTableWidgetItem>(rows[r][c]).release());
            }
        }
    }

    QTableWidget widget{0, DEVCOL_COUNT};
    PaintWatch paints{&widget};
};

bool CheckRows(benchmark::State& state, int rows, int expected) {
    if (rows != expected) {
        state.SkipWithError("the list does not hold every device");
        return false;
    }
    return true;
}

// Runs the timed rounds of a case on a fresh subject each (a MainList or a Table): the subject is
// made and settled outside the timing, the work and the paint it causes are timed, the check
// runs outside the timing again and ends the case when it fails.
template <typename Subject, typename Work, typename Check>
void TimedRounds(benchmark::State& state, Work work, Check check) {
    for (auto _ : state) {
        state.PauseTiming();
        auto subject = std::make_unique<Subject>();
        subject->paints.Settle();
        state.ResumeTiming();
        work(*subject);
        subject->paints.UntilPainted();
        state.PauseTiming();
        const bool ok = check(*subject);
        subject.reset();
        state.ResumeTiming();
        if (!ok) {
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---------------------------------------------------------------- fill

void BM_Fill_DevMap(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<TDevItem> devices = MakeDevices(count);
    const QString lastAddress =
        QString::fromStdString(DevCellText(MakeDevice(count - 1), DEVCOL_ADDRESS, 0));
    TimedRounds<MainList>(
        state, [&](MainList& main) { main.Search(devices); },
        [&](MainList& main) {
            if (!CheckRows(state, main.list.GetItemCount(), count)) {
                return false;
            }
            if (main.list.GetCellText(DEVCOL_ADDRESS, count - 1) != lastAddress) {
                state.SkipWithError("the rows are not in address order");
                return false;
            }
            return true;
        });
}

void BM_Fill_Yardstick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const auto rows = RowTexts(MakeDevices(count));
    TimedRounds<Table>(
        state, [&](Table& table) { table.Fill(rows); },
        [&](Table& table) { return CheckRows(state, table.widget.rowCount(), count); });
}

// ---------------------------------------------------------------- update

// The list after a search and a header click (by name, descending): the rows leave the
// array's order.
std::unique_ptr<MainList> SortedList(const std::vector<TDevItem>& devices) {
    auto main = std::make_unique<MainList>();
    main->Search(devices);
    main->list.Sort(DEVCOL_NAME, false);
    main->paints.Settle();
    return main;
}

void BM_Update_DevMap(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<TDevItem> devices = MakeDevices(count);
    const auto main = SortedList(devices);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const TDevItem& device : devices) {
            TDevItem renamed = device;
            std::snprintf(renamed.szDevName, sizeof(renamed.szDevName), "cam-%d-%u", round,
                          renamed.dwRunTime);
            main->map.Enqueue(renamed);
        }
        main->map.TakeQueued();
        main->paints.UntilPainted();
    }
    const TDevItem* first = main->map.GetItemOfRow(0);
    if (CheckRows(state, main->list.GetItemCount(), count) &&
        (first == nullptr ||
         main->list.GetCellText(DEVCOL_NAME, 0) != QString::fromUtf8(first->szDevName))) {
        state.SkipWithError("a row does not show its device's new name");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// The same rows as the device map's list, rewritten in the order the devices answer.
void BM_Update_Yardstick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<TDevItem> devices = MakeDevices(count);
    std::vector<std::vector<QString>> rows(count);
    std::vector<int> rowOfAnswer(count);
    {
        const auto main = SortedList(devices);
        for (int row = 0; row < count; ++row) {
            for (int c = 0; c < DEVCOL_COUNT; ++c) {
                rows[row].push_back(main->list.GetCellText(c, row));
            }
        }
        const std::vector<TDevItem> array = main->map.CopyDevices();
        for (int i = 0; i < count; ++i) {
            const int index = DevArrayIndexOfIpv4(array, devices[i].dwIp);
            rowOfAnswer[i] = main->map.FindRowByIndex(index);
        }
    }
    Table table;
    table.Fill(rows);
    table.paints.Settle();
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < count; ++i) {
            table.widget.item(rowOfAnswer[i], DEVCOL_NAME)
                ->setText(QStringLiteral("cam-%1-%2").arg(round).arg(devices[i].dwRunTime));
        }
        table.paints.UntilPainted();
    }
    CheckRows(state, table.widget.rowCount(), count);
    state.SetItemsProcessed(state.iterations() * count);
}

// ---------------------------------------------------------------- add one by one

void BM_Add_DevMap(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<TDevItem> devices = MakeDevices(count);
    TimedRounds<MainList>(
        state,
        [&](MainList& main) {
            for (const TDevItem& device : devices) {
                TDevItem copy = device;
                main.map.AddOrUpdate(copy);
            }
        },
        [&](MainList& main) {
            if (!CheckRows(state, main.list.GetItemCount(), count)) {
                return false;
            }
            for (int row = 1; row < count; ++row) {
                if (main.map.GetItemOfRow(row - 1)->dwIp >= main.map.GetItemOfRow(row)->dwIp) {
                    state.SkipWithError("the rows are not in address order");
                    return false;
                }
            }
            return true;
        });
}

void BM_Add_Yardstick(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::vector<TDevItem> devices = MakeDevices(count);
    const auto rows = RowTexts(devices);
    TimedRounds<Table>(
        state,
        [&](Table& table) {
            std::vector<uint32_t> keys;  // the addresses of the rows, in row order
            keys.reserve(count);
            for (int i = 0; i < count; ++i) {
                const uint32_t ip = devices[i].dwIp;
                const auto at = std::upper_bound(keys.begin(), keys.end(), ip);
                const int row = static_cast<int>(at - keys.begin());
                keys.insert(at, ip);
                table.widget.insertRow(row);
                for (int c = 0; c < DEVCOL_COUNT; ++c) {
                    table.widget.setItem(row, c,
                                         std::make_unique<QTableWidgetItem>(rows[i][c]).release());
                }
            }
        },
        [&](Table& table) { return CheckRows(state, table.widget.rowCount(), count); });
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(50000);
    b->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

BENCHMARK(BM_Fill_DevMap)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_Fill_Yardstick)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_Update_DevMap)->Apply(Sizes)->Iterations(5);
BENCHMARK(BM_Update_Yardstick)->Apply(Sizes)->Iterations(5);
BENCHMARK(BM_Add_DevMap)->Apply(Sizes)->Iterations(1);
BENCHMARK(BM_Add_Yardstick)->Apply(Sizes)->Iterations(1);

// Keeps the median time per row of every case, then prints ours next to the yardstick.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median" && !run.error_occurred) {
                m_medians[run.run_name.function_name][run.run_name.args] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf(
            "\nmedian CPU time (ms; every case runs on this one thread, so a busy machine "
            "sways it less than the wall time), ours / yardstick:\n");
        for (const char* work : {"Fill", "Update", "Add"}) {
            const std::string ours = std::string("BM_") + work + "_DevMap";
            const std::string yard = std::string("BM_") + work + "_Yardstick";
            if (m_medians.count(ours) == 0 || m_medians.count(yard) == 0) {
                continue;
            }
            double firstPerRow = 0;
            for (const auto& [args, ms] : m_medians.at(ours)) {
                const auto other = m_medians.at(yard).find(args);
                if (other == m_medians.at(yard).end()) {
                    continue;
                }
                const int rows = std::atoi(args.c_str() + args.find('/') + 1);
                const double perRow = ms / rows;
                if (firstPerRow == 0) {
                    firstPerRow = perRow;
                }
                std::printf(
                    "  %-7s %-24s ours %9.2f  yardstick %9.2f  ratio %5.2f"
                    "  per row vs smallest %5.2f\n",
                    work, args.c_str(), ms, other->second, ms / other->second,
                    perRow / firstPerRow);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> m_medians;
};

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
