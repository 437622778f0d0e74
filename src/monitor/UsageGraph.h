#pragma once

#include "settings/Settings.h"

#include <QObject>

class QCheckBox;
class QGroupBox;
class QLabel;
class QWidget;

namespace quellix {

class ScopeWidget;

// The Monitor tab: the usage graph, its scale labels and the three trace switches, whose
// combination is stored as "Monitor View".
class UsageGraph : public QObject {
    Q_OBJECT

public:
    explicit UsageGraph(QWidget *host);

    QGroupBox *monitorPanel() const { return pnlMonitor; }
    ScopeWidget *scope() const { return scpGraph; }

    void applySettings(const SettingsRecord &record);
    void start();

    void UpdateGraphChannels(qint32 freePercent);
    void MonitorViewChanged();
    void ApplyMonitorView(qint32 code);
    void onFreeRamCurveToggled();
    void onUsedRamCurveToggled();
    void onCpuCurveToggled();

    // Slots for the other parts' signals.
    void memorySampled(qint32 freePercent);
    void cpuLoadShown(int barValue);
    void setBaseLine(int percent);
    void setTotalCaption(const QString &caption);

private:
    QGroupBox *pnlMonitor;
    ScopeWidget *scpGraph;
    QLabel *lbl100_Usage, *lbl0_Usage, *lblTRAM, *JvLabel6;
    QCheckBox *chbUsedRAM, *chbFreeRAM, *chbCPU;
    // What the CPU bar last showed; the CPU trace moves with the memory samples.
    int cpuBarValue = 1;
};

} // namespace quellix
