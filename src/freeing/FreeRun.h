#pragma once

#include "freeing/BlockSupply.h"
#include "freeing/RunAccount.h"
#include "freeing/RunPacer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QThread;

namespace quellix {

class MemoryReadings;
class Preferences;
class RunLog;
class RunWorker;
struct RunReport;

// What a run is asked to do and who asked.
struct RunRequest {
    enum class Origin { Window, CommandLine, QuickClean, NamedClean, Automatic };
    qint32 percentage = 0;
    qint32 passes = 1;
    Origin origin = Origin::Window;
};

// What a run did, for a caller that reports it.
struct RunSummary {
    bool ran = false; // false: another run was in progress
    QString target;   // the amount held in each pass, as the log shows it
    qint32 passes = 0;
    QString cleared; // "RAM Cleared", as the log shows it
    bool entrySaved = false;
    RunAccount account;
    PacingSummary pacing;
    QString resultLine; // "Available memory ...": the account in one line, and how the run was paced
    QString resultHead; // the line's first part, how available and free memory changed
};

// How a run ended, for whoever started it: what it did, or what it threw.
class RunOutcome {
public:
    explicit RunOutcome(RunSummary result)
        : done(std::move(result))
    {
    }
    explicit RunOutcome(std::exception_ptr thrown)
        // NOLINTNEXTLINE(bugprone-throw-keyword-missing): kept to be rethrown by summary()
        : failure(std::move(thrown))
    {
    }

    // What the run did; throws what the run threw instead.
    const RunSummary &summary() const
    {
        if (failure)
            std::rethrow_exception(failure);
        return done;
    }

private:
    RunSummary done;
    std::exception_ptr failure;
};

// The free run: hold the asked share of memory in written blocks, pass after pass, then let it
// go, so the system moves idle pages out of RAM; its entry in the log, its account, its
// progress for whoever shows it. One run at a time. The blocks are taken on a worker thread;
// the caller's thread goes on handling its events (figures, tray, socket) while the run works,
// and hears of its end from its event loop.
class FreeRun : public QObject {
    Q_OBJECT

public:
    FreeRun(Preferences &settings, MemoryReadings &figures, RunLog &runLog,
        std::unique_ptr<BlockSupply> supply = systemBlockSupply());
    ~FreeRun() override;

    // Told once how a run ended, after its entry is complete.
    using Ended = std::function<void(const RunOutcome &outcome)>;

    // Starts a run and returns at once; `ended` is called from the thread's event loop (never
    // from within start) once the run has ended, unless `receiver` is gone by then. A request
    // made while a run works is dropped, not nested: false, and nothing is called. What fails
    // before the run takes the program (its first sample) is thrown from here.
    bool start(const RunRequest &request, const QObject *receiver, Ended ended);
    bool isRunning() const { return running; }
    // The run in progress, or the last one.
    const RunRequest &request() const { return current; }
    qint64 blockCount() const { return blocks; }
    qint64 position() const { return workingPosition; }
    // How long the run in progress has waited for other programs so far, and whether it waits
    // for them now (goes at a paced rate); as of its last progress.
    qint64 waitedMicros() const { return waited; }
    bool waitingForOthers() const { return running && pacedNow; }
    // The last run's result line; empty before the first run and during a run.
    QString resultLine() const { return running ? QString() : lastResult; }
    // The line's first part, as runResultHead gives it.
    QString resultHead() const { return running ? QString() : lastHead; }
    // An amount in the units shown ("1023 MiB").
    QString amountText(qint64 amount) const;
    // "RAM to free: 20% (410 MiB)": the stored target, or while a run works the run's own.
    QString targetCaption() const { return running ? runCaption : caption; }
    // Worked out again from the stored target and the total memory of the moment; only when
    // the target or the units change, not after a run, which leaves both as they were.
    void updateTargetCaption();

    // Noticed by the worker before its next block, or at once where its pacing sleeps.
    void abort();
    // The program must end: a run in progress stops as Abort would, and none starts passes.
    void endRunNow();

signals:
    // Emitted when a run takes the program and when it gives it back, however it ended.
    void runStarted(const RunRequest &request);
    void runFinished();
    void passBegun(qint32 pass, qint32 passes);
    void progressMade(qint64 position);
    void passDone();
    // The run's entry is complete: its result line.
    void resultReady(const QString &line);
    void targetCaptionChanged();

private:
    // Takes what the worker reported, in order; at its end, ends the run.
    void takeReports();
    void apply(const RunReport &item);
    // The program as a run holds it, and given back with its entry completed: once a run.
    void take();
    void finish();
    // The program's loop has ended while a run works: its end cannot come as an event any more.
    void endBeforeQuitting();
    QString captionFor(qint32 percentage, qint64 amount) const;

    Preferences &preferences;
    MemoryReadings &memory;
    RunLog &log;
    std::unique_ptr<QThread> thread;
    std::unique_ptr<RunWorker> worker;
    std::exception_ptr failure;
    PacingSummary pacing;
    bool running = false;
    bool working = false; // the worker has the run's job and has not reported its end
    RunRequest current;
    // The run in progress: how it began, and who hears of its end.
    RunSummary summary;
    MemorySnapshot snapshotBefore;
    KernelReading readingBefore;
    QPointer<const QObject> receiver;
    Ended ended;
    qint64 blocks = 0;
    qint64 workingPosition = 0;
    qint64 waited = 0;
    bool pacedNow = false;
    QString lastResult, lastHead;
    QString caption = QStringLiteral("Targeted RAM to free: 0%");
    QString runCaption;
};

} // namespace quellix
