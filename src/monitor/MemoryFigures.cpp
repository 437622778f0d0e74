// Memory and page-file figures, the usage timer and the display units.
#include "monitor/MemoryFigures.h"

#include "desktop/HandlerEdge.h"
#include "desktop/Timers.h"
#include "settings/Preferences.h"

#include <QTimer>

#include <algorithm>

namespace quellix {

MemoryFigures::MemoryFigures(Preferences &settings)
    : preferences(settings)
    , units(settings.iec() ? DisplayUnits::IEC : DisplayUnits::SI)
{
    // The stored period times 1000 gives the timer's milliseconds, so a period of 2 becomes 2000.
    sampleTimer = samplingTimer(this, "tmrUsage", settings.updatePeriod() * 1000);
    connect(sampleTimer, &QTimer::timeout, this, reportingErrors([this] { sampleTick(); }));
    // Left without an interval and not started: sampleThroughRun gives it one at each run.
    runSampling = new QTimer(this);
    connect(runSampling, &QTimer::timeout, this, reportingErrors([this] { sampleTick(); }));
    // A changed period goes to sampleTimer alone; while a run works, runSampling keeps the
    // interval it copied at the start.
    connect(&settings, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::UpdatePeriod)
            setTimerInterval(sampleTimer, this->preferences.updatePeriod() * 1000);
        else if (which == Preference::Iec)
            reportingErrors([this] { applyDisplayUnits(); })();
    });
    sampleTimer->start();
}

MemoryFigures::~MemoryFigures() = default;

// Emits nothing and converts nothing: figures already in the snapshot stay in the old unit until
// the next sample.
void MemoryFigures::followSettings()
{
    units = preferences.iec() ? DisplayUnits::IEC : DisplayUnits::SI;
    setTimerInterval(sampleTimer, preferences.updatePeriod() * 1000);
}

qint64 MemoryFigures::totalPhysicalBytes() const
{
    return static_cast<qint64>(readMemoryStatus().totalPhys);
}

// Overwrites the snapshot's total with the caption's rounding; the next sample puts the sampling
// rule's figure back.
void MemoryFigures::updateTotalCaption()
{
    snapshot.totalRam = captionRule(static_cast<quint64>(totalPhysicalBytes()), units);
    caption = QStringLiteral("Total RAM:") + QString::number(snapshot.totalRam) + unitSuffix(units);
    emit totalCaptionChanged(caption);
}

void MemoryFigures::sampleMemory()
{
    showMemory(memoryReader.read());
}

void MemoryFigures::showMemory(const MemoryStatus &status)
{
    snapshot.totalRam = sampleRule(status.totalPhys, units);
    snapshot.freeRam = sampleRule(status.availPhys, units);
    // Figures read a moment apart (or a broken kernel) may make more available than there is:
    // memory in use is never negative.
    snapshot.usedRam = std::max<qint64>(0, snapshot.totalRam - snapshot.freeRam);
    // The unit is part of the comparison, so equal numbers in another unit still count as a
    // change. Before the first sample memoryShown is empty and equals no tuple, so that sample is
    // announced whatever it reads.
    const auto shown = std::tuple(snapshot.totalRam, snapshot.usedRam, snapshot.freeRam, units);
    if (memoryShown != shown) {
        memoryShown = shown;
        emit figuresChanged();
    }
    // Sent for each sample, changed or not, so a graph fed from it advances even while the figures
    // stand still.
    emit memorySampled(static_cast<qint32>(freePercent()), snapshot, units);
}

// Works on the rounded display figures, not on bytes, so the share agrees with the numbers shown.
qint64 MemoryFigures::freePercent() const
{
    return percentageRule(snapshot.freeRam, snapshot.totalRam);
}

qint64 MemoryFigures::usedPercent() const
{
    return percentageRule(snapshot.usedRam, snapshot.totalRam);
}

void MemoryFigures::samplePageFile()
{
    showPageFile(memoryReader.read());
}

void MemoryFigures::showPageFile(const MemoryStatus &status)
{
    const qint64 total = sampleRule(status.totalPageFile, units);
    const qint64 used = total - sampleRule(status.availPageFile, units);
    const auto shown = std::tuple(total, used, units);
    if (pageFileShown == shown)
        return;
    // The texts and the share are stored before the signal, because its receivers read them back
    // through the getters.
    pageFileShown = shown;
    pageTotal = QStringLiteral("Total: ") + QString::number(total) + unitSuffix(units);
    pageUsed = QStringLiteral("Used: ") + QString::number(used) + unitSuffix(units);
    pagePercent = percentageRule(used, total);
    emit pageFileChanged();
}

QString MemoryFigures::freeText() const
{
    return memoryShown ? QString::number(snapshot.freeRam) + unitSuffix(units) : QStringLiteral("0");
}

QString MemoryFigures::usedText() const
{
    return memoryShown ? QString::number(snapshot.usedRam) + unitSuffix(units) : QStringLiteral("0");
}

void MemoryFigures::sampleTick()
{
    // One reading serves both figures: a tick costs one read of the kernel's files, not two.
    const MemoryStatus status = memoryReader.read();
    showMemory(status);
    showPageFile(status);
}

void MemoryFigures::applyDisplayUnits()
{
    // The unit must change first, since the caption and both samples below convert by it.
    units = preferences.iec() ? DisplayUnits::IEC : DisplayUnits::SI;
    updateTotalCaption();
    emit displayUnitsChanged();
    sampleMemory();
    samplePageFile();
}

void MemoryFigures::sampleThroughRun()
{
    sampleTimer->stop();
    // Copied at each run's start, which picks up a period changed since the last run.
    runSampling->setInterval(sampleTimer->interval());
    runSampling->start();
}

void MemoryFigures::resumeSampling()
{
    runSampling->stop();
    // Starting counts a whole period afresh, so the first sample after a run comes one interval
    // later.
    sampleTimer->start();
}

} // namespace quellix
