#pragma once
// Console report of repeated benchmarks that keeps the median of every benchmark, so that a
// benchmark program can print how it compares with its yardstick in the same run.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class CMedianReporter : public benchmark::ConsoleReporter {
public:
    CMedianReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" ||
                run.error_occurred) {
                continue;
            }
            std::string key = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                key += "/" + run.run_name.args;
            }
            if (!run.run_name.threads.empty()) {
                key += "/" + run.run_name.threads;
            }
            TMedian& m = m_medians[key];
            m.timeNs = run.GetAdjustedRealTime();
            const auto rate = run.counters.find("items_per_second");
            m.rate = rate != run.counters.end() ? rate->second.value : 0;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // ours / yardstick of the median rates; 0 when either is missing.
    double RateRatio(const std::string& ours, const std::string& yardstick) const {
        const TMedian* a = Find(ours);
        const TMedian* b = Find(yardstick);
        return a == nullptr || b == nullptr || b->rate == 0 ? 0 : a->rate / b->rate;
    }
    // yardstick / ours of the median times per iteration (above 1: ours is faster).
    double SpeedRatio(const std::string& ours, const std::string& yardstick) const {
        const TMedian* a = Find(ours);
        const TMedian* b = Find(yardstick);
        return a == nullptr || b == nullptr || a->timeNs == 0 ? 0 : b->timeNs / a->timeNs;
    }
    double MedianNs(const std::string& name) const {
        const TMedian* m = Find(name);
        return m == nullptr ? 0 : m->timeNs;
    }

private:
    struct TMedian {
        double timeNs = 0;
        double rate = 0;
    };
    const TMedian* Find(const std::string& name) const {
        const auto it = m_medians.find(name);
        return it == m_medians.end() ? nullptr : &it->second;
    }
    std::map<std::string, TMedian> m_medians;
};
