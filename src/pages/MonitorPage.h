#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;

namespace quellix {

class MemoryFigures;
class Preferences;
class ScopeWidget;
class UsageGraph;

// The Monitor tab: the usage graph with its scale labels and the three trace switches, whose
// combination is stored as "Monitor View".
class MonitorPage : public QWidget {
    Q_OBJECT

public:
    MonitorPage(Preferences &preferences, UsageGraph &graph, MemoryFigures &memory);

    ScopeWidget *scope() const { return scpGraph; }

private:
    // The boxes as the stored code says; the traces follow at the next sample.
    void showMonitorView();
    void showTraces();
    void onCurveToggled();

    Preferences &preferences;
    QGroupBox *pnlMonitor;
    ScopeWidget *scpGraph;
    QLabel *lbl100_Usage, *lbl0_Usage, *lblTRAM, *JvLabel6;
    QCheckBox *chbUsedRAM, *chbFreeRAM, *chbCPU;
};

} // namespace quellix
