#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

namespace quellix {

class AutomaticFreeing;
class FreeRun;
class MemoryFigures;
class Preferences;
enum class Preference;

// The Settings tab: the general settings and the "Automatic RAM Freeing" panel with its
// switches, levels and hidden test button. Every control edits a stored value; a run's own
// pass count is shown while it works and never stored.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(Preferences &settings, MemoryFigures &figures, AutomaticFreeing &freeing, FreeRun &freeRun);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGroupBox *generalPanel();
    QGroupBox *automaticPanel();
    void connectControls();
    void show(Preference which);
    void showAll();
    void showAmounts();
    void showPasses(int passes);

    Preferences &preferences;
    MemoryFigures &memory;
    AutomaticFreeing &automatic;
    // The attempts edit shows a run's own pass count, which is not the user's to store.
    bool showingRunPasses = false;

    QCheckBox *autoStartCheck, *unloadLibrariesCheck, *processesCheck;
    QRadioButton *iecUnitsButton, *siUnitsButton;
    QSpinBox *updatePeriodSpin, *attemptsSpin, *processPeriodSpin;
    QLabel *updatePeriodUnitLabel, *attemptsLabel;
    QCheckBox *autoFreeCheck, *autoFreeSilentCheck;
    QPushButton *testAutoFreeButton;
    QSlider *autoLevelSlider, *triggerLevelSlider, *cpuThresholdSlider;
    QLabel *autoLevelAmountLabel, *autoLevelPercentLabel, *triggerLevelAmountLabel, *triggerLevelPercentLabel,
        *cpuThresholdLabel;
};

} // namespace quellix
