#pragma once

#include "common/BusyFlag.h"
#include "settings/Settings.h"

#include <QObject>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace quellix {

class FreeRamControls;
class MemoryReadings;
class RunWindow;

// Automatic freeing: the rule that starts a run after a minute of an idle processor when free
// memory is low, the "Automatic RAM Freeing" panel of the Settings tab with its switches,
// levels and hidden test button, and the tray menu's quick cleans.
class AutomaticFreeing : public QObject {
    Q_OBJECT

public:
    AutomaticFreeing(QWidget *host, const BusyFlag &busy, MemoryReadings &memory, FreeRamControls &freeRam,
                     RunWindow &window);

    static constexpr qint32 idleTicksBeforeRun = 60;

    QGroupBox *automaticPanel() const { return pnlAutomatic; }
    qint32 idleTickCount() const { return idleTicks; }
    qint64 triggerAmount() const { return trigger; }

    // "Automatic Level", "Automatic Trigger Level" and "CPU Threshold".
    void applyLevels(const SettingsRecord &record);
    // "Automatic RAM Freeing" and "Automatic RAM Free Silent".
    void applySwitches(const SettingsRecord &record);
    void resetIdleTicks() { idleTicks = 0; }

    // A CPU-check tick has sampled the load; `barValue` is what the CPU bar shows.
    void cpuChecked(int barValue);
    void AutoFreeRun();
    void CopyCpuLoad(int barValue);
    void AutoLevelChanged();
    void UpdateAutoLevelAmount();
    void TriggerLevelChanged();
    void UpdateTriggerAmount();
    void CpuThresholdChanged();
    void StoreAutoFreeSwitch();
    void StoreSilentSwitch();

    void onAutoFreeToggled();
    void onSilentToggled();
    void onTestButtonClicked() { AutoFreeRun(); }
    // The hot key shows or hides the test button.
    void toggleTestButton();

    // A quick clean from the tray menu: one pass of `percentage`, with the window shown on the
    // Memory tab while it works. The named cleans (Light, Medium, Heavy) also set the target bar
    // to their percentage while they run.
    void quickClean(qint32 percentage);
    void namedClean(qint32 percentage);

signals:
    // A quick clean, or an automatic run started while the window was in the tray, has ended
    // and the window is back in the tray: the run's result line, for the desktop to tell.
    void trayRunEnded(const QString &resultLine);

private:
    void runQuickClean(qint32 percentage, bool showsTarget);
    void storeFailed(bool stored, const QString &message);
    bool eventFilter(QObject *watched, QEvent *event) override;

    const BusyFlag &busy;
    MemoryReadings &memory;
    FreeRamControls &freeRam;
    RunWindow &window;

    qint32 idleTicks = 0;
    qint32 cpuLoad = 0;
    qint32 thresholdCopy = 0;
    qint64 trigger = 0;
    qint64 automaticAmount = 0;

    QGroupBox *pnlAutomatic;
    QCheckBox *chbAuto_Free, *chbAuto_Free_Silent;
    QPushButton *btnTest_Auto_Free;
    QSlider *tbrAuto_Level, *tbrAuto_Trigger_Level, *tbrCPU_Threshold;
    QLabel *lblAutoRAMtoFree, *lblAuto_Level, *lblRAMTrigger, *lblAuto_Level_Trigger, *lblCPU_Threshold;
};

} // namespace quellix
