// The process table: a refresh and sort through the main window over a fixture of 2,000
// processes, hidden and shown, next to a bare loop that reads the same status files (at most
// 1.5 times as long); and, over the machine's own process list, a refresh next to
// `ps -e -o comm=,rss=`, which reads the same figures. A refresh should take no longer than ps.

#include "BenchEnvironment.h"
#include "BenchReporter.h"

#include "BenchProgram.h"
#include "app/MainWindow.h"
#include "desktop/Application.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "processes/ProcessTable.h"
#include "processes/ProcessTableModel.h"
#include "settings/Preferences.h"
#include "system/ProcessSource.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>

#include <QWindow>
#include <initializer_list>

#include <cstdio>
#include <iterator>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int FixtureProcesses = 2000;
constexpr int FixtureKernelThreads = 150;
// Two of the fixture's processes are the program itself and the idle process, which get no row.
constexpr int FixtureRows = FixtureProcesses - 2;

BenchEnvironment *environment = nullptr;

// A status file as the kernel writes it for a user process; every line of a current kernel.
QByteArray processStatus(int pid, const QByteArray &name, quint64 rssKb)
{
    const quint64 peakKb = rssKb + rssKb / 3 + 128;
    const quint64 swapKb = (pid % 7) * 1024;
    return QStringLiteral("Name:\t%1\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t%2\nNgid:\t0\nPid:\t%2\nPPid:\t1\n"
                          "TracerPid:\t0\nUid:\t1000\t1000\t1000\t1000\nGid:\t1000\t1000\t1000\t1000\nFDSize:\t64\n"
                          "Groups:\t4 24 27 1000 \nNStgid:\t%2\nNSpid:\t%2\nNSpgid:\t%2\nNSsid:\t%2\nKthread:\t0\n"
                          "VmPeak:\t  %3 kB\nVmSize:\t  %3 kB\nVmLck:\t       0 kB\nVmPin:\t       0 kB\n"
                          "VmHWM:\t   %4 kB\nVmRSS:\t   %5 kB\nRssAnon:\t    %6 kB\nRssFile:\t    %6 kB\n"
                          "RssShmem:\t       0 kB\nVmData:\t   %7 kB\nVmStk:\t     132 kB\nVmExe:\t     920 kB\n"
                          "VmLib:\t   11232 kB\nVmPTE:\t     200 kB\nVmSwap:\t    %8 kB\nHugetlbPages:\t       0 kB\n"
                          "CoreDumping:\t0\nTHP_enabled:\t1\nuntag_mask:\t0xffffffffffffffff\nThreads:\t%9\n"
                          "SigQ:\t0/96352\nSigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n"
                          "SigBlk:\t0000000000000000\nSigIgn:\t0000000000001000\nSigCgt:\t0000000180004a02\n"
                          "CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n"
                          "CapBnd:\t000001ffffffffff\nCapAmb:\t0000000000000000\nNoNewPrivs:\t0\nSeccomp:\t0\n"
                          "Seccomp_filters:\t0\nSpeculation_Store_Bypass:\tthread vulnerable\n"
                          "SpeculationIndirectBranch:\tconditional enabled\nCpus_allowed:\t3\nCpus_allowed_list:\t0-1\n"
                          "Mems_allowed:\t00000000,00000001\nMems_allowed_list:\t0\nvoluntary_ctxt_switches:\t%10\n"
                          "nonvoluntary_ctxt_switches:\t%11\n")
        .arg(QString::fromUtf8(name))
        .arg(pid)
        .arg(rssKb * 4 + 20000)
        .arg(peakKb)
        .arg(rssKb)
        .arg(rssKb / 2)
        .arg(rssKb * 2)
        .arg(swapKb)
        .arg(1 + pid % 12)
        .arg(pid * 17 % 100000)
        .arg(pid * 3 % 1000)
        .toUtf8();
}

// A kernel thread's status has no memory lines at all.
QByteArray kernelThreadStatus(int pid)
{
    return QStringLiteral("Name:\tkworker/%1:1-events\nUmask:\t0000\nState:\tI (idle)\nTgid:\t%1\nNgid:\t0\n"
                          "Pid:\t%1\nPPid:\t2\nTracerPid:\t0\nUid:\t0\t0\t0\t0\nGid:\t0\t0\t0\t0\n"
                          "FDSize:\t64\nGroups:\t \nKthread:\t1\nThreads:\t1\nSigQ:\t0/96352\n"
                          "Cpus_allowed:\t3\nCpus_allowed_list:\t0-1\nvoluntary_ctxt_switches:\t2\n"
                          "nonvoluntary_ctxt_switches:\t0\n")
        .arg(pid)
        .toUtf8();
}

// A second /proc where every process has other figures and every sixth another name, so that
// a refresh alternating between the two finds a changed table each time.
QString changedProcRoot()
{
    return environment->root() + QStringLiteral("/proc-changed");
}

// Kernel threads first, as on a real machine, then the processes, with the files and
// folders of /proc that are no process around them.
bool writeProcessFixture(const QString &proc, bool changed)
{
    const QByteArray names[] = {"systemd", "bash", "Xorg", "chrome", "firefox-esr", "code", "pulseaudio",
        "NetworkManager", "sshd", "python3", "Web Content", "gnome-shell"};
    bool ok = true;
    int pid = 2;
    for (int i = 0; i < FixtureKernelThreads; ++i, ++pid)
        ok = ok
            && BenchEnvironment::writeFile(QStringLiteral("%1/%2/status").arg(proc).arg(pid), kernelThreadStatus(pid));
    for (int i = 0; i < FixtureProcesses; ++i, pid += 3) {
        QByteArray name = names[i % std::size(names)] + QByteArray::number(i / std::size(names));
        if (changed && i % 6 == 0)
            name += "-new";
        if (i == 10)
            name = "tolvane";
        else if (i == 20)
            name = "System Idle Process";
        const quint64 rssKb = 1000 + (quint64(i) * 7919) % 400000 + (changed ? 4096 : 0);
        ok = ok
            && BenchEnvironment::writeFile(
                QStringLiteral("%1/%2/status").arg(proc).arg(pid), processStatus(pid, name, rssKb));
    }
    for (const char *folder : {"sys", "net", "driver", "fs", "irq"})
        ok = ok && QDir().mkpath(proc + '/' + folder);
    ok = ok && BenchEnvironment::writeFile(proc + "/uptime", "2300.51 4400.02\n");
    ok = ok && QFile::link(QStringLiteral("%1").arg(pid - 3), proc + "/self");
    return ok;
}

// The program with the process display on and its timers stopped, so nothing but the refresh
// runs; shown, its window on the Processes tab.
class ProcessWindow {
public:
    explicit ProcessWindow(bool shown)
        : program(environment->programPath())
    {
        program.startUp();
        program.preferences().setProcesses(true);
        stopTimers();
        if (shown) {
            quellix::MainWindow &window = program.window();
            window.findChild<QTabWidget *>(QStringLiteral("pg_RAM"))
                ->setCurrentWidget(window.findChild<QWidget *>(QStringLiteral("tab_Process")));
            window.show();
            while (!window.windowHandle()->isExposed())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            stopTimers();
            QCoreApplication::processEvents();
        }
    }
    void stopTimers()
    {
        for (QObject *owner :
            std::initializer_list<QObject *>{&program.memory(), &program.cpu(), &program.processes()}) {
            for (QTimer *timer : owner->findChildren<QTimer *>())
                timer->stop();
        }
    }
    BenchProgram program;
};

// Refresh, then sort by another column each time; shown, the table is painted as well.
void refreshAndSort(benchmark::State &state, bool shown)
{
    const int messagesBefore = environment->messageCount();
    ProcessWindow process(shown);
    BenchProgram &window = process.program;
    int column = 0;
    for (auto _ : state) {
        window.processes().refresh();
        column = (column + 1) % quellix::ProcessTableModel::ColumnCount;
        window.processes().sort(column, column % 2 == 1);
        if (shown)
            QCoreApplication::processEvents();
    }
    if (window.processes().model().rowCount() != FixtureRows)
        state.SkipWithError("the table does not hold every fixture process");
    if (environment->messageCount() != messagesBefore)
        state.SkipWithError("a message box was shown");
    state.SetItemsProcessed(state.iterations() * FixtureRows);
}

void BM_RefreshFixtureHidden(benchmark::State &state)
{
    refreshAndSort(state, false);
}

void BM_RefreshFixtureShown(benchmark::State &state)
{
    refreshAndSort(state, true);
}

// Hidden, each refresh reading the other fixture: every refresh changes names and figures.
void BM_RefreshFixtureChanging(benchmark::State &state)
{
    ProcessWindow process(false);
    BenchProgram &window = process.program;
    const QByteArray roots[] = {environment->procRoot().toLocal8Bit(), changedProcRoot().toLocal8Bit()};
    int column = 0;
    for (auto _ : state) {
        qputenv("QUELLIX_PROC_ROOT", roots[column % 2]);
        window.processes().refresh();
        column = (column + 1) % quellix::ProcessTableModel::ColumnCount;
        window.processes().sort(column, column % 2 == 1);
    }
    qputenv("QUELLIX_PROC_ROOT", roots[0]);
    if (window.processes().model().rowCount() != FixtureRows)
        state.SkipWithError("the table does not hold every fixture process");
}

// The process source alone: listing and parsing, no model.
void BM_ListProcesses(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(quellix::listProcesses());
}

// The bare loop: every numeric folder's status file opened, read whole and closed; from one
// fixture each time, or from each in turn as BM_RefreshFixtureChanging reads them.
void readStatusFiles(benchmark::State &state, bool alternating)
{
    const QByteArray roots[] = {environment->procRoot().toLocal8Bit(), changedProcRoot().toLocal8Bit()};
    char buffer[8192];
    int turn = 0;
    for (auto _ : state) {
        const QByteArray &proc = roots[alternating ? turn++ % 2 : 0];
        const std::unique_ptr<DIR, int (*)(DIR *)> root(opendir(proc.constData()), closedir);
        qint64 bytes = 0;
        int files = 0;
        while (const dirent *entry = readdir(root.get())) {
            if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
                continue;
            const int fd = openat(dirfd(root.get()), (QByteArray(entry->d_name) + "/status").constData(), O_RDONLY);
            if (fd < 0)
                continue;
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
                bytes += got;
            close(fd);
            ++files;
        }
        benchmark::DoNotOptimize(bytes);
        if (files != FixtureProcesses + FixtureKernelThreads) {
            state.SkipWithError("the loop did not read every status file");
            break;
        }
    }
}

void BM_ReadStatusFiles(benchmark::State &state)
{
    readStatusFiles(state, false);
}

void BM_ReadStatusFilesAlternating(benchmark::State &state)
{
    readStatusFiles(state, true);
}

// Only the process list is read from the machine; the rest of the tree stays the fixture's.
class RealProcRoot {
public:
    RealProcRoot() { qputenv("QUELLIX_PROC_ROOT", "/proc"); }
    ~RealProcRoot() { qputenv("QUELLIX_PROC_ROOT", environment->procRoot().toLocal8Bit()); }
    RealProcRoot(const RealProcRoot &) = delete;
    RealProcRoot &operator=(const RealProcRoot &) = delete;
};

void BM_RefreshRealProc(benchmark::State &state)
{
    ProcessWindow process(false);
    const RealProcRoot real;
    for (auto _ : state)
        process.program.processes().refresh();
    if (process.program.processes().model().rowCount() == 0)
        state.SkipWithError("no process listed");
    state.counters["rows"] = process.program.processes().model().rowCount();
}

void BM_PsRealProc(benchmark::State &state)
{
    QProcess ps;
    for (auto _ : state) {
        ps.start(QStringLiteral("ps"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("comm=,rss=")});
        if (!ps.waitForFinished(-1) || ps.exitStatus() != QProcess::NormalExit || ps.exitCode() != 0) {
            state.SkipWithError("ps failed");
            break;
        }
        benchmark::DoNotOptimize(ps.readAllStandardOutput());
    }
}

void printComparison(const BenchReporter &reporter)
{
    const double refresh = reporter.median("BM_RefreshRealProc");
    const double ps = reporter.median("BM_PsRealProc");
    const double bare = reporter.median("BM_ReadStatusFiles");
    for (const char *name : {"BM_RefreshFixtureHidden", "BM_RefreshFixtureChanging", "BM_RefreshFixtureShown"}) {
        if (reporter.median(name) > 0)
            std::printf("%s: %d rows refreshed and sorted, median %.2f ms, min %.2f ms\n", name, FixtureRows,
                reporter.median(name) * 1e3, reporter.minimum(name) * 1e3);
    }
    if (bare > 0) {
        std::printf("bare loop reading the %d status files: median %.2f ms, min %.2f ms\n",
            FixtureProcesses + FixtureKernelThreads, bare * 1e3, reporter.minimum("BM_ReadStatusFiles") * 1e3);
        for (const auto &[name, loop] :
            {std::pair<const char *, const char *>{"BM_RefreshFixtureHidden", "BM_ReadStatusFiles"},
                {"BM_RefreshFixtureChanging", "BM_ReadStatusFilesAlternating"}}) {
            const double ratio = reporter.median(loop) > 0 ? reporter.median(name) / reporter.median(loop) : 0;
            if (ratio > 0)
                std::printf(
                    "%s / %s (medians) %.2f   goal <= 1.5: %s\n", name, loop, ratio, ratio <= 1.5 ? "met" : "missed");
        }
    }
    if (refresh <= 0 || ps <= 0)
        return;
    std::printf("real /proc, median of %zu repetitions: refresh %.2f ms, ps %.2f ms, refresh / ps %.3f"
                "   goal <= 1: %s\n",
        reporter.repetitions("BM_PsRealProc"), refresh * 1e3, ps * 1e3, refresh / ps,
        refresh <= ps ? "met" : "NOT met");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchEnvironment bench;
    environment = &bench;
    // The window samples memory at creation; it sees the fixture's figures, never the machine's.
    if (!bench.writeMeminfo(262144, 196608) || !writeProcessFixture(bench.procRoot(), false)
        || !writeProcessFixture(changedProcRoot(), true)) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    quellix::Application app(argc, argv);

    struct Entry {
        const char *name;
        void (*function)(benchmark::State &);
    };
    for (const Entry entry : {Entry{"BM_RefreshFixtureHidden", BM_RefreshFixtureHidden},
             Entry{"BM_RefreshFixtureShown", BM_RefreshFixtureShown},
             Entry{"BM_RefreshFixtureChanging", BM_RefreshFixtureChanging},
             Entry{"BM_ReadStatusFiles", BM_ReadStatusFiles},
             Entry{"BM_ReadStatusFilesAlternating", BM_ReadStatusFilesAlternating},
             Entry{"BM_ListProcesses", BM_ListProcesses}, Entry{"BM_RefreshRealProc", BM_RefreshRealProc},
             Entry{"BM_PsRealProc", BM_PsRealProc}})
        benchmark::RegisterBenchmark(entry.name, entry.function)->UseRealTime()->Unit(benchmark::kMillisecond);

    return runBenchmarks(
        argc, argv, {"--benchmark_repetitions=10", "--benchmark_enable_random_interleaving=true"}, printComparison);
}
