// What the benchmark programs built on Google Benchmark share: a reporter
// that keeps each run's time for the table's rows, and the empty call that
// the hook's figures are measured against.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Keeps each benchmark's time per iteration (ns), by name, as it reports
// it: with --benchmark_repetitions, the fastest repetition's, the one least
// disturbed by whatever else the machine was doing.
class Collector : public benchmark::ConsoleReporter {
public:
    // No colours: the table's rows follow on the same stream.
    Collector() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                const double perIteration = run.GetAdjustedRealTime();
                const double ns = perIteration * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                  benchmark::GetTimeUnitMultiplier(run.time_unit);
                const double cpuNs = run.GetAdjustedCPUTime() *
                                     benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                                     benchmark::GetTimeUnitMultiplier(run.time_unit);
                auto [it, first] = nanoseconds.emplace(run.benchmark_name(), ns);
                if (first || ns <= it->second) {
                    it->second = ns;
                    cpuNanoseconds[run.benchmark_name()] = cpuNs;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool has(const std::string& name) const { return nanoseconds.count(name) != 0; }
    double operator[](const std::string& name) const
    {
        auto it = nanoseconds.find(name);
        return it == nanoseconds.end() ? 0.0 : it->second;
    }
    // This process's CPU time per iteration (ns), of the repetition kept above.
    double cpu(const std::string& name) const
    {
        auto it = cpuNanoseconds.find(name);
        return it == cpuNanoseconds.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> nanoseconds;
    std::map<std::string, double> cpuNanoseconds;
};

// The baseline of a message hook: an empty function the compiler cannot
// leave out, taking what a hook takes.
__attribute__((noinline)) inline void EmptyHook(void* msg, bool& handled)
{
    benchmark::DoNotOptimize(msg);
    benchmark::DoNotOptimize(&handled);
}

inline void BM_EmptyCall(benchmark::State& state)
{
    int msg = 0;
    bool handled = false;
    for (auto _ : state)
        EmptyHook(&msg, handled);
}

}  // namespace bench
