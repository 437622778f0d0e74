// The free run: hold the target share of memory in written blocks, pass after pass, then
// let it go, so the system moves idle pages out of RAM.
#include "freeing/FreeRun.h"

#include "freeing/PacingReport.h"
#include "freeing/RunWorker.h"
#include "log/RunLog.h"
#include "monitor/MemoryReadings.h"
#include "system/RunCounters.h"
#include "settings/Preferences.h"

#include <QEventLoop>
#include <QThread>

#include <exception>

namespace quellix {
FreeRun::FreeRun(Preferences &preferences, MemoryReadings &memory, RunLog &log,
                 std::unique_ptr<BlockSupply> blockSupply)
    : preferences(preferences)
    , memory(memory)
    , log(log)
    , thread(std::make_unique<QThread>())
    , worker(std::make_unique<RunWorker>(std::move(blockSupply)))
{
    thread->setObjectName(QStringLiteral("free run"));
    worker->moveToThread(thread.get());
    connect(worker.get(), &RunWorker::reportsWaiting, this, &FreeRun::takeReports);
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::TargetRam)
            updateTargetCaption();
    });
}

FreeRun::~FreeRun()
{
    if (thread->isRunning()) {
        worker->endNow();
        thread->quit();
        thread->wait();
    }
}

void FreeRun::abort()
{
    worker->abort();
}

void FreeRun::endRunNow()
{
    worker->endNow();
}

QString FreeRun::amountText(qint64 amount) const
{
    return QString::number(amount) + unitSuffix(memory.displayUnits());
}

void FreeRun::updateTargetCaption()
{
    caption = captionFor(preferences.targetRam(), AmountForPercent(memory.memorySnapshot().TotalRAM, preferences.targetRam()));
    // A run's own caption stays until it ends.
    if (!running)
        emit targetCaptionChanged();
}

QString FreeRun::captionFor(qint32 percentage, qint64 amount) const
{
    return QStringLiteral("RAM to free: %1% (%2)").arg(percentage).arg(amountText(amount));
}

void FreeRun::takeReports()
{
    for (;;) {
        const std::vector<RunReport> items = worker->takeReports();
        for (const RunReport &item : items) {
            try {
                apply(item);
            } catch (...) {
                // As an error inside the pass loop: the run stops, and the error leaves it.
                if (!failure) {
                    failure = std::current_exception();
                    worker->abort();
                }
            }
        }
        if (std::optional<RunEnd> end = worker->takeEnd()) {
            workerEnded = true;
            pacing = end->pacing;
            if (end->failure && !failure)
                failure = end->failure;
            if (waiting)
                waiting->quit();
            return;
        }
        if (items.empty())
            return;
    }
}

void FreeRun::apply(const RunReport &item)
{
    switch (item.kind) {
    case RunReport::Kind::PassBegun:
        workingPosition = 0;
        emit passBegun(item.pass, item.passes);
        break;
    case RunReport::Kind::Progress:
        workingPosition = item.position;
        emit progressMade(item.position);
        break;
    case RunReport::Kind::PassEnded:
        emit passDone();
        memory.SampleMemory();
        break;
    }
}

void FreeRun::waitForWorker()
{
    if (!workerEnded) {
        QEventLoop loop;
        waiting = &loop;
        loop.exec();
        waiting = nullptr;
    }
    if (!workerEnded) {
        // The program is quitting, and its event loops return at once now: the worker stops
        // before its next block and releases what it holds.
        worker->endNow();
        worker->waitUntilEnded();
        takeReports();
    }
}

// The program as a run holds it, given back exactly once however the run ends. Only while it
// is held does the run wait for its worker, so only then can another request arrive.
class FreeRun::Taken {
public:
    explicit Taken(FreeRun &run)
        : r(run)
    {
        r.running = true;
        // The caption tells what this run frees, which need not be the stored target.
        r.runCaption = r.captionFor(r.current.percentage, r.blocks);
        emit r.targetCaptionChanged();
        r.workingPosition = 0;
        emit r.runStarted(r.current);
    }
    ~Taken()
    {
        r.running = false;
        // The target's caption as it stood: the run moved neither the target nor the units.
        emit r.targetCaptionChanged();
        emit r.runFinished();
    }
    Taken(const Taken &) = delete;
    Taken &operator=(const Taken &) = delete;

private:
    FreeRun &r;
};

RunSummary FreeRun::run(const RunRequest &request)
{
    // The blocks, the progress and the timers belong to one run.
    if (running)
        return {};
    // A run asked for from the tray before the first tick has no figures yet to log.
    if (!memory.hasSample())
        memory.SampleMemory();
    try {
        log.BeginEntry(memory.freeText(), memory.usedText());
    } catch (const std::exception &) {
    }
    const MemorySnapshot snapshotBefore = memory.memorySnapshot();
    current = request;
    blocks = AmountForPercent(memory.memorySnapshot().TotalRAM, request.percentage);
    RunSummary summary;
    summary.ran = true;
    summary.target = amountText(blocks);
    try {
        log.SetEntryTarget(summary.target);
    } catch (const std::exception &) {
    }
    // The pass count is the run's own: nothing that happens while it works can change it.
    summary.passes = request.passes;
    std::exception_ptr failed;
    const KernelReading before = readKernelReading();
    {
        const Taken taken(*this);
        try {
            if (!thread->isRunning())
                thread->start();
            failure = nullptr;
            pacing = {};
            workerEnded = false;
            worker->begin({blocks, static_cast<std::size_t>(unitBytes(memory.displayUnits())), summary.passes,
                           qEnvironmentVariableIntValue("QUELLIX_UNPACED") == 1});
            waitForWorker();
        } catch (...) {
            failed = std::current_exception();
        }
        if (!failed)
            failed = std::exchange(failure, nullptr);
    }
    if (failed)
        std::rethrow_exception(failed);
    summary.pacing = pacing;
    summary.account = accountOfRun(before, readKernelReading());

    const qint64 cleared =
        clearedAmount(snapshotBefore, memory.memorySnapshot(), summary.account, memory.displayUnits());
    summary.cleared = amountText(cleared);
    try {
        log.CompleteEntry(summary.cleared);
        summary.entrySaved = log.SaveLogFile();
    } catch (const std::exception &) {
    }
    summary.resultLine = runResultLine(summary.account, quint64(blocks) * unitBytes(memory.displayUnits()),
                                       memory.displayUnits()) +
                         pacingClause(pacing, amountText(pacing.blocksHeld));
    lastResult = summary.resultLine;
    emit resultReady(lastResult);
    return summary;
}

} // namespace quellix
