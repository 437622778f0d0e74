#pragma once

#include "monitor/MonitorTraces.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;

namespace quellix {

class MemoryFigures;
class Preferences;
class ScopeWidget;
class UsageGraph;

// The Monitor tab: the usage graph with its scale labels and the three trace switches, which
// show and set the chosen traces.
class MonitorPage : public QWidget {
    Q_OBJECT

public:
    MonitorPage(Preferences &preferences, UsageGraph &graph, MemoryFigures &memory);

    ScopeWidget *scope() const { return scopeView; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The boxes as the chosen traces are; the graph follows at the next sample.
    void showMonitorView();
    void showTraces();
    // The graph in words for a screen reader, kept up to date while the tab is on screen.
    void describeGraph();

    // Made with the page: the chosen traces start from the stored code when the tab is made.
    MonitorTraces traces;
    const Preferences &settings;
    const UsageGraph &usage;
    QGroupBox *monitorGroup;
    ScopeWidget *scopeView;
    QLabel *percentTopLabel, *percentBottomLabel, *amountTopLabel, *amountBottomLabel;
    QCheckBox *usedCurveCheck, *freeCurveCheck, *cpuCurveCheck;
};

} // namespace quellix
