// A silent free run through the main window, hidden and shown, next to the bare work it is
// made of: obtaining, writing and releasing the same 1 MiB blocks without processing any
// message. Processing messages after every block should cost at most 5 % hidden and 15 % shown.

#include "BenchEnvironment.h"
#include "BenchReporter.h"

#include "app/MainWindow.h"
#include "log/LogTableModel.h"
#include "monitor/DisplayUnits.h"
#include "platform/Application.h"

#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QWindow>

#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// 1 GiB total samples as 1025 MiB, which makes 10 blocks per percent; 896 MiB available
// keeps every block far above the reserve (64 MiB), so no block is refused.
constexpr quint64 FixtureTotalKb = 1024 * 1024;
constexpr quint64 FixtureAvailableKb = 896 * 1024;
constexpr qint32 Percentage = 20;
constexpr qint64 BlockCount = 200;
constexpr std::size_t BlockBytes = 1 << 20;
constexpr int IterationsPerRepetition = 3;

BenchEnvironment *environment = nullptr;

// The benchmarks' repetitions in the order they ran. The speed of this machine's page faults
// drifts over seconds, so a run is compared with the bare run made closest to it in time.
std::vector<std::string> repetitionOrder;

quellix::Application &application()
{
    return *static_cast<quellix::Application *>(qApp);
}

void runFreeRuns(benchmark::State &state, const char *name, bool shown)
{
    const int messagesBefore = environment->messageCount();
    quellix::TfrmQLmain window(application(), environment->programPath());
    window.FormCreate();
    window.spnAtempts->setValue(1);
    if (shown) {
        window.show();
        // Let the window reach the screen and paint once before anything is timed.
        while (!window.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    if (window.displayUnits() != quellix::DisplayUnits::IEC
        || quellix::AmountForPercent(window.memorySnapshot().TotalRAM, Percentage) != BlockCount) {
        state.SkipWithError("the fixture does not give the intended block count");
        return;
    }
    for (auto _ : state) {
        window.FreeRun(Percentage);
        state.PauseTiming();
        // Every block was obtained and released, and the progress ended at 100 %.
        if (window.pbrWorking->value() != 2 * BlockCount || window.lblWorking->text() != QLatin1String("100%"))
            state.SkipWithError("the run did not obtain and release every block");
        window.logModel().clear();
        state.ResumeTiming();
    }
    if (environment->messageCount() != messagesBefore)
        state.SkipWithError("a message box was shown");
    state.SetItemsProcessed(state.iterations() * BlockCount);
    repetitionOrder.push_back(name);
}

void BM_FreeRunHidden(benchmark::State &state)
{
    runFreeRuns(state, "BM_FreeRunHidden", false);
}

void BM_FreeRunShown(benchmark::State &state)
{
    runFreeRuns(state, "BM_FreeRunShown", true);
}

// The same blocks as a pass: all obtained and written, then all released; no messages.
void BM_BareBlocks(benchmark::State &state)
{
    std::vector<void *> blocks;
    blocks.reserve(BlockCount);
    for (auto _ : state) {
        for (qint64 j = 0; j < BlockCount; ++j) {
            void *block = mmap(nullptr, BlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (block == MAP_FAILED) {
                state.SkipWithError("mmap failed");
                break;
            }
            std::memset(block, 0, BlockBytes);
            __asm__ __volatile__("" : : "r"(block) : "memory");
            blocks.push_back(block);
        }
        for (void *block : blocks)
            munmap(block, BlockBytes);
        blocks.clear();
    }
    state.SetItemsProcessed(state.iterations() * BlockCount);
    repetitionOrder.push_back("BM_BareBlocks");
}

template<typename Function>
void registerRun(const char *name, Function function)
{
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(IterationsPerRepetition)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// Median over the repetitions of `name` of its time divided by the time of the `bare`
// repetition that ran nearest to it; 0 when a repetition is missing (one was skipped).
double pairedRatio(const BenchReporter &reporter, const std::string &name, const std::string &bare,
                   BenchReporter::Clock clock)
{
    const std::vector<double> times = reporter.times(name, clock);
    const std::vector<double> bareTimes = reporter.times(bare, clock);
    std::vector<std::size_t> at, bareAt;
    for (std::size_t i = 0; i < repetitionOrder.size(); ++i) {
        if (repetitionOrder[i] == name)
            at.push_back(i);
        else if (repetitionOrder[i] == bare)
            bareAt.push_back(i);
    }
    if (at.size() != times.size() || bareAt.size() != bareTimes.size() || bareAt.empty())
        return 0;
    std::vector<double> ratios;
    for (std::size_t k = 0; k < at.size(); ++k) {
        const auto distance = [&](std::size_t j) { return at[k] > bareAt[j] ? at[k] - bareAt[j] : bareAt[j] - at[k]; };
        std::size_t nearest = 0;
        for (std::size_t j = 1; j < bareAt.size(); ++j) {
            if (distance(j) < distance(nearest))
                nearest = j;
        }
        ratios.push_back(times[k] / bareTimes[nearest]);
    }
    return BenchReporter::medianOf(ratios);
}

void printRatios(const BenchReporter &reporter)
{
    using Clock = BenchReporter::Clock;
    const char *bare = "BM_BareBlocks";
    if (reporter.median(bare) <= 0)
        return;
    std::printf("\n%lld blocks of 1 MiB per run, %zu repetitions of %d runs each; ratios to %s\n"
                "paired: median of each repetition over the bare repetition nearest in time\n",
                static_cast<long long>(BlockCount), reporter.repetitions(bare), IterationsPerRepetition, bare);
    std::printf("%-17s %9s %9s %9s %9s %9s %9s\n", "", "median ms", "min ms", "paired", "paired cpu",
                "medians", "minima");
    struct Goal {
        const char *name;
        double limit;
    };
    for (const Goal goal : {Goal{"BM_FreeRunHidden", 1.05}, Goal{"BM_FreeRunShown", 1.15}}) {
        if (reporter.median(goal.name) <= 0)
            continue;
        const double paired = pairedRatio(reporter, goal.name, bare, Clock::Real);
        std::printf("%-17s %9.1f %9.1f %9.3f %10.3f %9.3f %9.3f   goal <= %.2f: %s\n", goal.name,
                    reporter.median(goal.name) * 1e3, reporter.minimum(goal.name) * 1e3, paired,
                    pairedRatio(reporter, goal.name, bare, Clock::Cpu),
                    reporter.median(goal.name) / reporter.median(bare),
                    reporter.minimum(goal.name) / reporter.minimum(bare), goal.limit,
                    paired > 0 && paired <= goal.limit ? "met" : "NOT met");
    }
    std::printf("%-17s %9.1f %9.1f\n", bare, reporter.median(bare) * 1e3, reporter.minimum(bare) * 1e3);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchEnvironment bench;
    environment = &bench;
    if (!bench.writeMeminfo(FixtureTotalKb, FixtureAvailableKb))
        return 1;
    quellix::Application app(argc, argv);

    registerRun("BM_FreeRunHidden", BM_FreeRunHidden);
    registerRun("BM_FreeRunShown", BM_FreeRunShown);
    registerRun("BM_BareBlocks", BM_BareBlocks);

    // Repetitions of the three interleaved at random, so a busy moment of the machine
    // falls on all of them alike.
    return runBenchmarks(argc, argv,
                         {"--benchmark_repetitions=21", "--benchmark_enable_random_interleaving=true"},
                         printRatios);
}
