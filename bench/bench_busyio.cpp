// A silent run at 10 % (`Tolvane /f:10 /a:1 /s:y`) beside programs that wait for their disks
// while the run's memory is free: in the fixture tree the kernel's IO pressure file climbs
// steeply (95 % of the time, and in a second case the memory file by 50 % too) from a thread
// of this program, while /proc/vmstat's reclaim counters stand still. Such a run makes the
// kernel move nothing, so it must not wait: it should take at most 1.5 times the same run
// beside pressure files that stand still. Each case runs the program from start to end; the
// figure is the larger case's paired median ratio, left as busy_io_run.txt in the folder that
// QUELLIX_BENCH_RESULTS names, for scripts/bench.sh's table of goals.
// QUELLIX_BENCH_PROGRAM names another Tolvane to time instead of this build's (an older build,
// to compare).

#include "BenchEnvironment.h"
#include "BenchReporter.h"
#include "BenchResults.h"
#include "TimedProcess.h"

#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

// 2 GiB total samples as 2049 MiB, 20 blocks per percent: the run takes 200 blocks, far from
// the reserve.
constexpr quint64 FixtureTotalKb = 2 * 1024 * 1024;
constexpr quint64 FixtureAvailableKb = 1800 * 1024;
constexpr int IterationsPerRepetition = 3;
constexpr double Goal = 1.5;

BenchEnvironment *environment = nullptr;
std::string program;
std::vector<std::string> childEnvironment;
std::vector<std::string> repetitionOrder;

QByteArray pressureText(quint64 total)
{
    return QStringLiteral("some avg10=0.00 avg60=0.00 avg300=0.00 total=%1\n"
                          "full avg10=0.00 avg60=0.00 avg300=0.00 total=00000000000000000000\n")
        .arg(total, 20, 10, QLatin1Char('0'))
        .toLatin1();
}

// The fixture's pressure files, written in place as the kernel's keep their inodes; while it
// lives, their "some" totals grow by the given shares of the time passing.
class BusyMachine {
public:
    BusyMachine(double ioShare, double memoryShare)
    {
        const int io = ::open(path("/pressure/io").constData(), O_WRONLY | O_CLOEXEC);
        const int memory = ::open(path("/pressure/memory").constData(), O_WRONLY | O_CLOEXEC);
        writer = std::thread([this, io, memory, ioShare, memoryShare] {
            using namespace std::chrono;
            const auto begun = steady_clock::now();
            while (!stop) {
                std::this_thread::sleep_for(2ms);
                const double passed = double(duration_cast<microseconds>(steady_clock::now() - begun).count());
                put(io, pressureText(quint64(passed * ioShare)));
                put(memory, pressureText(quint64(passed * memoryShare)));
            }
            ::close(io);
            ::close(memory);
        });
    }
    ~BusyMachine()
    {
        stop = true;
        writer.join();
        // Still again for the next case, from where the totals stood.
        resetFiles();
    }
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

    static QByteArray path(const char *relative) { return environment->procRoot().toLocal8Bit() + relative; }
    static bool resetFiles()
    {
        return BenchEnvironment::writeFile(path("/pressure/io"), pressureText(0))
            && BenchEnvironment::writeFile(path("/pressure/memory"), pressureText(0));
    }

private:
    static void put(int fd, const QByteArray &text)
    {
        [[maybe_unused]] const auto written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
    }
    std::atomic<bool> stop = false;
    std::thread writer;
};

void timeRuns(benchmark::State &state, const char *name, double ioShare, double memoryShare)
{
    std::unique_ptr<BusyMachine> machine;
    if (ioShare > 0 || memoryShare > 0)
        machine = std::make_unique<BusyMachine>(ioShare, memoryShare);
    for (auto _ : state) {
        const double seconds = timeProcess(program, {"/f:10", "/a:1", "/s:y"}, childEnvironment);
        if (seconds < 0) {
            state.SkipWithError("the program did not start or did not end well");
            break;
        }
        state.SetIterationTime(seconds);
    }
    repetitionOrder.push_back(name);
}

void BM_RunBesideStillPressure(benchmark::State &state)
{
    timeRuns(state, "BM_RunBesideStillPressure", 0, 0);
}

void BM_RunBesideBusyIo(benchmark::State &state)
{
    timeRuns(state, "BM_RunBesideBusyIo", 0.95, 0);
}

void BM_RunBesideBusyIoAndMemory(benchmark::State &state)
{
    timeRuns(state, "BM_RunBesideBusyIoAndMemory", 0.95, 0.5);
}

void summarise(const BenchReporter &reporter)
{
    const char *still = "BM_RunBesideStillPressure";
    if (reporter.median(still) <= 0)
        return;
    std::printf("\n%s /f:10 /a:1 /s:y, %zu repetitions of %d runs each\n", program.c_str(), reporter.repetitions(still),
        IterationsPerRepetition);
    std::printf("%-30s %10s %10s %12s\n", "ms", "median", "minimum", "/ still");
    double worst = 0;
    bool measured = true;
    for (const char *name : {still, "BM_RunBesideBusyIo", "BM_RunBesideBusyIoAndMemory"}) {
        const double ratio = name == still ? 1.0 : pairedRatio(reporter, repetitionOrder, name, still);
        if (ratio <= 0)
            measured = false;
        worst = std::max(worst, ratio);
        std::printf(
            "%-30s %10.1f %10.1f %12.3f\n", name, reporter.median(name) * 1e3, reporter.minimum(name) * 1e3, ratio);
    }
    if (!measured)
        return;
    std::printf("busy disks, no reclaim / still (paired median, the larger case) %8.3f   goal <= %.2f: %s\n", worst,
        Goal, worst <= Goal ? "met" : "missed");
    writeResult("busy_io_run", worst);
}

} // namespace

int main(int argc, char **argv)
{
    BenchEnvironment bench;
    environment = &bench;
    const QString own = qEnvironmentVariable("QUELLIX_BENCH_PROGRAM", QStringLiteral(QUELLIX_TOLVANE_PATH));
    // The reclaim counters of a machine whose memory is free: there, and standing still.
    if (!bench.writeMeminfo(FixtureTotalKb, FixtureAvailableKb)
        || !bench.writeHugePageSetting(BenchEnvironment::machineHugePageSetting())
        || !BenchEnvironment::writeFile(bench.procRoot() + "/vmstat",
            "nr_free_pages 460800\npgsteal_kswapd 1000\npgsteal_direct 20\npgscan_kswapd 1500\npgscan_direct 30\n")
        || !BusyMachine::resetFiles() || !QFile::copy(own, bench.programPath())) {
        std::fprintf(stderr, "cannot prepare the fixture tree\n");
        return 1;
    }
    program = bench.programPath().toStdString();
    for (char **variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "QT_QPA_PLATFORM" && name != "QUELLIX_UNPACED"
            && name != "XDG_RUNTIME_DIR")
            childEnvironment.push_back(entry);
    }
    const QString runtimeDir = bench.root() + "/runtime";
    QDir().mkdir(runtimeDir);
    QFile::setPermissions(runtimeDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    childEnvironment.push_back("XDG_RUNTIME_DIR=" + runtimeDir.toStdString());
    for (const auto &[name, function] : std::vector<std::pair<const char *, void (*)(benchmark::State &)>>{
             {"BM_RunBesideStillPressure", BM_RunBesideStillPressure}, {"BM_RunBesideBusyIo", BM_RunBesideBusyIo},
             {"BM_RunBesideBusyIoAndMemory", BM_RunBesideBusyIoAndMemory}}) {
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(IterationsPerRepetition)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    return runBenchmarks(
        argc, argv, {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}, summarise);
}
