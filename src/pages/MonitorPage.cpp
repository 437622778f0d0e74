// The Monitor tab.
#include "pages/MonitorPage.h"

#include "desktop/HandlerEdge.h"
#include "look/Accessibility.h"
#include "look/Controls.h"
#include "look/PageLayout.h"
#include "monitor/GraphText.h"
#include "monitor/MemoryFigures.h"
#include "monitor/ScopeWidget.h"
#include "monitor/UsageGraph.h"
#include "settings/Preferences.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <utility>

namespace quellix {

// Links the sampled history of UsageGraph to the scope and keeps the trace boxes, the target level
// and the spoken description in step with it. A clicked box goes to MonitorTraces at once, and
// viewChanged sets the boxes again, but the scope's channels wait for the next pointsAdded. A
// changed target moves the scope's base offset straight away. The description is rebuilt on each
// new sample, on a new target and when the tab comes into view, and only while the page is
// visible.
MonitorPage::MonitorPage(Preferences &preferences, UsageGraph &graph, MemoryFigures &memory)
    : traces(preferences)
    , settings(preferences)
    , usage(graph)
{
    using namespace controls;
    monitorGroup = panel(this, "pnlMonitor", QStringLiteral("RAM Usage Monitor"));
    scopeView = named<ScopeWidget>(monitorGroup, "scpGraph");
    accessibility::setRole(scopeView, QAccessible::Chart);
    scopeView->setMinimumSize(200, 100);
    scopeView->setHistory(graph.history());
    scopeView->setActive(true);
    // The cast keeps the low eight bits, so a target from 0 to 255 arrives unchanged.
    scopeView->setBaseOffset(static_cast<quint8>(preferences.targetRam()));
    percentTopLabel = label(monitorGroup, "lbl100_Usage", QStringLiteral("100%"));
    percentBottomLabel = label(monitorGroup, "lbl0_Usage", QStringLiteral("0%"));
    amountTopLabel = label(monitorGroup, "lblTRAM", memory.totalCaption());
    amountTopLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amountBottomLabel = label(monitorGroup, "JvLabel6", QStringLiteral("0 Mb"));
    amountBottomLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    usedCurveCheck = checkBox(monitorGroup, "chbUsedRAM", QStringLiteral("Used RAM"), false,
        QStringLiteral("Show / hide how much RAM is being used on the graph."));
    freeCurveCheck = checkBox(monitorGroup, "chbFreeRAM", QStringLiteral("Free RAM"), true,
        QStringLiteral("Show / hide how much RAM is free on the graph."));
    cpuCurveCheck = checkBox(monitorGroup, "chbCPU", QStringLiteral("CPU"), true,
        QStringLiteral("Show / hide how much CPU power is being used on the graph."));
    // Takes the boxes to the chosen traces, whatever state they were made in, before the clicks
    // are connected below.
    showMonitorView();
    // Made after samples were taken: the traces start as the boxes say.
    showTraces();

    auto *layout = new QGridLayout(monitorGroup);
    layout->addWidget(percentTopLabel, 0, 0);
    layout->addWidget(amountTopLabel, 0, 4);
    layout->addWidget(scopeView, 1, 0, 1, 5);
    layout->addWidget(percentBottomLabel, 2, 0);
    layout->addWidget(usedCurveCheck, 2, 1);
    layout->addWidget(freeCurveCheck, 2, 2);
    layout->addWidget(cpuCurveCheck, 2, 3);
    layout->addWidget(amountBottomLabel, 2, 4);
    // Row 1 holds only the scope, so extra height goes to the graph and the label rows keep
    // theirs.
    layout->setRowStretch(1, 1);
    layOutPage(this, "tab_Monitor", {monitorGroup});

    const std::pair<QCheckBox *, MonitorTraces::Trace> switches[] = {{usedCurveCheck, MonitorTraces::Trace::UsedRam},
        {freeCurveCheck, MonitorTraces::Trace::FreeRam}, {cpuCurveCheck, MonitorTraces::Trace::Cpu}};
    // The lambda takes its own copy of trace, because the array and the loop variable are gone by
    // the time a box is clicked.
    for (const auto &[box, trace] : switches)
        connect(box, &QCheckBox::toggled, this,
            reportingErrors([this, trace = trace](bool on) { traces.setShown(trace, on); }));
    connect(&traces, &MonitorTraces::viewChanged, this, &MonitorPage::showMonitorView);
    connect(&preferences, &Preferences::changed, this, [this, stored = &preferences](Preference which) {
        if (which == Preference::TargetRam)
            scopeView->setBaseOffset(static_cast<quint8>(stored->targetRam()));
    });
    connect(&memory, &MemoryFigures::totalCaptionChanged, amountTopLabel, &QLabel::setText);
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::TargetRam)
            describeGraph();
    });
    // A trace is shown or hidden with the next sample, not when its box is clicked.
    connect(&graph, &UsageGraph::pointsAdded, this, [this] {
        // The channels are set before the scope is told of the new samples, so a box clicked since
        // the last sample takes effect with this one.
        showTraces();
        scopeView->historyChanged();
        describeGraph();
    });
}

// While the tab was hidden describeGraph() did nothing, so the description may be many samples old
// and is made anew here.
void MonitorPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    describeGraph();
}

void MonitorPage::describeGraph()
{
    // Not told a new text every second while nobody can see the graph.
    if (isVisible())
        scopeView->setAccessibleDescription(graphText(usage.history(), traces.view(), settings.targetRam()));
}

void MonitorPage::showMonitorView()
{
    const MonitorView &view = traces.view();
    // Without the blockers a box that changes would emit toggled and come back through
    // traces.setShown() as if the user had clicked it. They end with the function.
    const QSignalBlocker quietUsed(usedCurveCheck), quietFree(freeCurveCheck), quietCpu(cpuCurveCheck);
    usedCurveCheck->setChecked(view.usedRam);
    freeCurveCheck->setChecked(view.freeRam);
    cpuCurveCheck->setChecked(view.cpu);
}

void MonitorPage::showTraces()
{
    const MonitorView &view = traces.view();
    // The scope numbers its channels free, used, CPU, which is not the left-to-right order of the
    // boxes (used, free, CPU).
    scopeView->setChannelVisible(0, view.freeRam);
    scopeView->setChannelVisible(1, view.usedRam);
    scopeView->setChannelVisible(2, view.cpu);
}

} // namespace quellix
