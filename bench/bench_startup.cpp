// Two start-ups next to a minimal Qt Widgets program's:
// - a silent one-pass run at 1 % from start to end (`Tolvane /f:1 /a:1 /s:y`), at most 1.2
//   times the minimal program's start and end; both run without a display, so both go offscreen;
//   and at most 1.2 times a minimal Qt command-line program that reads meminfo and appends a
//   line to a file (bench/minimal_console.cpp), which is all such a run needs of the system
//   besides its blocks: it needs no widget, font, process table or session bus;
// - on a desktop with a tray (run inside tests/desktop/session.sh, as scripts/bench.sh does),
//   a plain start into the tray until the event loop first has nothing to do, at most 1.3
//   times the minimal program's start to the same point (QUELLIX_QUIT_WHEN_IDLE ends both
//   there). Without a display this pair is left out.
// With QUELLIX_BENCH_RESULTS naming a folder, each ratio measured goes there too, as
// silent_run.txt, silent_run_console.txt and tray_start.txt, for scripts/bench.sh's table of goals.
// The program runs from a copy in a temporary program folder, against the fixture tree, so
// its log and settings land there.

#include "BenchEnvironment.h"
#include "BenchReporter.h"
#include "BenchResults.h"
#include "TimedProcess.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

// 1 GiB total: the run at 1 % takes 10 blocks.
constexpr quint64 FixtureTotalKb = 1024 * 1024;
constexpr quint64 FixtureAvailableKb = 896 * 1024;
constexpr int IterationsPerRepetition = 5;

BenchEnvironment *environment = nullptr;
std::vector<std::string> silentEnvironment;  // no display
std::vector<std::string> desktopEnvironment; // the bench's display, ending when idle
std::vector<std::string> repetitionOrder;

// The bench's own environment (the fixture roots, settings and hive point into the
// temporary tree) with a private runtime folder; without a display, or on the bench's own
// display and ending once idle.
void prepareChildEnvironments(const QString &runtimeDir)
{
    for (char **variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (name == "XDG_RUNTIME_DIR")
            continue;
        desktopEnvironment.push_back(entry);
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM")
            silentEnvironment.push_back(entry);
    }
    for (auto *variables : {&silentEnvironment, &desktopEnvironment})
        variables->push_back("XDG_RUNTIME_DIR=" + runtimeDir.toStdString());
    desktopEnvironment.push_back("QUELLIX_QUIT_WHEN_IDLE=1");
}

void timeStarts(benchmark::State &state, const char *name, const std::string &program,
    const std::vector<std::string> &arguments, const QString &log,
    std::vector<std::string> &childEnvironment = silentEnvironment)
{
    for (auto _ : state) {
        if (!log.isEmpty())
            QFile::remove(log);
        const double seconds = timeProcess(program, arguments, childEnvironment);
        if (seconds < 0) {
            state.SkipWithError("the program did not start or did not end well");
            break;
        }
        if (!log.isEmpty() && !QFile::exists(log)) {
            state.SkipWithError("the run left no log entry");
            break;
        }
        state.SetIterationTime(seconds);
    }
    repetitionOrder.push_back(name);
}

void BM_TolvaneSilentRun(benchmark::State &state)
{
    timeStarts(state, "BM_TolvaneSilentRun", environment->programPath().toStdString(), {"/f:1", "/a:1", "/s:y"},
        environment->programDir() + "tolvane.qzx");
}

void BM_MinimalQt(benchmark::State &state)
{
    timeStarts(state, "BM_MinimalQt", QUELLIX_MINIMAL_QT_PATH, {}, QString());
}

void BM_MinimalConsole(benchmark::State &state)
{
    const QString record = environment->root() + QStringLiteral("/minimal-console.txt");
    timeStarts(state, "BM_MinimalConsole", QUELLIX_MINIMAL_CONSOLE_PATH, {record.toStdString()}, QString());
}

void BM_TolvaneTrayStart(benchmark::State &state)
{
    timeStarts(
        state, "BM_TolvaneTrayStart", environment->programPath().toStdString(), {}, QString(), desktopEnvironment);
}

void BM_MinimalQtStart(benchmark::State &state)
{
    timeStarts(state, "BM_MinimalQtStart", QUELLIX_MINIMAL_QT_PATH, {"--idle"}, QString(), desktopEnvironment);
}

void summarisePair(const BenchReporter &reporter, const char *title, const char *program, const char *minimal,
    double goal, const char *key)
{
    if (reporter.median(program) <= 0 || reporter.median(minimal) <= 0)
        return;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll() : QByteArray("?\n");
    std::printf("\n%s; %zu repetitions of %d starts each; load average at the end: %s", title,
        reporter.repetitions(program), IterationsPerRepetition, load.constData());
    std::printf("%-22s %10s %10s\n", "ms", "median", "minimum");
    for (const char *name : {program, minimal})
        std::printf("%-22s %10.2f %10.2f\n", name, reporter.median(name) * 1e3, reporter.minimum(name) * 1e3);
    const double ratio = pairedRatio(reporter, repetitionOrder, program, minimal);
    std::printf("program / minimal program (paired median) %8.3f   goal <= %.2f: %s\n", ratio, goal,
        ratio > 0 && ratio <= goal ? "met" : "missed");
    if (ratio > 0)
        writeResult(key, ratio);
}

void summarise(const BenchReporter &reporter)
{
    summarisePair(reporter, "Tolvane /f:1 /a:1 /s:y against a minimal Qt Widgets program, start to end",
        "BM_TolvaneSilentRun", "BM_MinimalQt", 1.2, "silent_run");
    summarisePair(reporter, "Tolvane /f:1 /a:1 /s:y against a minimal Qt command-line program, start to end",
        "BM_TolvaneSilentRun", "BM_MinimalConsole", 1.2, "silent_run_console");
    summarisePair(reporter, "Tolvane started into the tray against a minimal Qt Widgets program, start to idle and end",
        "BM_TolvaneTrayStart", "BM_MinimalQtStart", 1.3, "tray_start");
}

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment bench;
    environment = &bench;
    const QString runtimeDir = bench.root() + "/runtime";
    // The run maps its blocks as it would on this machine.
    if (!bench.writeMeminfo(FixtureTotalKb, FixtureAvailableKb)
        || !bench.writeHugePageSetting(BenchEnvironment::machineHugePageSetting())
        || mkdir(runtimeDir.toLocal8Bit().constData(), 0700) != 0
        || !QFile::copy(QStringLiteral(QUELLIX_TOLVANE_PATH), bench.programPath())) {
        std::fprintf(stderr, "cannot prepare the fixture tree\n");
        return 1;
    }
    prepareChildEnvironments(runtimeDir);

    using Benchmark = void (*)(benchmark::State &);
    std::vector<std::pair<const char *, Benchmark>> programs{{"BM_TolvaneSilentRun", BM_TolvaneSilentRun},
        {"BM_MinimalQt", BM_MinimalQt}, {"BM_MinimalConsole", BM_MinimalConsole}};
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        programs.emplace_back("BM_TolvaneTrayStart", BM_TolvaneTrayStart);
        programs.emplace_back("BM_MinimalQtStart", BM_MinimalQtStart);
    } else {
        std::printf("No display: the start into the tray is measured only inside tests/desktop/session.sh.\n");
    }
    for (const auto &[name, function] : programs) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(IterationsPerRepetition)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return runBenchmarks(
        argc, argv, {"--benchmark_repetitions=15", "--benchmark_enable_random_interleaving=true"}, summarise);
}
