// Memory and page-file figures, the usage timer and the display units.
#include "monitor/MemoryFigures.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "common/Timers.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace quellix {
namespace {

// A bar keeps its value when given one outside 0..100, as the designed bars do.
void setPercentage(QProgressBar *bar, qint64 percent)
{
    if (percent >= 0 && percent <= 100)
        bar->setValue(static_cast<int>(percent));
}

} // namespace

MemoryFigures::MemoryFigures(QWidget *host, const BusyFlag &busy)
    : busy(busy)
{
    using namespace controls;
    const QString usedHint = QStringLiteral("Displays how much RAM is currently is use.");
    const QString freeHint = QStringLiteral("Displays how RAM is currently free (not used).");
    pnlTotal = panel(host, "pnlTotal", QStringLiteral("Total RAM:"));
    lblUsedRAM = label(pnlTotal, "lblUsedRAM", QStringLiteral("0"), usedHint);
    pbrUsedRAM = bar(pnlTotal, "pbrUsedRAM", usedHint);
    lblFreeRAM = label(pnlTotal, "lblFreeRAM", QStringLiteral("0"), freeHint);
    pbrFreeRAM = bar(pnlTotal, "pbrFreeRAM", freeHint);
    lbl_Page = label(pnlTotal, "lbl_Page", QStringLiteral("0"));
    lbl_Virtual_Memory_Total = label(pnlTotal, "lbl_Virtual_Memory_Total", QStringLiteral("0"));
    lbl_Virtual_Memory_Total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pbrVM = bar(pnlTotal, "pbrVM");

    rows = new QGridLayout(pnlTotal);
    addRow(new QLabel(QStringLiteral("Memory now in use:")), lblUsedRAM, pbrUsedRAM);
    addRow(new QLabel(QStringLiteral("Memory currenty free:")), lblFreeRAM, pbrFreeRAM);
    auto *pageBox = new QWidget(pnlTotal);
    auto *page = new QHBoxLayout(pageBox);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(lbl_Page);
    page->addWidget(lbl_Virtual_Memory_Total);
    addRow(new QLabel(QStringLiteral("Virtual Memory:")), pageBox, pbrVM);

    rb_IEC = named<QRadioButton>(host, "rb_IEC", QStringLiteral("Memory displayed in IEC units"));
    rb_IEC->setToolTip(QStringLiteral("Displays memory units in IEC format i.e. 1024 bytes = 1 kilobyte; 1024 kilobytes = 1 megabyte"));
    rb_IEC->setChecked(true);
    rb_SI = named<QRadioButton>(host, "rb_SI", QStringLiteral("Memory displayed in SI units (NOT Recommended)"));
    rb_SI->setToolTip(QStringLiteral("Displays memory units in SI format i.e. 1000 bytes = 1 kilobyte; 1000 kilobytes = 1 megabyte. RAM is normally calculated in IEC units so this option is NOT Recommended)"));
    spnSec = spinEdit(host, "spnSec", 1, 30, 1, QStringLiteral("Sets the interval between checking RAM & CPU statistics in seconds."));
    lblSec = label(host, "lblSec", QStringLiteral("second."));

    tmrUsage = samplingTimer(this, "tmrUsage", 1000);
    connect(tmrUsage, &QTimer::timeout, this, atEdge([this] { sampleTick(); }));
    connect(spnSec, &QSpinBox::valueChanged, this, atEdge([this] { onPeriodChanged(); }));
    connect(rb_IEC, &QRadioButton::toggled, this, atEdge([this](bool on) { if (on) onIecChosen(); }));
    connect(rb_SI, &QRadioButton::toggled, this, atEdge([this](bool on) { if (on) onSiChosen(); }));
    tmrUsage->start();
}

MemoryFigures::~MemoryFigures() = default;

void MemoryFigures::addRow(QWidget *caption, QWidget *value, QWidget *bar)
{
    const int row = rows->rowCount();
    if (!bar) {
        rows->addWidget(caption, row, 0, 1, 3);
        return;
    }
    rows->addWidget(caption, row, 0);
    rows->addWidget(value, row, 1);
    rows->addWidget(bar, row, 2);
}

void MemoryFigures::applyPeriod(const SettingsRecord &record)
{
    spnSec->setValue(record.updatePeriod);
}

void MemoryFigures::applyUnits(const SettingsRecord &record)
{
    units = record.iec ? DisplayUnits::IEC : DisplayUnits::SI;
    (record.iec ? rb_IEC : rb_SI)->setChecked(true);
}

qint64 MemoryFigures::GetTotalPhysicalBytes() const
{
    return static_cast<qint64>(readMemoryStatus().totalPhys);
}

void MemoryFigures::UpdateTotalRAMCaption()
{
    snapshot.TotalRAM = captionRule(static_cast<quint64>(GetTotalPhysicalBytes()), units);
    pnlTotal->setTitle(QStringLiteral("Total RAM:") + QString::number(snapshot.TotalRAM) + unitSuffix(units));
    emit totalCaptionChanged(pnlTotal->title());
}

void MemoryFigures::SampleMemory()
{
    showMemory(memoryReader.read());
}

void MemoryFigures::showMemory(const MemoryStatus &status)
{
    snapshot.TotalRAM = sampleRule(status.totalPhys, units);
    snapshot.FreeRAM = sampleRule(status.availPhys, units);
    // Figures read a moment apart (or a broken kernel) may make more available than there is:
    // memory in use is never negative.
    snapshot.UsedRAM = std::max<qint64>(0, snapshot.TotalRAM - snapshot.FreeRAM);
    const qint64 freePercent = percentageRule(snapshot.FreeRAM, snapshot.TotalRAM);
    const auto shown = std::tuple(snapshot.TotalRAM, snapshot.UsedRAM, snapshot.FreeRAM, units);
    if (memoryShown != shown) {
        memoryShown = shown;
        lblUsedRAM->setText(QString::number(snapshot.UsedRAM) + unitSuffix(units));
        lblFreeRAM->setText(QString::number(snapshot.FreeRAM) + unitSuffix(units));
        setPercentage(pbrUsedRAM, percentageRule(snapshot.UsedRAM, snapshot.TotalRAM));
        setPercentage(pbrFreeRAM, freePercent);
    }
    emit memorySampled(static_cast<qint32>(freePercent), snapshot, units);
}

void MemoryFigures::SamplePageFile()
{
    showPageFile(memoryReader.read());
}

void MemoryFigures::showPageFile(const MemoryStatus &status)
{
    const qint64 total = sampleRule(status.totalPageFile, units);
    const qint64 used = total - sampleRule(status.availPageFile, units);
    const auto shown = std::tuple(total, used, units);
    if (pageFileShown == shown)
        return;
    pageFileShown = shown;
    lbl_Virtual_Memory_Total->setText(QStringLiteral("Total: ") + QString::number(total) + unitSuffix(units));
    lbl_Page->setText(QStringLiteral("Used: ") + QString::number(used) + unitSuffix(units));
    setPercentage(pbrVM, percentageRule(used, total));
}

QString MemoryFigures::freeText() const
{
    return lblFreeRAM->text();
}

QString MemoryFigures::usedText() const
{
    return lblUsedRAM->text();
}

void MemoryFigures::sampleTick()
{
    // One reading serves both figures: a tick costs one read of the kernel's files, not two.
    const MemoryStatus status = memoryReader.read();
    showMemory(status);
    QApplication::processEvents();
    showPageFile(status);
}

void MemoryFigures::onPeriodChanged()
{
    const int seconds = std::clamp(spnSec->value(), 1, 30);
    lblSec->setText(seconds == 1 ? QStringLiteral("second.") : QStringLiteral("seconds."));
    setTimerInterval(tmrUsage, seconds * 1000);
    if (!StoreUpdatePeriod(seconds))
        dialogs().message(spnSec->window(), QStringLiteral("Unable to store update period."));
}

void MemoryFigures::onIecChosen()
{
    if (!busy.isSet())
        ApplyDisplayUnits();
}

void MemoryFigures::onSiChosen()
{
    if (!busy.isSet())
        ApplyDisplayUnits();
}

void MemoryFigures::ApplyDisplayUnits()
{
    const bool iec = rb_IEC->isChecked();
    units = iec ? DisplayUnits::IEC : DisplayUnits::SI;
    StoreIec(iec);
    UpdateTotalRAMCaption();
    emit displayUnitsChanged();
    SampleMemory();
    SamplePageFile();
}

void MemoryFigures::pauseSampling()
{
    tmrUsage->stop();
}

void MemoryFigures::resumeSampling()
{
    tmrUsage->start();
}

} // namespace quellix
