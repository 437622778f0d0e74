// The free run: hold the target share of memory in written blocks, pass after pass, then
// let it go, so the system moves idle pages out of RAM.
#include "freeing/FreeRun.h"

#include "log/RunLog.h"
#include "monitor/MemoryReadings.h"
#include "platform/RunCounters.h"
#include "settings/Preferences.h"

#include <QCoreApplication>

#include <exception>

namespace quellix {
FreeRun::FreeRun(Preferences &preferences, MemoryReadings &memory, RunLog &log,
                 std::unique_ptr<BlockSupply> blockSupply)
    : preferences(preferences)
    , memory(memory)
    , log(log)
    , supply(std::move(blockSupply))
    , engine(*supply)
{
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::TargetRam)
            updateTargetCaption();
    });
}

FreeRun::~FreeRun() = default;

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

void FreeRun::processMessages()
{
    QCoreApplication::processEvents();
}

void FreeRun::passStarting(qint32 pass, qint32 passes)
{
    workingPosition = 0;
    emit passBegun(pass, passes);
}

void FreeRun::progressed(qint64 position)
{
    workingPosition = position;
    emit progressMade(position);
}

void FreeRun::passEnded()
{
    emit passDone();
    memory.SampleMemory();
}

// The program as a run holds it, given back exactly once however the run ends. Only while it
// is held does the run handle messages, so only then can another request arrive.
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
    std::exception_ptr failure;
    const KernelReading before = readKernelReading();
    {
        const Taken taken(*this);
        try {
            processMessages();
            engine.run(blocks, static_cast<std::size_t>(unitBytes(memory.displayUnits())), summary.passes, *this);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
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
                                       memory.displayUnits());
    lastResult = summary.resultLine;
    emit resultReady(lastResult);
    return summary;
}

} // namespace quellix
