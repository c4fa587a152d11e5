// The main device list under load (offscreen): a search's devices collected in deferred mode and
// flushed into the list, and single-cell updates of listed devices, next to filling and updating
// a bare Qt table widget with the same texts.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/found_device.h"
#include "devmap.h"
#include "listctrlex.h"

namespace {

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

// The main list with its eleven columns, sorted by address, and its device map.
struct MainList {
    MainList() {
        list.m_arrColMap.assign(DEVCOL_COUNT, -1);
        for (int col = 0; col < DEVCOL_COUNT; ++col) {
            list.AddShownColumn(col, QString::number(col), 80);
        }
        list.m_nStateCol = DEVCOL_STATE;
        list.EnableMarkSortedColumn(true);
        list.Sort(DEVCOL_ADDRESS, true);
        g_pDevList = &list;
    }
    ~MainList() { g_pDevList = nullptr; }

    void Fill(const std::vector<TDevItem>& devices) {
        map.SetDeferred(true);
        map.Clear();
        for (const TDevItem& device : devices) {
            TDevItem copy = device;
            map.AddOrUpdate(copy);
        }
        map.SetDeferred(false);
        map.FlushToList();
    }

    CListCtrlEx list;
    CDevMap map;
};

void BM_DevMapDeferredFlush(benchmark::State& state) {
    const std::vector<TDevItem> devices = MakeDevices(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto main = std::make_unique<MainList>();
        state.ResumeTiming();
        main->Fill(devices);
        benchmark::DoNotOptimize(main->list.GetItemCount());
        state.PauseTiming();
        main.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DevMapDeferredFlush)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DevMapSingleCellUpdates(benchmark::State& state) {
    const std::vector<TDevItem> devices = MakeDevices(static_cast<int>(state.range(0)));
    MainList main;
    main.Fill(devices);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (const TDevItem& device : devices) {
            TDevItem renamed = device;
            std::snprintf(renamed.szDevName, sizeof(renamed.szDevName), "cam-%d-%u", round,
                          renamed.dwRunTime);
            benchmark::DoNotOptimize(main.map.AddOrUpdate(renamed));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DevMapSingleCellUpdates)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same texts, as the device map would write them.
std::vector<std::vector<QString>> RowTexts(const std::vector<TDevItem>& devices) {
    std::vector<std::vector<QString>> rows;
    rows.reserve(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        std::vector<QString> row;
        for (int col = 0; col < DEVCOL_COUNT; ++col) {
            row.push_back(
                QString::fromStdString(DevCellText(devices[i], col, static_cast<int>(i))));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void BM_BareTableWidgetFill(benchmark::State& state) {
    const auto rows = RowTexts(MakeDevices(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<QTableWidget>(0, DEVCOL_COUNT);
        state.ResumeTiming();
        table->setRowCount(static_cast<int>(rows.size()));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < DEVCOL_COUNT; ++c) {
                table->setItem(static_cast<int>(r), c,
                               std::make_unique<QTableWidgetItem>(rows[r][c]).release());
            }
        }
        benchmark::DoNotOptimize(table->rowCount());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareTableWidgetFill)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareTableWidgetSingleCellUpdates(benchmark::State& state) {
    const auto rows = RowTexts(MakeDevices(static_cast<int>(state.range(0))));
    QTableWidget table(static_cast<int>(rows.size()), DEVCOL_COUNT);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < DEVCOL_COUNT; ++c) {
            table.setItem(static_cast<int>(r), c,
                          std::make_unique<QTableWidgetItem>(rows[r][c]).release());
        }
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (size_t r = 0; r < rows.size(); ++r) {
            table.item(static_cast<int>(r), DEVCOL_NAME)
                ->setText(QStringLiteral("cam-%1-%2").arg(round).arg(r));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareTableWidgetSingleCellUpdates)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
