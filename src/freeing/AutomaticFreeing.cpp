// Automatic freeing and the quick cleans: runs started without the "Free RAM" button.
#include "freeing/AutomaticFreeing.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "freeing/FreeRamControls.h"
#include "freeing/RunWindow.h"
#include "monitor/MemoryReadings.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>

namespace quellix {

AutomaticFreeing::AutomaticFreeing(QWidget *host, const BusyFlag &busy, MemoryReadings &memory,
                                   FreeRamControls &freeRam, RunWindow &window)
    : busy(busy)
    , memory(memory)
    , freeRam(freeRam)
    , window(window)
{
    using namespace controls;
    pnlAutomatic = panel(host, "pnlAutomatic", QStringLiteral("Automatic RAM Freeing"));
    QWidget *p = pnlAutomatic;
    chbAuto_Free = checkBox(p, "chbAuto_Free", QStringLiteral(" Enable automatic RAM freeing"), false,
                            QStringLiteral("When checked Quellix will free RAM automatically as set by the levels below."));
    chbAuto_Free_Silent = checkBox(p, "chbAuto_Free_Silent", QStringLiteral("When auto-freeing RAM do so silently"), true,
                                   QStringLiteral("When checked Quellix frees RAM without showing the screen when performing an auto RAM freeing task."));
    btnTest_Auto_Free = named<QPushButton>(p, "btnTest_Auto_Free", QStringLiteral("Test Auto Free"));
    btnTest_Auto_Free->setToolTip(QStringLiteral("Click here to test automatic RAM freeing."));
    QSizePolicy keepRoom = btnTest_Auto_Free->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    btnTest_Auto_Free->setSizePolicy(keepRoom);
    btnTest_Auto_Free->hide();
    tbrAuto_Level = trackBar(p, "tbrAuto_Level", QStringLiteral("This sets the amount of RAM to free when automatic memory freeing is enabled."));
    lblAuto_Level = label(p, "lblAuto_Level", QStringLiteral("0%"));
    lblAutoRAMtoFree = label(p, "lblAutoRAMtoFree", QStringLiteral("0 Mb"));
    tbrAuto_Trigger_Level = trackBar(p, "tbrAuto_Trigger_Level", QStringLiteral("Auto-freeing of RAM shall not take place unless the free RAM is less than the value set here."));
    lblAuto_Level_Trigger = label(p, "lblAuto_Level_Trigger", QStringLiteral("0%"));
    lblRAMTrigger = label(p, "lblRAMTrigger", QStringLiteral("0 Mb"));
    tbrCPU_Threshold = trackBar(p, "tbrCPU_Threshold", QStringLiteral("Auto-freeing of RAM shall not take place unless the CPU usage of the machine is less than the value set here over a period of one minute."));
    lblCPU_Threshold = label(p, "lblCPU_Threshold", QStringLiteral("0%"));

    // Designed at the stored defaults: applying the settings then changes only what differs,
    // and no start passes the threshold through a value it was never given.
    tbrAuto_Level->setValue(15);
    tbrAuto_Trigger_Level->setValue(15);
    tbrCPU_Threshold->setValue(75);
    for (const auto &[track, percent] : {std::pair{tbrAuto_Level, lblAuto_Level},
                                         std::pair{tbrAuto_Trigger_Level, lblAuto_Level_Trigger},
                                         std::pair{tbrCPU_Threshold, lblCPU_Threshold}})
        percent->setText(QString::number(track->value()) + '%');

    auto *layout = new QGridLayout(pnlAutomatic);
    layout->addWidget(chbAuto_Free, 0, 0, 1, 2);
    layout->addWidget(chbAuto_Free_Silent, 0, 2, 1, 2);
    layout->addWidget(btnTest_Auto_Free, 0, 4);
    auto addTrack = [layout](int row, const QString &caption, QSlider *track, QLabel *percent, QLabel *amount) {
        layout->addWidget(new QLabel(caption), row, 0);
        layout->addWidget(track, row, 1, 1, 2);
        layout->addWidget(percent, row, 3);
        if (amount)
            layout->addWidget(amount, row, 4);
    };
    addTrack(1, QStringLiteral("Auto RAM to Free:"), tbrAuto_Level, lblAuto_Level, lblAutoRAMtoFree);
    addTrack(2, QStringLiteral("RAM Trigger Level:"), tbrAuto_Trigger_Level, lblAuto_Level_Trigger, lblRAMTrigger);
    addTrack(3, QStringLiteral("CPU Threshold:"), tbrCPU_Threshold, lblCPU_Threshold, nullptr);

    connect(tbrAuto_Level, &QSlider::valueChanged, this, atEdge([this] { AutoLevelChanged(); }));
    connect(tbrAuto_Trigger_Level, &QSlider::valueChanged, this, atEdge([this] { TriggerLevelChanged(); }));
    connect(tbrCPU_Threshold, &QSlider::valueChanged, this, atEdge([this] { CpuThresholdChanged(); }));
    connect(chbAuto_Free, &QCheckBox::toggled, this, atEdge([this] { onAutoFreeToggled(); }));
    connect(chbAuto_Free_Silent, &QCheckBox::toggled, this, atEdge([this] { onSilentToggled(); }));
    connect(btnTest_Auto_Free, &QPushButton::clicked, this, atEdge([this] { onTestButtonClicked(); }));
    for (QSlider *track : {tbrAuto_Level, tbrAuto_Trigger_Level, tbrCPU_Threshold})
        track->installEventFilter(this);
}

bool AutomaticFreeing::eventFilter(QObject *watched, QEvent *event)
{
    if (controls::isTrackBarRelease(event)) {
        // After the slider has taken the release, so the stored level is its final position.
        if (watched == tbrAuto_Level)
            QMetaObject::invokeMethod(this, atEdge([this] { AutoLevelChanged(); }), Qt::QueuedConnection);
        else if (watched == tbrAuto_Trigger_Level)
            QMetaObject::invokeMethod(this, atEdge([this] { TriggerLevelChanged(); }), Qt::QueuedConnection);
        else if (watched == tbrCPU_Threshold)
            QMetaObject::invokeMethod(this, atEdge([this] { CpuThresholdChanged(); }), Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void AutomaticFreeing::applyLevels(const SettingsRecord &record)
{
    tbrAuto_Level->setValue(record.autoLevel);
    tbrAuto_Trigger_Level->setValue(record.autoTriggerLevel);
    tbrCPU_Threshold->setValue(record.cpuThreshold);
}

void AutomaticFreeing::applySwitches(const SettingsRecord &record)
{
    chbAuto_Free->setChecked(record.autoFree);
    chbAuto_Free_Silent->setChecked(record.autoFreeSilent);
}

void AutomaticFreeing::storeFailed(bool stored, const QString &message)
{
    if (!stored)
        dialogs().message(pnlAutomatic->window(), message);
}

void AutomaticFreeing::cpuChecked(int barValue)
{
    CopyCpuLoad(barValue);
    if (!chbAuto_Free->isChecked())
        return;
    ++idleTicks;
    // A load equal to the threshold counts as idle.
    if (cpuLoad > thresholdCopy) {
        idleTicks = 0;
        return;
    }
    if (idleTicks < idleTicksBeforeRun)
        return;
    // Armed: the counter grows on while memory is plentiful, and the first tick that finds
    // it low starts the run.
    if (memory.memorySnapshot().FreeRAM < trigger) {
        idleTicks = 0;
        AutoFreeRun();
    }
}

void AutomaticFreeing::CopyCpuLoad(int barValue)
{
    cpuLoad = barValue;
}

void AutomaticFreeing::AutoFreeRun()
{
    // A run in progress keeps the window and the attempts; this request is dropped.
    if (freeRam.isRunning())
        return;
    const bool wasShown = window.isWindowShown();
    RunSummary run;
    {
        // Put away again however the run ends.
        const auto putAway = qScopeGuard([this, wasShown] {
            if (!wasShown)
                window.hideToTray();
        });
        if (!chbAuto_Free_Silent->isChecked())
            window.showMemoryTab();
        // After the showing, which applies the stored settings to the controls.
        const FreeRamControls::PassesShown onePass(freeRam, 1);
        QApplication::processEvents();
        run = freeRam.FreeRunInPasses(tbrAuto_Level->value(), 1);
    }
    if (!wasShown)
        emit trayRunEnded(run.resultLine);
}

void AutomaticFreeing::quickClean(qint32 percentage)
{
    runQuickClean(percentage, false);
}

void AutomaticFreeing::namedClean(qint32 percentage)
{
    runQuickClean(percentage, true);
}

void AutomaticFreeing::runQuickClean(qint32 percentage, bool showsTarget)
{
    if (freeRam.isRunning())
        return;
    RunSummary run;
    {
        const auto putAway = qScopeGuard([this] { window.hideToTray(); });
        window.showMemoryTab();
        // After the showing, which applies the stored settings to the controls.
        if (showsTarget)
            freeRam.showTargetPercentage(percentage);
        const FreeRamControls::PassesShown onePass(freeRam, 1);
        run = freeRam.FreeRunInPasses(percentage, 1);
    }
    emit trayRunEnded(run.resultLine);
}

void AutomaticFreeing::AutoLevelChanged()
{
    lblAuto_Level->setText(QString::number(tbrAuto_Level->value()) + '%');
    UpdateAutoLevelAmount();
    storeFailed(StoreAutoLevel(tbrAuto_Level->value()), QStringLiteral("Unable to automatic RAM to free level."));
}

void AutomaticFreeing::UpdateAutoLevelAmount()
{
    if (tbrAuto_Level->value() > 75)
        tbrAuto_Level->setValue(75);
    else if (tbrAuto_Level->value() < 5)
        tbrAuto_Level->setValue(5);
    if (tbrCPU_Threshold->value() < 33)
        tbrCPU_Threshold->setValue(33);
    lblAuto_Level->setText(QString::number(tbrAuto_Level->value()) + '%');
    lblCPU_Threshold->setText(QString::number(tbrCPU_Threshold->value()) + '%');
    automaticAmount = shareRule(memory.memorySnapshot().TotalRAM, tbrAuto_Level->value());
    lblAutoRAMtoFree->setText(QString::number(automaticAmount) + unitSuffix(memory.displayUnits()));
}

void AutomaticFreeing::TriggerLevelChanged()
{
    lblAuto_Level_Trigger->setText(QString::number(tbrAuto_Trigger_Level->value()) + '%');
    UpdateTriggerAmount();
    storeFailed(StoreAutoTriggerLevel(tbrAuto_Trigger_Level->value()),
                QStringLiteral("Unable to automatic RAM to free trigger level."));
}

void AutomaticFreeing::UpdateTriggerAmount()
{
    if (tbrAuto_Trigger_Level->value() > 75)
        tbrAuto_Trigger_Level->setValue(75);
    trigger = shareRule(memory.memorySnapshot().TotalRAM, tbrAuto_Trigger_Level->value());
    lblRAMTrigger->setText(QString::number(trigger) + unitSuffix(memory.displayUnits()));
}

void AutomaticFreeing::CpuThresholdChanged()
{
    if (tbrCPU_Threshold->value() < 25)
        tbrCPU_Threshold->setValue(25);
    lblCPU_Threshold->setText(QString::number(tbrCPU_Threshold->value()) + '%');
    storeFailed(StoreCpuThreshold(tbrCPU_Threshold->value()), QStringLiteral("Unable to store cpu threshold."));
    thresholdCopy = tbrCPU_Threshold->value();
}

void AutomaticFreeing::StoreAutoFreeSwitch()
{
    if (!busy.isSet())
        storeFailed(StoreAutoFree(chbAuto_Free->isChecked()), QStringLiteral("Unable to store automatic RAM freeing."));
}

void AutomaticFreeing::StoreSilentSwitch()
{
    if (!busy.isSet())
        storeFailed(StoreAutoFreeSilent(chbAuto_Free_Silent->isChecked()),
                    QStringLiteral("Unable to store silent automatic RAM freeing."));
}

void AutomaticFreeing::onAutoFreeToggled()
{
    if (!busy.isSet())
        StoreAutoFreeSwitch();
}

void AutomaticFreeing::onSilentToggled()
{
    if (!busy.isSet())
        StoreSilentSwitch();
}

void AutomaticFreeing::toggleTestButton()
{
    // Its own state, not whether it can be seen: the window may be hidden to the tray.
    btnTest_Auto_Free->setHidden(!btnTest_Auto_Free->isHidden());
}

} // namespace quellix
