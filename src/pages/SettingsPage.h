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
    SettingsPage(Preferences &preferences, MemoryFigures &memory, AutomaticFreeing &automatic, FreeRun &freeRun);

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

    QCheckBox *chbAuto_Start, *cbx_Unload_DLLs, *cbx_Process;
    QRadioButton *rb_IEC, *rb_SI;
    QSpinBox *spnSec, *spnAtempts, *spn_Process;
    QLabel *lblSec, *lblttempts;
    QCheckBox *chbAuto_Free, *chbAuto_Free_Silent;
    QPushButton *btnTest_Auto_Free;
    QSlider *tbrAuto_Level, *tbrAuto_Trigger_Level, *tbrCPU_Threshold;
    QLabel *lblAutoRAMtoFree, *lblAuto_Level, *lblRAMTrigger, *lblAuto_Level_Trigger, *lblCPU_Threshold;
};

} // namespace quellix
