#include "freeing/AutomaticFreeing.h"

#include "common/Controls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace quellix {

AutomaticFreeing::AutomaticFreeing(QWidget *host)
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
    btnTest_Auto_Free->hide();
    tbrAuto_Level = trackBar(p, "tbrAuto_Level", QStringLiteral("This sets the amount of RAM to free when automatic memory freeing is enabled."));
    lblAuto_Level = label(p, "lblAuto_Level", QString());
    lblAutoRAMtoFree = label(p, "lblAutoRAMtoFree", QStringLiteral("0 Mb"));
    tbrAuto_Trigger_Level = trackBar(p, "tbrAuto_Trigger_Level", QStringLiteral("Auto-freeing of RAM shall not take place unless the free RAM is less than the value set here."));
    lblAuto_Level_Trigger = label(p, "lblAuto_Level_Trigger", QString());
    lblRAMTrigger = label(p, "lblRAMTrigger", QStringLiteral("0 Mb"));
    tbrCPU_Threshold = trackBar(p, "tbrCPU_Threshold", QStringLiteral("Auto-freeing of RAM shall not take place unless the CPU usage of the machine is less than the value set here over a period of one minute."));
    lblCPU_Threshold = label(p, "lblCPU_Threshold", QString());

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

} // namespace quellix
