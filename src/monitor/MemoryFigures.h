#pragma once

#include "common/BusyFlag.h"
#include "monitor/MemoryReadings.h"
#include "platform/MemoryStatus.h"
#include "settings/Settings.h"

#include <QObject>

#include <optional>
#include <tuple>

class QGroupBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QTimer;
class QWidget;

namespace quellix {

// Physical memory and page-file figures on the Memory tab, the usage timer that refreshes
// them, and the display units with their two radio buttons and the update period.
class MemoryFigures : public QObject, public MemoryReadings {
    Q_OBJECT

public:
    MemoryFigures(QWidget *host, const BusyFlag &busy);
    ~MemoryFigures() override;

    // "Total RAM:" panel with the used, free and page-file rows; `addRow` places further rows
    // (the processor load, the run's banner) in it.
    QGroupBox *totalPanel() const { return pnlTotal; }
    void addRow(QWidget *caption, QWidget *value, QWidget *bar);
    QRadioButton *iecButton() const { return rb_IEC; }
    QRadioButton *siButton() const { return rb_SI; }
    QSpinBox *periodEdit() const { return spnSec; }
    QLabel *periodLabel() const { return lblSec; }

    // The settings this part shows: "Update Period" and "IEC".
    void applyPeriod(const SettingsRecord &record);
    void applyUnits(const SettingsRecord &record);

    qint64 GetTotalPhysicalBytes() const;
    void UpdateTotalRAMCaption();
    void SampleMemory() override;
    bool hasSample() const override { return memoryShown.has_value(); }
    void SamplePageFile();
    void ApplyDisplayUnits();
    void sampleTick();
    void onPeriodChanged();
    void onIecChosen();
    void onSiChosen();

    const MemorySnapshot &memorySnapshot() const override { return snapshot; }
    DisplayUnits displayUnits() const override { return units; }
    QString freeText() const override;
    QString usedText() const override;

    // A run stops the usage timer; its end starts it again, even if it was stopped before.
    void pauseSampling();
    void resumeSampling();

signals:
    // A memory sample was taken: the free share in percent.
    void memorySampled(qint32 freePercent, const MemorySnapshot &snapshot, DisplayUnits units);
    // The total caption changed ("Total RAM:4096 MiB").
    void totalCaptionChanged(const QString &caption);
    // The display unit was switched by the user; amounts shown elsewhere follow.
    void displayUnitsChanged();

private:
    void showMemory(const MemoryStatus &status);
    void showPageFile(const MemoryStatus &status);

    const BusyFlag &busy;
    MemoryStatusReader memoryReader;
    DisplayUnits units = DisplayUnits::SI;
    MemorySnapshot snapshot;
    // The figures the labels and bars show now: a tick that reads the same figures leaves
    // them alone rather than making the same texts again every second.
    std::optional<std::tuple<qint64, qint64, qint64, DisplayUnits>> memoryShown;
    std::optional<std::tuple<qint64, qint64, DisplayUnits>> pageFileShown;

    QGroupBox *pnlTotal;
    QGridLayout *rows;
    QLabel *lblUsedRAM, *lblFreeRAM, *lbl_Page, *lbl_Virtual_Memory_Total;
    QProgressBar *pbrUsedRAM, *pbrFreeRAM, *pbrVM;
    QRadioButton *rb_IEC, *rb_SI;
    QSpinBox *spnSec;
    QLabel *lblSec;
    QTimer *tmrUsage;
};

} // namespace quellix
