#pragma once

#include "monitor/MemoryReadings.h"
#include "system/MemoryStatusReader.h"

#include <QObject>
#include <QString>

#include <optional>
#include <tuple>

class QTimer;

namespace quellix {

class Preferences;

// Physical memory and page-file figures in the chosen units, and the usage timer that samples
// them at the stored update period.
class MemoryFigures : public QObject, public MemoryReadings {
    Q_OBJECT

public:
    explicit MemoryFigures(Preferences &settings);
    ~MemoryFigures() override;

    // The stored units and update period, as read at the start.
    void followSettings();
    qint64 totalPhysicalBytes() const;
    // The "Total RAM:" caption's figure, snapped for display.
    void updateTotalCaption();
    QString totalCaption() const { return caption; }
    void sampleMemory() override;
    bool hasSample() const override { return memoryShown.has_value(); }
    void samplePageFile();
    void sampleTick();

    const MemorySnapshot &memorySnapshot() const override { return snapshot; }
    DisplayUnits displayUnits() const override { return units; }
    // "612 MiB": the figures as shown, "0" before the first sample.
    QString freeText() const override;
    QString usedText() const override;
    qint64 freePercent() const;
    qint64 usedPercent() const;
    // The page file: "Used: ..." and "Total: ..." once sampled, with the share in use.
    QString pageUsedText() const { return pageUsed; }
    QString pageTotalText() const { return pageTotal; }
    qint64 pageUsedPercent() const { return pagePercent; }

    // While a run works the usage timer rests and the figures go on at their period counted
    // from the run's start (a tick the timer owed from a busy moment does not land in the
    // run). Its end starts the usage timer again, even if it was stopped before.
    void sampleThroughRun();
    void resumeSampling();

signals:
    // A memory sample was taken: the free share in percent.
    void memorySampled(qint32 freePercent, const MemorySnapshot &snapshot, DisplayUnits units);
    // The figures shown changed (a sample that reads the same figures changes nothing).
    void figuresChanged();
    void pageFileChanged();
    // The total caption changed ("Total RAM:4096 MiB").
    void totalCaptionChanged(const QString &caption);
    // The display unit was switched; amounts shown elsewhere follow.
    void displayUnitsChanged();

private:
    void showMemory(const MemoryStatus &status);
    void showPageFile(const MemoryStatus &status);
    void applyDisplayUnits();

    Preferences &preferences;
    MemoryStatusReader memoryReader;
    DisplayUnits units;
    MemorySnapshot snapshot;
    QString caption = QStringLiteral("Total RAM:");
    // The figures shown now: a tick that reads the same figures announces nothing.
    std::optional<std::tuple<qint64, qint64, qint64, DisplayUnits>> memoryShown;
    std::optional<std::tuple<qint64, qint64, DisplayUnits>> pageFileShown;
    QString pageUsed = QStringLiteral("0"), pageTotal = QStringLiteral("0");
    qint64 pagePercent = -1;
    QTimer *sampleTimer;
    QTimer *runSampling;
};

} // namespace quellix
