// A long cleaning log of 100,000 entries: loading and saving it next to reading and writing
// its bytes; adding an entry to it next to adding one to an empty log; and the Report tab's
// grid shown and scrolled to its end next to the same grid over a log of one screen.
// Loading and saving should take at most 3 times the bare read and write, an entry at most
// 1.5 times the empty log's, and the long grid at most twice the short one's. The model's load
// reads the bytes and the row count; the file's rows are indexed when one is first needed. The
// program needs them at once (the column widths are exact only once every line is read), so the
// load that is judged is the one with its first row asked for; the model's own is shown beside.

#include "BenchEnvironment.h"
#include "BenchReporter.h"

#include "log/CleaningLog.h"
#include "log/GridFile.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "pages/ReportPage.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int LongLogEntries = 100000;
constexpr int ShortLogEntries = 20;
// Entries added per repetition: the empty log stays small, the long one stays long.
constexpr int AddedEntries = 2000;

BenchEnvironment *environment = nullptr;

QString logPath(int entries)
{
    return environment->root() + QStringLiteral("/log-%1.qzx").arg(entries);
}

// Entries as runs write them, newest first, with varied figures.
quellix::GridData logGrid(int entries)
{
    quellix::GridData grid = quellix::LogTableModel::defaultGrid();
    grid.rows.resize(1);
    for (int i = 0; i < entries; ++i) {
        const int seconds = LongLogEntries - i;
        grid.rows.append({QStringLiteral("%1/12/2026 %2:%3:%4")
                              .arg(1 + seconds / 86400 % 28, 2, 10, QLatin1Char('0'))
                              .arg(seconds / 3600 % 24, 2, 10, QLatin1Char('0'))
                              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(seconds % 60, 2, 10, QLatin1Char('0')),
            QStringLiteral("%1 MiB").arg(200 + i * 37 % 3000), QStringLiteral("%1 MiB").arg(900 + i * 53 % 3000),
            QStringLiteral("%1 MiB").arg(100 + i * 11 % 2000), QStringLiteral("%1 MiB").arg(i * 7 % 1500)});
    }
    return grid;
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Written the way a save writes: a new file put in place at commit.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void BM_ReadBytes(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(readBytes(logPath(LongLogEntries)));
}

void BM_LoadLog(benchmark::State &state)
{
    // Into a new model each time; the model's end is not part of the load.
    for (auto _ : state) {
        auto model = std::make_unique<quellix::LogTableModel>();
        quellix::loadLogFile(logPath(LongLogEntries), *model);
        state.PauseTiming();
        const bool whole = model->rowCount() == LongLogEntries;
        model.reset();
        state.ResumeTiming();
        if (!whole) {
            state.SkipWithError("the log did not load whole");
            break;
        }
    }
}

void BM_LoadLogFirstRow(benchmark::State &state)
{
    for (auto _ : state) {
        auto model = std::make_unique<quellix::LogTableModel>();
        quellix::loadLogFile(logPath(LongLogEntries), *model);
        const QString first = model->index(0, quellix::LogTableModel::DateTime).data().toString();
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
        if (first.isEmpty()) {
            state.SkipWithError("the log's first row is empty");
            break;
        }
    }
}

void BM_WriteBytes(benchmark::State &state)
{
    const QByteArray bytes = readBytes(logPath(LongLogEntries));
    const QString path = environment->root() + QStringLiteral("/written.qzx");
    for (auto _ : state) {
        if (!writeBytes(path, bytes)) {
            state.SkipWithError("cannot write the file");
            break;
        }
    }
}

// A save after a run: one new entry merged with the file and written.
void BM_SaveLog(benchmark::State &state)
{
    const QString path = environment->root() + QStringLiteral("/saved.qzx");
    QFile::remove(path);
    QFile::copy(logPath(LongLogEntries), path);
    quellix::LogTableModel model;
    quellix::loadLogFile(path, model);
    for (auto _ : state) {
        state.PauseTiming();
        model.beginEntry(QStringLiteral("15/12/2026 06:00:00"), QStringLiteral("1 MiB"), QStringLiteral("2 MiB"));
        model.completeEntry(QStringLiteral("3 MiB"));
        state.ResumeTiming();
        if (!quellix::saveLogFile(path, model)) {
            state.SkipWithError("the save failed");
            break;
        }
    }
}

void addEntries(benchmark::State &state, int entries)
{
    quellix::LogTableModel model;
    model.setGrid(logGrid(entries));
    // One entry first, not timed: a list read from a file has no room before its first row
    // yet, and makes it once (moving every entry) for the next many thousand entries.
    model.beginEntry(QStringLiteral("15/12/2026 05:00:00"), QStringLiteral("1 MiB"), QStringLiteral("2 MiB"));
    model.completeEntry(QStringLiteral("3 MiB"));
    for (auto _ : state) {
        model.beginEntry(QStringLiteral("15/12/2026 06:00:00"), QStringLiteral("612 MiB"), QStringLiteral("1436 MiB"));
        model.setEntryTarget(QStringLiteral("1023 MiB"));
        model.completeEntry(QStringLiteral("388 MiB"));
    }
    if (model.rowCount() != entries + 1 + int(state.iterations()))
        state.SkipWithError("an entry went missing");
}

void BM_AddEntryLong(benchmark::State &state)
{
    addEntries(state, LongLogEntries);
}

void BM_AddEntryEmpty(benchmark::State &state)
{
    addEntries(state, 0);
}

// The Report tab's grid with the log loaded (not timed), shown and painted, then scrolled
// to the last entry and painted.
void showAndScroll(benchmark::State &state, int entries)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto log = std::make_unique<quellix::CleaningLog>();
        log->setFilePath(logPath(entries));
        log->loadFile();
        auto host = std::make_unique<quellix::ReportPage>(*log);
        host->resize(520, 400);
        auto *grid = host->findChild<QTableView *>(QStringLiteral("grd_Log"));
        state.ResumeTiming();
        host->show();
        while (!host->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        grid->scrollToBottom();
        QCoreApplication::processEvents();
        state.PauseTiming();
        const bool shown = log->model().rowCount() == entries
            && grid->verticalScrollBar()->value() == grid->verticalScrollBar()->maximum();
        host.reset();
        log.reset();
        state.ResumeTiming();
        if (!shown) {
            state.SkipWithError("the grid did not show the log to its end");
            break;
        }
    }
}

void BM_ShowLongLog(benchmark::State &state)
{
    showAndScroll(state, LongLogEntries);
}

void BM_ShowShortLog(benchmark::State &state)
{
    showAndScroll(state, ShortLogEntries);
}

void summarise(const BenchReporter &reporter)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll() : QByteArray("?\n");
    std::printf("\nA log of %d entries (%lld bytes), %zu repetitions; load average at the end: %s", LongLogEntries,
        static_cast<long long>(QFile(logPath(LongLogEntries)).size()), reporter.repetitions("BM_LoadLog"),
        load.constData());
    struct Goal {
        const char *what, *name, *reference;
        double limit;
    };
    for (const Goal &goal : {Goal{"load, rows indexed / read its bytes", "BM_LoadLogFirstRow", "BM_ReadBytes", 3.0},
             Goal{"model's load alone / read its bytes", "BM_LoadLog", "BM_ReadBytes", 0},
             Goal{"save / write its bytes", "BM_SaveLog", "BM_WriteBytes", 3.0},
             Goal{"entry in the long log / in an empty one", "BM_AddEntryLong", "BM_AddEntryEmpty", 1.5},
             Goal{"grid shown and scrolled, long log / short log", "BM_ShowLongLog", "BM_ShowShortLog", 2.0}}) {
        if (reporter.median(goal.name) <= 0 || reporter.median(goal.reference) <= 0)
            continue;
        const double ratio = reporter.median(goal.name) / reporter.median(goal.reference);
        if (goal.limit == 0) {
            std::printf("%-46s %12.1f us / %12.1f us medians, ratio %6.2f\n", goal.what,
                reporter.median(goal.name) * 1e6, reporter.median(goal.reference) * 1e6, ratio);
            continue;
        }
        std::printf("%-46s %12.1f us / %12.1f us medians, ratio %6.2f   goal <= %.1f: %s\n", goal.what,
            reporter.median(goal.name) * 1e6, reporter.median(goal.reference) * 1e6, ratio, goal.limit,
            ratio <= goal.limit ? "met" : "missed");
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchEnvironment bench;
    environment = &bench;
    if (!bench.writeMeminfo(262144, 196608)) {
        std::fprintf(stderr, "cannot write the fixture\n");
        return 1;
    }
    for (const int entries : {LongLogEntries, ShortLogEntries}) {
        if (!BenchEnvironment::writeFile(logPath(entries), quellix::writeGridFile(logGrid(entries)))) {
            std::fprintf(stderr, "cannot write the log fixture\n");
            return 1;
        }
    }
    QApplication app(argc, argv);

    using Benchmark = void (*)(benchmark::State &);
    for (const auto &[name, function] : {std::pair<const char *, Benchmark>{"BM_ReadBytes", BM_ReadBytes},
             std::pair<const char *, Benchmark>{"BM_LoadLog", BM_LoadLog},
             std::pair<const char *, Benchmark>{"BM_LoadLogFirstRow", BM_LoadLogFirstRow},
             std::pair<const char *, Benchmark>{"BM_WriteBytes", BM_WriteBytes},
             std::pair<const char *, Benchmark>{"BM_SaveLog", BM_SaveLog},
             std::pair<const char *, Benchmark>{"BM_ShowLongLog", BM_ShowLongLog},
             std::pair<const char *, Benchmark>{"BM_ShowShortLog", BM_ShowShortLog}})
        benchmark::RegisterBenchmark(name, function)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (const auto &[name, function] : {std::pair<const char *, Benchmark>{"BM_AddEntryLong", BM_AddEntryLong},
             std::pair<const char *, Benchmark>{"BM_AddEntryEmpty", BM_AddEntryEmpty}})
        benchmark::RegisterBenchmark(name, function)
            ->Iterations(AddedEntries)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);

    // Repetitions interleaved at random, so that a busy spell of the machine falls on both sides.
    return runBenchmarks(
        argc, argv, {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true"}, summarise);
}
