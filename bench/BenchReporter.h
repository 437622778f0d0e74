#pragma once

// Console output of a benchmark program that compares its benchmarks with each other: the
// usual table (only the summary lines when there are repetitions), and the wall and CPU time of
// every repetition kept per benchmark, so the program can print ratios of medians and minima.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

class BenchReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Real, Cpu };

    // Colours only on a terminal, so that a saved run reads as plain text.
    BenchReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular)
    {
    }

    void ReportRuns(const std::vector<Run> &reports) override
    {
        std::vector<Run> shown;
        for (const Run &run : reports) {
            if (run.run_type == Run::RT_Aggregate) {
                shown.push_back(run);
                continue;
            }
            if (run.error_occurred)
                continue;
            const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
            realTimes[run.run_name.function_name].push_back(run.GetAdjustedRealTime() / unit);
            cpuTimes[run.run_name.function_name].push_back(run.GetAdjustedCPUTime() / unit);
        }
        ConsoleReporter::ReportRuns(shown.empty() ? reports : shown);
    }

    // Seconds per iteration of each repetition of one benchmark, in the order they ran.
    std::vector<double> times(const std::string &name, Clock clock = Clock::Real) const
    {
        const auto &all = clock == Clock::Real ? realTimes : cpuTimes;
        const auto found = all.find(name);
        return found == all.end() ? std::vector<double>{} : found->second;
    }
    // Over the repetitions; 0 when the benchmark did not run.
    double median(const std::string &name, Clock clock = Clock::Real) const { return medianOf(times(name, clock)); }
    double minimum(const std::string &name, Clock clock = Clock::Real) const
    {
        const std::vector<double> values = times(name, clock);
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    std::size_t repetitions(const std::string &name) const { return times(name).size(); }

    static double medianOf(std::vector<double> values)
    {
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> realTimes, cpuTimes;
};

// argv with defaults in front of the given arguments, so that the caller's own flags win.
inline std::vector<char *> withDefaultFlags(int argc, char **argv, std::vector<std::string> &defaults)
{
    std::vector<char *> arguments{argv[0]};
    for (std::string &flag : defaults)
        arguments.push_back(flag.data());
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    return arguments;
}

// Runs every registered benchmark with the defaults in front of the caller's flags, then
// hands the reporter's figures to summarise.
template<typename Summarise>
int runBenchmarks(int argc, char **argv, std::vector<std::string> defaults, Summarise summarise)
{
    std::vector<char *> arguments = withDefaultFlags(argc, argv, defaults);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summarise(reporter);
    benchmark::Shutdown();
    return 0;
}

// Median over the repetitions of `name` of its time divided by the time of the `reference`
// repetition that ran nearest to it; `order` names the repetitions as they ran. 0 when a
// repetition is missing (one was skipped).
inline double pairedRatio(const BenchReporter &reporter, const std::vector<std::string> &order, const std::string &name,
    const std::string &reference, BenchReporter::Clock clock = BenchReporter::Clock::Real)
{
    const std::vector<double> times = reporter.times(name, clock);
    const std::vector<double> referenceTimes = reporter.times(reference, clock);
    std::vector<std::size_t> at, referenceAt;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] == name)
            at.push_back(i);
        else if (order[i] == reference)
            referenceAt.push_back(i);
    }
    if (at.size() != times.size() || referenceAt.size() != referenceTimes.size() || referenceAt.empty())
        return 0;
    std::vector<double> ratios;
    for (std::size_t k = 0; k < at.size(); ++k) {
        const auto distance
            = [&](std::size_t j) { return at[k] > referenceAt[j] ? at[k] - referenceAt[j] : referenceAt[j] - at[k]; };
        std::size_t nearest = 0;
        for (std::size_t j = 1; j < referenceAt.size(); ++j) {
            if (distance(j) < distance(nearest))
                nearest = j;
        }
        ratios.push_back(times[k] / referenceTimes[nearest]);
    }
    return BenchReporter::medianOf(ratios);
}
