// Memory and page-file figures, the usage timer and the display units.
#include "app/MainWindow.h"

#include "platform/Dialogs.h"
#include "platform/MemoryStatus.h"
#include "monitor/ScopeWidget.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

namespace quellix {
namespace {

// A bar keeps its value when given one outside 0..100, as the designed bars do.
void setPercentage(QProgressBar *bar, qint64 percent)
{
    // Compared as 64 bits before the cast, so a huge figure cannot wrap into the range.
    if (percent >= 0 && percent <= 100)
        bar->setValue(static_cast<int>(percent));
}

} // namespace

qint64 TfrmQLmain::GetTotalPhysicalBytes() const
{
    return static_cast<qint64>(readMemoryStatus().totalPhys);
}

void TfrmQLmain::UpdateTotalRAMCaption()
{
    // Puts the snapped total into the snapshot until SampleMemory next replaces it: for 7950 whole
    // MiB this is 7936, the sampled total 7951.
    snapshot.TotalRAM = captionRule(static_cast<quint64>(GetTotalPhysicalBytes()), units);
    pnlTotal->setTitle(QStringLiteral("Total RAM:") + QString::number(snapshot.TotalRAM) + unitSuffix(units));
    lblTRAM->setText(pnlTotal->title());
}

void TfrmQLmain::SampleMemory()
{
    const MemoryStatus status = readMemoryStatus();
    snapshot.TotalRAM = sampleRule(status.totalPhys, units);
    snapshot.FreeRAM = sampleRule(status.availPhys, units);
    // Used is the difference of the two rounded figures, so the three always add up. The extra MiB
    // of sampleRule cancels out: 7951 - 3001 = 4950.
    snapshot.UsedRAM = snapshot.TotalRAM - snapshot.FreeRAM;
    lblUsedRAM->setText(QString::number(snapshot.UsedRAM) + unitSuffix(units));
    lblFreeRAM->setText(QString::number(snapshot.FreeRAM) + unitSuffix(units));
    setPercentage(pbrUsedRAM, percentageRule(snapshot.UsedRAM, snapshot.TotalRAM));
    const qint64 freePercent = percentageRule(snapshot.FreeRAM, snapshot.TotalRAM);
    setPercentage(pbrFreeRAM, freePercent);
    UpdateGraphChannels(static_cast<qint32>(freePercent));
    // Takes no new processor sample: the trace repeats what the bar shows, which stays at its
    // earlier value for a load above 100.
    scpGraph->addValue(2, pbrCPU->value());
}

void TfrmQLmain::SamplePageFile()
{
    const MemoryStatus status = readMemoryStatus();
    const qint64 total = sampleRule(status.totalPageFile, units);
    // 2048 MiB with 1024 free read as 2049 in total and 2049 - 1025 = 1024 used. Without a page
    // file used is 0 in either unit.
    const qint64 used = total - sampleRule(status.availPageFile, units);
    lbl_Virtual_Memory_Total->setText(QStringLiteral("Total: ") + QString::number(total) + unitSuffix(units));
    lbl_Page->setText(QStringLiteral("Used: ") + QString::number(used) + unitSuffix(units));
    setPercentage(pbrVM, percentageRule(used, total));
}

void TfrmQLmain::tmrUsageTimer()
{
    SampleMemory();
    // Lets the new figures be painted before the page file is read. Other handlers, a change of
    // units included, can run in here, so carry nothing over from the first half to the second.
    QApplication::processEvents();
    SamplePageFile();
}

void TfrmQLmain::spnSecChange()
{
    // The period is held to 1..30 seconds whatever the box allows; 5 gives an interval of 5000 ms.
    // It is in force before it is stored, so a failed store affects only the saved value.
    const int seconds = std::clamp(spnSec->value(), 1, 30);
    lblSec->setText(seconds == 1 ? QStringLiteral("second.") : QStringLiteral("seconds."));
    tmrUsage->setInterval(seconds * 1000);
    if (!StoreUpdatePeriod(seconds))
        dialogs().message(this, QStringLiteral("Unable to store update period."));
}

void TfrmQLmain::rb_IECClick()
{
    // While busy is set the button changes but units does not; ApplyDisplayUnits reads the button
    // when it next runs.
    if (!busy)
        ApplyDisplayUnits();
}

void TfrmQLmain::rb_SIClick()
{
    if (!busy)
        ApplyDisplayUnits();
}

void TfrmQLmain::ApplyDisplayUnits()
{
    const bool iec = rb_IEC->isChecked();
    // Must come first, since the refreshes below format with units. UpdateTargetCaption runs while
    // the snapshot holds the snapped total; after SampleMemory it would find the sampled one.
    units = iec ? DisplayUnits::IEC : DisplayUnits::SI;
    StoreIec(iec);
    UpdateTotalRAMCaption();
    UpdateTargetCaption();
    SampleMemory();
    SamplePageFile();
}

} // namespace quellix
