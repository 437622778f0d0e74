#pragma once

#include "settings/Settings.h"

#include <QObject>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace quellix {

// The "Automatic RAM Freeing" panel of the Settings tab: the switches, the hidden test button
// and the three levels.
class AutomaticFreeing : public QObject {
    Q_OBJECT

public:
    explicit AutomaticFreeing(QWidget *host);

    QGroupBox *automaticPanel() const { return pnlAutomatic; }

    // "Automatic Level", "Automatic Trigger Level" and "CPU Threshold".
    void applyLevels(const SettingsRecord &record);
    // "Automatic RAM Freeing" and "Automatic RAM Free Silent".
    void applySwitches(const SettingsRecord &record);

private:
    QGroupBox *pnlAutomatic;
    QCheckBox *chbAuto_Free, *chbAuto_Free_Silent;
    QPushButton *btnTest_Auto_Free;
    QSlider *tbrAuto_Level, *tbrAuto_Trigger_Level, *tbrCPU_Threshold;
    QLabel *lblAutoRAMtoFree, *lblAuto_Level, *lblRAMTrigger, *lblAuto_Level_Trigger, *lblCPU_Threshold;
};

} // namespace quellix
