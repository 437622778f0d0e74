// Cost of one frame of the usage graph at full history, next to the cheapest possible frame of
// the same area: one QPainter::fillRect of the chart's size into an image of the same format.
// Goal: a typical frame within ten such fills.

#include "BenchReporter.h"

#include "monitor/ScopeWidget.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

const QSize ChartSize(533, 243);
// As a window's backing store holds its pixels: frames are drawn and the fill is made in it.
constexpr QImage::Format TargetFormat = QImage::Format_ARGB32_Premultiplied;
constexpr double GoalInFills = 10.0;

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
    QImage image(ChartSize, TargetFormat);
    scope.render(&image); // the grid is drawn once and kept from here on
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
    QImage image(ChartSize, TargetFormat);
    const QRect area(QPoint(), ChartSize);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(area, Qt::black);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillImage)->Unit(benchmark::kMicrosecond);

// Drawing is single-threaded work apart from Qt's own helper threads, so the processor time of
// the whole process is its cost, and unlike wall time it stays meaningful while other programs
// share the machine.
void printRatios(const BenchReporter &reporter)
{
    constexpr auto Cpu = BenchReporter::Clock::Cpu;
    const double fill = reporter.median("BM_FillImage", Cpu);
    if (fill <= 0)
        return;
    std::printf(
        "processor time, medians of %zu repetitions: fill %.2f us\n", reporter.repetitions("BM_FillImage"), fill * 1e6);
    for (const char *name : {"BM_ScopeFrame", "BM_ScopeFrameJumping"}) {
        const double frame = reporter.median(name, Cpu);
        if (frame > 0)
            std::printf("%s %.2f us, %.2f x fill\n", name, frame * 1e6, frame / fill);
    }
    const double typical = reporter.median("BM_ScopeFrame", Cpu);
    if (typical > 0)
        std::printf("typical frame %.2f x fill   goal <= %.0f x fill: %s\n", typical / fill, GoalInFills,
            typical <= GoalInFills * fill ? "met" : "missed");
}

} // namespace

int main(int argc, char **argv)
{
    // The chart is drawn off screen, the same on every machine.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(
        argc, argv, {"--benchmark_repetitions=10", "--benchmark_enable_random_interleaving=true"}, printRatios);
}
