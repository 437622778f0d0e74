// A silent free run through the main window, hidden and shown, next to what bounds it:
// - the naive loop: each 1 MiB block mapped on its own, written page fault by page fault,
//   then unmapped, in the order of a pass (all obtained, then all released);
// - the populated loop: the naive loop with each block populated in one call before it is
//   written, which is what the kernel offers without huge pages; its ratio to the naive loop
//   bounds the supply's fallback on this machine;
// - the physical limit: writing the same amount into memory that is already mapped;
// - the pass of the system's block supply alone, without processing any message.
// The run should take at most a tenth of the naive loop where the kernel offers huge pages
// (at most 0.6 of it where it does not) and at most three times the physical limit; processing
// messages after every block should add at most 5 % hidden and 15 % shown. The supply's
// fallback without huge pages is measured here too, with the setting of the fixture tree.
// The repetitions run back to back; the first run of the process, and a few runs made after
// a pause as a user makes them, are timed apart, since memory released long enough ago may
// have to be backed anew (a virtual machine's host takes freed memory back after a moment).

#include "BenchEnvironment.h"
#include "BenchReporter.h"

#include "BenchProgram.h"
#include "app/MainWindow.h"
#include "desktop/Application.h"
#include "freeing/BlockSupply.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "log/LogTableModel.h"
#include "monitor/DisplayUnits.h"
#include "monitor/MemoryFigures.h"
#include "settings/Preferences.h"
#include "system/MemoryBlocks.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QWindow>

#include <sys/mman.h>

// Linux 5.14; older C libraries do not name it yet.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// 1 GiB total samples as 1025 MiB, which makes 10 blocks per percent; 896 MiB available
// keeps every block far above the reserve (64 MiB), so no block is refused.
constexpr quint64 FixtureTotalKb = 1024 * 1024;
constexpr quint64 FixtureAvailableKb = 896 * 1024;
constexpr qint32 Percentage = 20;
constexpr qint64 BlockCount = 200;
constexpr std::size_t BlockBytes = 1 << 20;
constexpr std::size_t SiBlockBytes = 1000000;
constexpr int IterationsPerRepetition = 3;
const QByteArray NoHugePages = "always madvise [never]\n";
// Longer than the moment the kernel waits before it reports freed memory to a host.
constexpr std::chrono::milliseconds PauseBeforeRun{3000};
constexpr int PausedRounds = 3;

BenchEnvironment *environment = nullptr;
QByteArray machineSetting;

// The benchmarks' repetitions in the order they ran. The speed of this machine's page faults
// drifts over seconds, so a run is compared with the reference repetition made closest to it.
std::vector<std::string> repetitionOrder;

void keepWrites(void *memory)
{
    __asm__ __volatile__("" : : "r"(memory) : "memory");
}

// The program of a silent run: settings applied, one pass; nullptr with the reason when the
// fixture does not give the intended block count.
std::unique_ptr<BenchProgram> runWindow(const char *&problem)
{
    auto window = std::make_unique<BenchProgram>(environment->programPath());
    window->startUp();
    window->preferences().setAttempts(1);
    if (window->memory().displayUnits() != quellix::DisplayUnits::IEC
        || quellix::amountForPercent(window->memory().memorySnapshot().totalRam, Percentage) != BlockCount) {
        problem = "the fixture does not give the intended block count";
        return nullptr;
    }
    return window;
}

// Every block was obtained and released, and the progress ended at 100 %, on the window's
// bar too where the window was made.
bool completed(BenchProgram &window)
{
    if (window.freeRun().position() != 2 * BlockCount)
        return false;
    if (!window.hasWindow())
        return true;
    const auto *bar = window.window().findChild<QProgressBar *>(QStringLiteral("pbrWorking"));
    const auto *label = window.window().findChild<QLabel *>(QStringLiteral("lblWorking"));
    return bar && label && bar->value() == 2 * BlockCount && label->text() == QLatin1String("100%");
}

// The run ends from the event loop, which is served until then.
void freeRun(BenchProgram &window)
{
    QEventLoop loop;
    if (window.freeRun().start({Percentage, 1, quellix::RunRequest::Origin::Window}, &loop,
            [&loop](const quellix::RunOutcome &) { loop.quit(); }))
        loop.exec();
}

void runFreeRuns(benchmark::State &state, const char *name, bool shown, bool hugePages)
{
    environment->writeHugePageSetting(hugePages ? machineSetting : NoHugePages);
    const int messagesBefore = environment->messageCount();
    const char *problem = nullptr;
    const auto window = runWindow(problem);
    if (!window) {
        state.SkipWithError(problem);
        return;
    }
    if (shown) {
        window->window().show();
        // Let the window reach the screen and paint once before anything is timed.
        while (!window->window().windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        freeRun(*window);
        state.PauseTiming();
        if (!completed(*window))
            state.SkipWithError("the run did not obtain and release every block");
        window->cleaningLog().model().clear();
        state.ResumeTiming();
    }
    if (environment->messageCount() != messagesBefore)
        state.SkipWithError("a message box was shown");
    environment->writeHugePageSetting(machineSetting);
    state.SetItemsProcessed(state.iterations() * BlockCount);
    repetitionOrder.push_back(name);
}

void BM_FreeRunHidden(benchmark::State &state)
{
    runFreeRuns(state, "BM_FreeRunHidden", false, true);
}

void BM_FreeRunShown(benchmark::State &state)
{
    runFreeRuns(state, "BM_FreeRunShown", true, true);
}

void BM_FreeRunHiddenNoHuge(benchmark::State &state)
{
    runFreeRuns(state, "BM_FreeRunHiddenNoHuge", false, false);
}

// The pass of a run without the run: the supply alone, no messages.
void supplyPass(benchmark::State &state, const char *name, quellix::BlockSupply &supply, std::size_t size)
{
    std::vector<void *> blocks;
    blocks.reserve(BlockCount);
    for (auto _ : state) {
        supply.startPhase();
        for (qint64 j = 0; j < BlockCount; ++j) {
            void *block = supply.obtain(size);
            if (!block) {
                state.SkipWithError("a block was refused");
                break;
            }
            blocks.push_back(block);
        }
        for (void *block : blocks)
            supply.release(block, size);
        blocks.clear();
    }
    state.SetItemsProcessed(state.iterations() * BlockCount);
    repetitionOrder.push_back(name);
}

void BM_SupplyPass(benchmark::State &state)
{
    environment->writeHugePageSetting(machineSetting);
    supplyPass(state, "BM_SupplyPass", *quellix::systemBlockSupply(), BlockBytes);
}

void BM_SupplyPassSI(benchmark::State &state)
{
    environment->writeHugePageSetting(machineSetting);
    supplyPass(state, "BM_SupplyPassSI", *quellix::systemBlockSupply(), SiBlockBytes);
}

void BM_SupplyPassNoHuge(benchmark::State &state)
{
    environment->writeHugePageSetting(NoHugePages);
    supplyPass(state, "BM_SupplyPassNoHuge", *quellix::systemBlockSupply(), BlockBytes);
    environment->writeHugePageSetting(machineSetting);
}

// The naive loop: one mapping per block, written page fault by page fault; or, populated, each
// block backed by the kernel in one call first and written then.
bool naivePass(bool populated = false)
{
    std::vector<void *> blocks;
    blocks.reserve(BlockCount);
    bool mapped = true;
    for (qint64 j = 0; j < BlockCount && mapped; ++j) {
        void *block = mmap(nullptr, BlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        mapped = block != MAP_FAILED && (!populated || madvise(block, BlockBytes, MADV_POPULATE_WRITE) == 0);
        if (block != MAP_FAILED) {
            std::memset(block, 0, BlockBytes);
            keepWrites(block);
            blocks.push_back(block);
        }
    }
    for (void *block : blocks)
        munmap(block, BlockBytes);
    return mapped;
}

void BM_NaiveBlocks(benchmark::State &state)
{
    for (auto _ : state) {
        if (!naivePass()) {
            state.SkipWithError("mmap failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * BlockCount);
    repetitionOrder.push_back("BM_NaiveBlocks");
}

void BM_PopulatedBlocks(benchmark::State &state)
{
    for (auto _ : state) {
        if (!naivePass(true)) {
            state.SkipWithError("mmap or MADV_POPULATE_WRITE failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * BlockCount);
    repetitionOrder.push_back("BM_PopulatedBlocks");
}

// The physical limit: the same blocks written into memory mapped and backed beforehand.
void BM_PhysicalLimit(benchmark::State &state)
{
    const std::size_t bytes = BlockCount * BlockBytes;
    void *mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) {
        state.SkipWithError("mmap failed");
        return;
    }
    auto *memory = static_cast<char *>(mapped);
    for (auto _ : state) {
        for (qint64 j = 0; j < BlockCount; ++j) {
            std::memset(memory + j * BlockBytes, 0, BlockBytes);
            keepWrites(memory);
        }
    }
    munmap(mapped, bytes);
    state.SetItemsProcessed(state.iterations() * BlockCount);
    repetitionOrder.push_back("BM_PhysicalLimit");
}

template<typename Function>
void registerRun(const char *name, Function function)
{
    benchmark::RegisterBenchmark(name, function)
        ->Iterations(IterationsPerRepetition)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

QByteArray realFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Huge pages the kernel handed out on a fault, and faults that had to do without.
struct HugePageFaults {
    qint64 allocated = 0, fellBack = 0;
    static HugePageFaults now()
    {
        const QByteArray vmstat = realFile("/proc/vmstat");
        const auto field = [&](const char *name) {
            for (const QByteArray &line : vmstat.split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                if (words.size() == 2 && words[0] == name)
                    return words[1].toLongLong();
            }
            return qint64(-1);
        };
        return {field("thp_fault_alloc"), field("thp_fault_fallback")};
    }
};

struct FirstRun {
    double seconds = 0;
    const char *problem = nullptr;
};

// The first run of a fresh process, before anything else has mapped and written memory.
FirstRun timeFirstRun()
{
    FirstRun first;
    const auto window = runWindow(first.problem);
    if (!window)
        return first;
    QElapsedTimer clock;
    clock.start();
    freeRun(*window);
    first.seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!completed(*window))
        first.problem = "the run did not obtain and release every block";
    return first;
}

// Runs far apart, as a user makes them: the kernel (and, in a virtual machine, the host)
// has had time to take back the memory the last one released. Medians of a few rounds of
// the naive loop, the hidden run and the hidden run without huge pages, each after a pause.
struct PausedRuns {
    double naive = 0, run = 0, runNoHuge = 0;
    const char *problem = nullptr;
};

PausedRuns timePausedRuns(int rounds, std::chrono::milliseconds pause)
{
    PausedRuns paused;
    const auto window = runWindow(paused.problem);
    if (!window)
        return paused;
    std::vector<double> naive, run, runNoHuge;
    const auto timed = [pause](const auto &work) {
        std::this_thread::sleep_for(pause);
        QElapsedTimer clock;
        clock.start();
        work();
        return double(clock.nsecsElapsed()) / 1e9;
    };
    for (int round = 0; round < rounds && !paused.problem; ++round) {
        naive.push_back(timed([&] {
            if (!naivePass())
                paused.problem = "mmap failed";
        }));
        for (const bool huge : {true, false}) {
            environment->writeHugePageSetting(huge ? machineSetting : NoHugePages);
            (huge ? run : runNoHuge).push_back(timed([&] { freeRun(*window); }));
            if (!completed(*window))
                paused.problem = "the run did not obtain and release every block";
            window->cleaningLog().model().clear();
        }
    }
    environment->writeHugePageSetting(machineSetting);
    paused.naive = BenchReporter::medianOf(naive);
    paused.run = BenchReporter::medianOf(run);
    paused.runNoHuge = BenchReporter::medianOf(runNoHuge);
    return paused;
}

void printGoal(const char *what, double ratio, double goal)
{
    std::printf("%-44s %8.3f   goal <= %.2f: %s\n", what, ratio, goal, ratio > 0 && ratio <= goal ? "met" : "missed");
}

void summarise(
    const BenchReporter &reporter, const FirstRun &first, const PausedRuns &paused, const HugePageFaults &before)
{
    const HugePageFaults after = HugePageFaults::now();
    const bool huge = quellix::hugePagesOffered(quellix::parseHugePageMode(machineSetting));
    const double naiveGoal = huge ? 0.10 : 0.60;
    std::printf("\ntransparent huge pages: %s -> %s\n", machineSetting.trimmed().constData(),
        huge ? "huge pages offered: reservations advised for them, goal 0.10 of the naive loop"
             : "no huge pages: populate then write, goal 0.60 of the naive loop");
    std::printf("huge page faults during the benchmarks: %lld served, %lld fell back to small pages\n",
        static_cast<long long>(after.allocated - before.allocated),
        static_cast<long long>(after.fellBack - before.fellBack));
    std::printf("load average at the end: %s", realFile("/proc/loadavg").constData());
    std::printf("%lld blocks per run, %zu repetitions of %d runs each; ratios are paired: the median "
                "over the repetitions of each one's time over the reference repetition nearest in time\n\n",
        static_cast<long long>(BlockCount), reporter.repetitions("BM_NaiveBlocks"), IterationsPerRepetition);

    std::printf("%-24s %10s %10s\n", "median / minimum ms", "median", "minimum");
    for (const char *name : {"BM_NaiveBlocks", "BM_PopulatedBlocks", "BM_PhysicalLimit", "BM_SupplyPass",
             "BM_SupplyPassSI", "BM_SupplyPassNoHuge", "BM_FreeRunHidden", "BM_FreeRunShown", "BM_FreeRunHiddenNoHuge"})
        std::printf("%-24s %10.2f %10.2f\n", name, reporter.median(name) * 1e3, reporter.minimum(name) * 1e3);
    std::printf("\n");

    struct Goal {
        const char *what, *name, *reference;
        double limit;
    };
    for (const Goal goal : {
             Goal{"hidden run / naive loop", "BM_FreeRunHidden", "BM_NaiveBlocks", naiveGoal},
             Goal{"hidden run / physical limit", "BM_FreeRunHidden", "BM_PhysicalLimit", 3.0},
             Goal{"hidden run, no huge pages / naive loop", "BM_FreeRunHiddenNoHuge", "BM_NaiveBlocks", 0.60},
             Goal{"supply pass / naive loop", "BM_SupplyPass", "BM_NaiveBlocks", naiveGoal},
             Goal{"supply pass, SI blocks / naive loop", "BM_SupplyPassSI", "BM_NaiveBlocks", naiveGoal},
             Goal{"supply pass, no huge pages / naive loop", "BM_SupplyPassNoHuge", "BM_NaiveBlocks", 0.60},
             Goal{"populated loop / naive loop (this machine)", "BM_PopulatedBlocks", "BM_NaiveBlocks", 0.60},
             Goal{"supply pass, no huge pages / populated loop", "BM_SupplyPassNoHuge", "BM_PopulatedBlocks", 0},
             Goal{"hidden run, no huge pages / populated loop", "BM_FreeRunHiddenNoHuge", "BM_PopulatedBlocks", 0},
             Goal{"hidden run / supply pass (messages)", "BM_FreeRunHidden", "BM_SupplyPass", 1.05},
             Goal{"shown run / supply pass (messages)", "BM_FreeRunShown", "BM_SupplyPass", 1.15},
         }) {
        if (reporter.median(goal.name) > 0 && reporter.median(goal.reference) > 0) {
            const double ratio = pairedRatio(reporter, repetitionOrder, goal.name, goal.reference);
            if (goal.limit > 0)
                printGoal(goal.what, ratio, goal.limit);
            else
                std::printf("%-44s %8.3f   (how near the bound above)\n", goal.what, ratio);
            std::printf("%-44s %8.3f   (processor time, for comparison)\n", "",
                pairedRatio(reporter, repetitionOrder, goal.name, goal.reference, BenchReporter::Clock::Cpu));
        }
    }

    if (first.problem) {
        std::printf("first run in a fresh process: not measured: %s\n", first.problem);
    } else {
        std::printf("\nfirst run in a fresh process: %.2f ms (against the medians)\n", first.seconds * 1e3);
        if (reporter.median("BM_NaiveBlocks") > 0)
            printGoal("first run / naive loop", first.seconds / reporter.median("BM_NaiveBlocks"), naiveGoal);
        if (reporter.median("BM_PhysicalLimit") > 0)
            printGoal("first run / physical limit", first.seconds / reporter.median("BM_PhysicalLimit"), 3.0);
    }

    if (paused.problem) {
        std::printf("runs after a pause: not measured: %s\n", paused.problem);
    } else if (paused.naive > 0) {
        std::printf("\nafter a pause of %lld ms each, medians of %d: naive loop %.2f ms, hidden run %.2f ms, "
                    "hidden run without huge pages %.2f ms\n",
            static_cast<long long>(PauseBeforeRun.count()), PausedRounds, paused.naive * 1e3, paused.run * 1e3,
            paused.runNoHuge * 1e3);
        printGoal("after a pause: hidden run / naive loop", paused.run / paused.naive, naiveGoal);
        printGoal("after a pause: no huge pages / naive loop", paused.runNoHuge / paused.naive, 0.60);
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchEnvironment bench;
    environment = &bench;
    machineSetting = BenchEnvironment::machineHugePageSetting();
    if (!bench.writeMeminfo(FixtureTotalKb, FixtureAvailableKb) || !bench.writeHugePageSetting(machineSetting))
        return 1;
    quellix::Application app(argc, argv);

    const HugePageFaults before = HugePageFaults::now();
    const FirstRun first = timeFirstRun();
    const PausedRuns paused = timePausedRuns(PausedRounds, PauseBeforeRun);

    registerRun("BM_NaiveBlocks", BM_NaiveBlocks);
    registerRun("BM_PopulatedBlocks", BM_PopulatedBlocks);
    registerRun("BM_PhysicalLimit", BM_PhysicalLimit);
    registerRun("BM_SupplyPass", BM_SupplyPass);
    registerRun("BM_SupplyPassSI", BM_SupplyPassSI);
    registerRun("BM_SupplyPassNoHuge", BM_SupplyPassNoHuge);
    registerRun("BM_FreeRunHidden", BM_FreeRunHidden);
    registerRun("BM_FreeRunShown", BM_FreeRunShown);
    registerRun("BM_FreeRunHiddenNoHuge", BM_FreeRunHiddenNoHuge);

    // Repetitions of all of them interleaved at random, so a busy moment of the machine
    // falls on all of them alike.
    return runBenchmarks(argc, argv, {"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true"},
        [&](const BenchReporter &reporter) { summarise(reporter, first, paused, before); });
}
