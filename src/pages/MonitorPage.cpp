// The Monitor tab.
#include "pages/MonitorPage.h"

#include "look/Controls.h"
#include "desktop/HandlerEdge.h"
#include "monitor/MemoryFigures.h"
#include "monitor/ScopeWidget.h"
#include "monitor/UsageGraph.h"
#include "look/PageLayout.h"
#include "settings/Preferences.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <utility>

namespace quellix {

MonitorPage::MonitorPage(Preferences &preferences, UsageGraph &graph, MemoryFigures &memory)
    : traces(preferences)
{
    using namespace controls;
    pnlMonitor = panel(this, "pnlMonitor", QStringLiteral("RAM Usage Monitor"));
    scpGraph = named<ScopeWidget>(pnlMonitor, "scpGraph");
    scpGraph->setMinimumSize(200, 100);
    scpGraph->setHistory(graph.history());
    scpGraph->setActive(true);
    scpGraph->setBaseOffset(static_cast<quint8>(preferences.targetRam()));
    lbl100_Usage = label(pnlMonitor, "lbl100_Usage", QStringLiteral("100%"));
    lbl0_Usage = label(pnlMonitor, "lbl0_Usage", QStringLiteral("0%"));
    lblTRAM = label(pnlMonitor, "lblTRAM", memory.totalCaption());
    lblTRAM->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    JvLabel6 = label(pnlMonitor, "JvLabel6", QStringLiteral("0 Mb"));
    JvLabel6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chbUsedRAM = checkBox(pnlMonitor, "chbUsedRAM", QStringLiteral("Used RAM"), false,
                          QStringLiteral("Show / hide how much RAM is being used on the graph."));
    chbFreeRAM = checkBox(pnlMonitor, "chbFreeRAM", QStringLiteral("Free RAM"), true,
                          QStringLiteral("Show / hide how much RAM is free on the graph."));
    chbCPU = checkBox(pnlMonitor, "chbCPU", QStringLiteral("CPU"), true,
                      QStringLiteral("Show / hide how much CPU power is being used on the graph."));
    showMonitorView();
    // Made after samples were taken: the traces start as the boxes say.
    showTraces();

    auto *layout = new QGridLayout(pnlMonitor);
    layout->addWidget(lbl100_Usage, 0, 0);
    layout->addWidget(lblTRAM, 0, 4);
    layout->addWidget(scpGraph, 1, 0, 1, 5);
    layout->addWidget(lbl0_Usage, 2, 0);
    layout->addWidget(chbUsedRAM, 2, 1);
    layout->addWidget(chbFreeRAM, 2, 2);
    layout->addWidget(chbCPU, 2, 3);
    layout->addWidget(JvLabel6, 2, 4);
    layout->setRowStretch(1, 1);
    layOutPage(this, "tab_Monitor", {pnlMonitor});

    const std::pair<QCheckBox *, MonitorTraces::Trace> switches[] = {{chbUsedRAM, MonitorTraces::Trace::UsedRam},
                                                                     {chbFreeRAM, MonitorTraces::Trace::FreeRam},
                                                                     {chbCPU, MonitorTraces::Trace::Cpu}};
    for (const auto &[box, trace] : switches)
        connect(box, &QCheckBox::toggled, this, atEdge([this, trace](bool on) { traces.setShown(trace, on); }));
    connect(&traces, &MonitorTraces::viewChanged, this, &MonitorPage::showMonitorView);
    connect(&preferences, &Preferences::changed, this, [this, stored = &preferences](Preference which) {
        if (which == Preference::TargetRam)
            scpGraph->setBaseOffset(static_cast<quint8>(stored->targetRam()));
    });
    connect(&memory, &MemoryFigures::totalCaptionChanged, lblTRAM, &QLabel::setText);
    // A trace is shown or hidden with the next sample, not when its box is clicked.
    connect(&graph, &UsageGraph::pointsAdded, this, [this] {
        showTraces();
        scpGraph->historyChanged();
    });
}

void MonitorPage::showMonitorView()
{
    const MonitorView &view = traces.view();
    const QSignalBlocker quietUsed(chbUsedRAM), quietFree(chbFreeRAM), quietCpu(chbCPU);
    chbUsedRAM->setChecked(view.usedRam);
    chbFreeRAM->setChecked(view.freeRam);
    chbCPU->setChecked(view.cpu);
}

void MonitorPage::showTraces()
{
    const MonitorView &view = traces.view();
    scpGraph->setChannelVisible(0, view.freeRam);
    scpGraph->setChannelVisible(1, view.usedRam);
    scpGraph->setChannelVisible(2, view.cpu);
}

} // namespace quellix
