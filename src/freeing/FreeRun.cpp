// The free run: hold the target share of memory in written blocks, pass after pass, then
// let it go, so the system moves idle pages out of RAM.
#include "freeing/FreeRun.h"

#include "freeing/PacingReport.h"
#include "freeing/RunWorker.h"
#include "log/RunLog.h"
#include "monitor/MemoryReadings.h"
#include "settings/Preferences.h"
#include "system/RunCounters.h"

#include <QCoreApplication>
#include <QThread>

#include <exception>

namespace quellix {
FreeRun::FreeRun(
    Preferences &settings, MemoryReadings &figures, RunLog &runLog, std::unique_ptr<BlockSupply> blockSupply)
    : preferences(settings)
    , memory(figures)
    , log(runLog)
    , thread(std::make_unique<QThread>())
    , worker(std::make_unique<RunWorker>(std::move(blockSupply)))
{
    thread->setObjectName(QStringLiteral("free run"));
    worker->moveToThread(thread.get());
    connect(worker.get(), &RunWorker::reportsWaiting, this, &FreeRun::takeReports);
    // The run's entry is completed and saved when the program ends while a run works.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &FreeRun::endBeforeQuitting);
    connect(&settings, &Preferences::changed, this, [this](Preference which) {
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
    caption = captionFor(
        preferences.targetRam(), amountForPercent(memory.memorySnapshot().totalRam, preferences.targetRam()));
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
            working = false;
            pacing = end->pacing;
            if (end->failure && !failure)
                failure = end->failure;
            finish();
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
        waited = item.waitedMicros;
        pacedNow = item.paced;
        emit progressMade(item.position);
        break;
    case RunReport::Kind::PassEnded:
        emit passDone();
        memory.sampleMemory();
        break;
    }
}

void FreeRun::endBeforeQuitting()
{
    if (!running)
        return;
    if (!working) {
        finish();
        return;
    }
    // The worker stops before its next block and releases what it holds; the entry is
    // completed and saved as after an abort.
    worker->endNow();
    worker->waitUntilEnded();
    takeReports();
}

bool FreeRun::start(const RunRequest &request, const QObject *whoHears, Ended whenEnded)
{
    // The blocks, the progress and the timers belong to one run.
    if (running)
        return false;
    // A run asked for from the tray before the first tick has no figures yet to log.
    if (!memory.hasSample())
        memory.sampleMemory();
    try {
        log.beginEntry(memory.freeText(), memory.usedText());
    } catch (const std::exception &) {
    }
    snapshotBefore = memory.memorySnapshot();
    current = request;
    blocks = amountForPercent(memory.memorySnapshot().totalRam, request.percentage);
    summary = {};
    summary.ran = true;
    summary.target = amountText(blocks);
    try {
        log.setEntryTarget(summary.target);
    } catch (const std::exception &) {
    }
    // The pass count is the run's own: nothing that happens while it works can change it.
    summary.passes = request.passes;
    readingBefore = readKernelReading();
    receiver = whoHears;
    ended = std::move(whenEnded);
    take();
    failure = nullptr;
    pacing = {};
    try {
        if (!thread->isRunning())
            thread->start();
        worker->begin({blocks, static_cast<std::size_t>(unitBytes(memory.displayUnits())), summary.passes,
            qEnvironmentVariableIntValue("QUELLIX_UNPACED") == 1});
        working = true;
    } catch (...) {
        // Nothing was handed to the worker: the run ends as soon as the loop comes round,
        // unless the program's end has ended it already.
        failure = std::current_exception();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (running && !working)
                    finish();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void FreeRun::take()
{
    running = true;
    // The caption tells what this run frees, which need not be the stored target.
    runCaption = captionFor(current.percentage, blocks);
    emit targetCaptionChanged();
    workingPosition = 0;
    waited = 0;
    pacedNow = false;
    emit runStarted(current);
}

void FreeRun::finish()
{
    running = false;
    // The target's caption as it stood: the run moved neither the target nor the units.
    emit targetCaptionChanged();
    emit runFinished();
    const QPointer<const QObject> hearing = std::exchange(receiver, nullptr);
    const Ended tell = std::exchange(ended, nullptr);
    const auto told = [&](const RunOutcome &outcome) {
        if (tell && hearing)
            tell(outcome);
    };
    if (std::exception_ptr failed = std::exchange(failure, nullptr)) {
        told(RunOutcome(failed));
        return;
    }
    summary.pacing = pacing;
    summary.account = accountOfRun(readingBefore, readKernelReading());

    const qint64 cleared
        = clearedAmount(snapshotBefore, memory.memorySnapshot(), summary.account, memory.displayUnits());
    summary.cleared = amountText(cleared);
    try {
        log.completeEntry(summary.cleared);
        summary.entrySaved = log.saveFile();
    } catch (const std::exception &) {
    }
    summary.resultLine
        = runResultLine(summary.account, quint64(blocks) * unitBytes(memory.displayUnits()), memory.displayUnits())
        + pacingClause(pacing, amountText(pacing.blocksHeld));
    summary.resultHead = runResultHead(summary.account, memory.displayUnits());
    lastResult = summary.resultLine;
    lastHead = summary.resultHead;
    emit resultReady(lastResult);
    told(RunOutcome(summary));
}

} // namespace quellix
