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

quellix::Application &application()
{
    return *static_cast<quellix::Application *>(qApp);
}

void runFreeRuns(benchmark::State &state, bool shown)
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
}

void BM_FreeRunHidden(benchmark::State &state)
{
    runFreeRuns(state, false);
}

void BM_FreeRunShown(benchmark::State &state)
{
    runFreeRuns(state, true);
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
}

template<typename Function>
void registerRun(const char *name, Function function)
{
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(IterationsPerRepetition)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

void printRatios(const BenchReporter &reporter)
{
    using Clock = BenchReporter::Clock;
    const char *bare = "BM_BareBlocks";
    if (reporter.median(bare) <= 0)
        return;
    std::printf("\n%lld blocks of 1 MiB per run, %zu repetitions of %d runs each; ratios to %s\n",
                static_cast<long long>(BlockCount), reporter.repetitions(bare), IterationsPerRepetition, bare);
    std::printf("%-17s %10s %10s %10s %10s %10s\n", "", "median ms", "min ms", "wall med", "wall min",
                "cpu med");
    struct Goal {
        const char *name;
        double limit;
    };
    for (const Goal goal : {Goal{"BM_FreeRunHidden", 1.05}, Goal{"BM_FreeRunShown", 1.15}}) {
        if (reporter.median(goal.name) <= 0)
            continue;
        const double medianRatio = reporter.median(goal.name) / reporter.median(bare);
        std::printf("%-17s %10.1f %10.1f %10.3f %10.3f %10.3f   goal <= %.2f: %s\n", goal.name,
                    reporter.median(goal.name) * 1e3, reporter.minimum(goal.name) * 1e3, medianRatio,
                    reporter.minimum(goal.name) / reporter.minimum(bare),
                    reporter.median(goal.name, Clock::Cpu) / reporter.median(bare, Clock::Cpu), goal.limit,
                    medianRatio <= goal.limit ? "met" : "NOT met");
    }
    std::printf("%-17s %10.1f %10.1f\n", bare, reporter.median(bare) * 1e3, reporter.minimum(bare) * 1e3);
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
    std::vector<std::string> defaults{"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true"};
    std::vector<char *> arguments = withDefaultFlags(argc, argv, defaults);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    BenchReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
