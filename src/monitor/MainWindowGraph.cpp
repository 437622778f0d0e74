// The usage graph on the Monitor tab and the stored choice of its traces.
#include "app/MainWindow.h"

#include "monitor/MonitorViewCode.h"
#include "monitor/ScopeWidget.h"
#include "platform/Dialogs.h"

#include <QCheckBox>

namespace quellix {

void TfrmQLmain::UpdateGraphChannels(qint32 freePercent)
{
    scpGraph->setChannelVisible(0, chbFreeRAM->isChecked());
    scpGraph->setChannelVisible(1, chbUsedRAM->isChecked());
    scpGraph->setChannelVisible(2, chbCPU->isChecked());
    // Used is the complement of free, so the two traces add up to 100. Channel 2 gets its value
    // from SampleMemory, after this call.
    scpGraph->addValue(1, 100 - freePercent);
    scpGraph->addValue(0, freePercent);
}

void TfrmQLmain::MonitorViewChanged()
{
    // The order here is used, free, processor, while the graph's channels count free as 0 and used
    // as 1. A click on one box stores all three.
    const qint32 code = monitorViewCode({chbUsedRAM->isChecked(), chbFreeRAM->isChecked(), chbCPU->isChecked()});
    if (!StoreMonitorView(code))
        dialogs().message(this, QStringLiteral("Unable to store monitor view."));
}

void TfrmQLmain::ApplyMonitorView(qint32 code)
{
    const auto view = monitorViewForCode(code);
    // A code that stands for no view leaves the boxes as they are.
    if (!view)
        return;
    chbUsedRAM->setChecked(view->usedRam);
    chbFreeRAM->setChecked(view->freeRam);
    chbCPU->setChecked(view->cpu);
}

void TfrmQLmain::chbFreeRAMClick()
{
    MonitorViewChanged();
}

void TfrmQLmain::chbUsedRAMClick()
{
    MonitorViewChanged();
}

void TfrmQLmain::chbCPUClick()
{
    MonitorViewChanged();
}

} // namespace quellix
