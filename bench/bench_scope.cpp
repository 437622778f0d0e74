// Cost of one frame of the usage graph at full history, next to the cheapest possible frame:
// filling the same image with one colour. The graph should stay within five fills.

#include "monitor/ScopeWidget.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>

namespace {

const QSize ChartSize(533, 243);

// One point per channel per sample, in the shape of a real machine: free memory drifting by
// a percent at most, used memory its complement, processor load wandering by up to 10 %.
class TypicalSamples {
public:
    std::array<int, 3> next()
    {
        free = std::clamp(free + step(1), 20, 80);
        cpu = std::clamp(cpu + step(10), 1, 100);
        return {free, 100 - free, cpu};
    }

private:
    int step(int range)
    {
        seed = seed * 1664525U + 1013904223U;
        return static_cast<int>((seed >> 16) % static_cast<quint32>(2 * range + 1)) - range;
    }
    quint32 seed = 12345;
    int free = 55;
    int cpu = 10;
};

// The worst case: every point far from the one before, so each joint is a long vertical run.
class JumpingSamples {
public:
    std::array<int, 3> next()
    {
        ++i;
        return {(i % 2) * 100, ((i + 1) % 2) * 90, (i * 61) % 101};
    }

private:
    int i = 0;
};

template<typename Samples>
void BM_ScopeFrame(benchmark::State &state)
{
    quellix::ScopeWidget scope;
    scope.resize(ChartSize);
    scope.setBaseOffset(30);
    Samples samples;
    const auto addSample = [&] {
        const auto values = samples.next();
        for (int channel = 0; channel < quellix::ScopeWidget::ChannelCount; ++channel)
            scope.addValue(channel, values[static_cast<std::size_t>(channel)]);
    };
    for (int i = 0; i < quellix::ScopeWidget::HistorySize; ++i)
        addSample();
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    scope.render(&image);   // the grid is drawn once and kept from here on
    for (auto _ : state) {
        // Each sample adds one point per channel and the chart is drawn again.
        addSample();
        scope.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopeFrame<TypicalSamples>)->Name("BM_ScopeFrame")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeFrame<JumpingSamples>)->Name("BM_ScopeFrameJumping")->Unit(benchmark::kMicrosecond);

void BM_FillImage(benchmark::State &state)
{
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::black);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillImage)->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps the fastest time of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        ConsoleReporter::ReportRuns(reports);
        for (const Run &run : reports) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [entry, inserted] = fastest.emplace(run.run_name.function_name, seconds);
            if (!inserted && seconds < entry->second)
                entry->second = seconds;
        }
    }

    void printRatios() const
    {
        const auto fill = fastest.find("BM_FillImage");
        if (fill == fastest.end() || fill->second <= 0)
            return;
        std::printf("fill %.2f us\n", fill->second * 1e6);
        for (const char *name : {"BM_ScopeFrame", "BM_ScopeFrameJumping"}) {
            const auto frame = fastest.find(name);
            if (frame == fastest.end())
                continue;
            const double ratio = frame->second / fill->second;
            std::printf("%s %.2f us, %.2f x fill\n", name, frame->second * 1e6, ratio);
        }
        const auto typical = fastest.find("BM_ScopeFrame");
        if (typical != fastest.end())
            std::printf("goal (typical frame <= 5 x fill): %s\n",
                        typical->second <= 5.0 * fill->second ? "met" : "NOT met");
    }

private:
    std::map<std::string, double> fastest;
};

} // namespace

int main(int argc, char **argv)
{
    // The chart is drawn off screen, the same on every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
