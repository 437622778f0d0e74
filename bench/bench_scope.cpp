// Cost of one frame of the usage graph at full history, next to the cheapest possible frame:
// filling the same image with one colour. The graph should stay within five fills.

#include "monitor/ScopeWidget.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const QSize ChartSize(533, 243);

int sampleValue(int channel, int i)
{
    return (i * (7 + 3 * channel) + 29 * channel) % 101;
}

void BM_ScopeFrame(benchmark::State &state)
{
    quellix::ScopeWidget scope;
    scope.resize(ChartSize);
    scope.setBaseOffset(30);
    for (int i = 0; i < quellix::ScopeWidget::HistorySize; ++i)
        for (int channel = 0; channel < quellix::ScopeWidget::ChannelCount; ++channel)
            scope.addValue(channel, sampleValue(channel, i));
    QImage image(ChartSize, QImage::Format_ARGB32_Premultiplied);
    scope.render(&image);   // the grid is drawn once and cached from here on
    int i = 0;
    for (auto _ : state) {
        // Each sample adds one point per channel and the chart is drawn again.
        for (int channel = 0; channel < quellix::ScopeWidget::ChannelCount; ++channel)
            scope.addValue(channel, sampleValue(channel, ++i));
        scope.render(&image);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ScopeFrame)->Unit(benchmark::kMicrosecond);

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

// Prints the usual table and keeps the fastest time of each benchmark for the ratio.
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

    void printRatio() const
    {
        const auto frame = fastest.find("BM_ScopeFrame");
        const auto fill = fastest.find("BM_FillImage");
        if (frame == fastest.end() || fill == fastest.end() || fill->second <= 0)
            return;
        const double ratio = frame->second / fill->second;
        std::printf("scope frame %.2f us, fill %.2f us, ratio %.2f (goal <= 5): %s\n",
                    frame->second * 1e6, fill->second * 1e6, ratio, ratio <= 5.0 ? "met" : "NOT met");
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
    reporter.printRatio();
    benchmark::Shutdown();
    return 0;
}
