// The usage graph on the Monitor tab and the stored choice of its traces.
#include "monitor/UsageGraph.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "monitor/MonitorViewCode.h"
#include "monitor/ScopeWidget.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace quellix {

UsageGraph::UsageGraph(QWidget *host)
{
    using namespace controls;
    pnlMonitor = panel(host, "pnlMonitor", QStringLiteral("RAM Usage Monitor"));
    scpGraph = named<ScopeWidget>(pnlMonitor, "scpGraph");
    scpGraph->setMinimumSize(200, 100);
    lbl100_Usage = label(pnlMonitor, "lbl100_Usage", QStringLiteral("100%"));
    lbl0_Usage = label(pnlMonitor, "lbl0_Usage", QStringLiteral("0%"));
    lblTRAM = label(pnlMonitor, "lblTRAM", QStringLiteral("0 Mb"));
    lblTRAM->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    JvLabel6 = label(pnlMonitor, "JvLabel6", QStringLiteral("0 Mb"));
    JvLabel6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    chbUsedRAM = checkBox(pnlMonitor, "chbUsedRAM", QStringLiteral("Used RAM"), false,
                          QStringLiteral("Show / hide how much RAM is being used on the graph."));
    chbFreeRAM = checkBox(pnlMonitor, "chbFreeRAM", QStringLiteral("Free RAM"), true,
                          QStringLiteral("Show / hide how much RAM is free on the graph."));
    chbCPU = checkBox(pnlMonitor, "chbCPU", QStringLiteral("CPU"), true,
                      QStringLiteral("Show / hide how much CPU power is being used on the graph."));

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

    connect(chbFreeRAM, &QCheckBox::toggled, this, atEdge([this] { onFreeRamCurveToggled(); }));
    connect(chbUsedRAM, &QCheckBox::toggled, this, atEdge([this] { onUsedRamCurveToggled(); }));
    connect(chbCPU, &QCheckBox::toggled, this, atEdge([this] { onCpuCurveToggled(); }));
}

void UsageGraph::applySettings(const SettingsRecord &record)
{
    ApplyMonitorView(record.monitorView);
}

void UsageGraph::start()
{
    scpGraph->setActive(true);
}

void UsageGraph::UpdateGraphChannels(qint32 freePercent)
{
    scpGraph->setChannelVisible(0, chbFreeRAM->isChecked());
    scpGraph->setChannelVisible(1, chbUsedRAM->isChecked());
    scpGraph->setChannelVisible(2, chbCPU->isChecked());
    scpGraph->addValue(1, 100 - freePercent);
    scpGraph->addValue(0, freePercent);
}

void UsageGraph::memorySampled(qint32 freePercent)
{
    UpdateGraphChannels(freePercent);
    scpGraph->addValue(2, cpuBarValue);
}

void UsageGraph::cpuLoadShown(int barValue)
{
    cpuBarValue = barValue;
}

void UsageGraph::setBaseLine(int percent)
{
    scpGraph->setBaseOffset(static_cast<quint8>(percent));
}

void UsageGraph::setTotalCaption(const QString &caption)
{
    lblTRAM->setText(caption);
}

void UsageGraph::MonitorViewChanged()
{
    const qint32 code = monitorViewCode({chbUsedRAM->isChecked(), chbFreeRAM->isChecked(), chbCPU->isChecked()});
    if (!StoreMonitorView(code))
        dialogs().message(pnlMonitor->window(), QStringLiteral("Unable to store monitor view."));
}

void UsageGraph::ApplyMonitorView(qint32 code)
{
    const auto view = monitorViewForCode(code);
    if (!view)
        return;
    chbUsedRAM->setChecked(view->usedRam);
    chbFreeRAM->setChecked(view->freeRam);
    chbCPU->setChecked(view->cpu);
}

void UsageGraph::onFreeRamCurveToggled()
{
    MonitorViewChanged();
}

void UsageGraph::onUsedRamCurveToggled()
{
    MonitorViewChanged();
}

void UsageGraph::onCpuCurveToggled()
{
    MonitorViewChanged();
}

} // namespace quellix
