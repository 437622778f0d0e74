// Memory and page-file figures, the usage timer and the display units.
#include "monitor/MemoryFigures.h"

#include "desktop/HandlerEdge.h"
#include "desktop/Timers.h"
#include "settings/Preferences.h"

#include <QTimer>

#include <algorithm>

namespace quellix {

MemoryFigures::MemoryFigures(Preferences &preferences)
    : preferences(preferences)
    , units(preferences.iec() ? DisplayUnits::IEC : DisplayUnits::SI)
{
    tmrUsage = samplingTimer(this, "tmrUsage", preferences.updatePeriod() * 1000);
    connect(tmrUsage, &QTimer::timeout, this, atEdge([this] { sampleTick(); }));
    runSampling = new QTimer(this);
    connect(runSampling, &QTimer::timeout, this, atEdge([this] { sampleTick(); }));
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::UpdatePeriod)
            setTimerInterval(tmrUsage, this->preferences.updatePeriod() * 1000);
        else if (which == Preference::Iec)
            atEdge([this] { applyDisplayUnits(); })();
    });
    tmrUsage->start();
}

MemoryFigures::~MemoryFigures() = default;

void MemoryFigures::followSettings()
{
    units = preferences.iec() ? DisplayUnits::IEC : DisplayUnits::SI;
    setTimerInterval(tmrUsage, preferences.updatePeriod() * 1000);
}

qint64 MemoryFigures::GetTotalPhysicalBytes() const
{
    return static_cast<qint64>(readMemoryStatus().totalPhys);
}

void MemoryFigures::UpdateTotalRAMCaption()
{
    snapshot.TotalRAM = captionRule(static_cast<quint64>(GetTotalPhysicalBytes()), units);
    caption = QStringLiteral("Total RAM:") + QString::number(snapshot.TotalRAM) + unitSuffix(units);
    emit totalCaptionChanged(caption);
}

void MemoryFigures::SampleMemory()
{
    showMemory(memoryReader.read());
}

void MemoryFigures::showMemory(const MemoryStatus &status)
{
    snapshot.TotalRAM = sampleRule(status.totalPhys, units);
    snapshot.FreeRAM = sampleRule(status.availPhys, units);
    // Figures read a moment apart (or a broken kernel) may make more available than there is:
    // memory in use is never negative.
    snapshot.UsedRAM = std::max<qint64>(0, snapshot.TotalRAM - snapshot.FreeRAM);
    const auto shown = std::tuple(snapshot.TotalRAM, snapshot.UsedRAM, snapshot.FreeRAM, units);
    if (memoryShown != shown) {
        memoryShown = shown;
        emit figuresChanged();
    }
    emit memorySampled(static_cast<qint32>(freePercent()), snapshot, units);
}

qint64 MemoryFigures::freePercent() const
{
    return percentageRule(snapshot.FreeRAM, snapshot.TotalRAM);
}

qint64 MemoryFigures::usedPercent() const
{
    return percentageRule(snapshot.UsedRAM, snapshot.TotalRAM);
}

void MemoryFigures::SamplePageFile()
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
    pageFileShown = shown;
    pageTotal = QStringLiteral("Total: ") + QString::number(total) + unitSuffix(units);
    pageUsed = QStringLiteral("Used: ") + QString::number(used) + unitSuffix(units);
    pagePercent = percentageRule(used, total);
    emit pageFileChanged();
}

QString MemoryFigures::freeText() const
{
    return memoryShown ? QString::number(snapshot.FreeRAM) + unitSuffix(units) : QStringLiteral("0");
}

QString MemoryFigures::usedText() const
{
    return memoryShown ? QString::number(snapshot.UsedRAM) + unitSuffix(units) : QStringLiteral("0");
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
    units = preferences.iec() ? DisplayUnits::IEC : DisplayUnits::SI;
    UpdateTotalRAMCaption();
    emit displayUnitsChanged();
    SampleMemory();
    SamplePageFile();
}

void MemoryFigures::sampleThroughRun()
{
    tmrUsage->stop();
    runSampling->setInterval(tmrUsage->interval());
    runSampling->start();
}

void MemoryFigures::resumeSampling()
{
    runSampling->stop();
    tmrUsage->start();
}

} // namespace quellix
