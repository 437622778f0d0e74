// The Settings tab.
#include "pages/SettingsPage.h"

#include "desktop/HandlerEdge.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "look/Controls.h"
#include "look/PageLayout.h"
#include "monitor/MemoryFigures.h"
#include "settings/Preferences.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

namespace quellix {
namespace {

// Set a control to a stored value without its change being taken for the user's.
void showChecked(QAbstractButton *control, bool checked)
{
    // Blocked because connectControls() sends toggled on to the setters. The blocker ends with the
    // function, so the user's next click is reported again.
    const QSignalBlocker quiet(control);
    control->setChecked(checked);
}

void showNumber(QSpinBox *control, int value)
{
    // A value outside the box's range is shown as the nearest limit, and with signals blocked that
    // limit does not go back to the settings.
    const QSignalBlocker quiet(control);
    control->setValue(value);
}

void showNumber(QSlider *control, int value)
{
    // The slider still moves and repaints; only valueChanged is held back.
    const QSignalBlocker quiet(control);
    control->setValue(value);
}

QString percentText(int percent)
{
    return QString::number(percent) + '%';
}

} // namespace

// The order matters: the panels create the controls, showAll() fills them from the settings, and
// only then are the user's edits connected. The preferences, figures and automatic freeing are
// kept as references and must outlive the page.
SettingsPage::SettingsPage(Preferences &settings, MemoryFigures &figures, AutomaticFreeing &freeing, FreeRun &freeRun)
    : preferences(settings)
    , memory(figures)
    , automatic(freeing)
{
    layOutPage(this, "tab_Settings", {generalPanel(), automaticPanel()});
    showAll();
    connectControls();
    // Changes made elsewhere reach the controls by this path. An edit made on this page may come
    // through here as well as through its own handler, which does no harm because show() only
    // writes the stored value again.
    connect(&settings, &Preferences::changed, this, &SettingsPage::show);
    connect(&freeing, &AutomaticFreeing::amountsChanged, this, &SettingsPage::showAmounts);
    connect(&freeing, &AutomaticFreeing::testButtonToggled, testAutoFreeButton, &QWidget::setVisible);
    // While a run works, the attempts box shows the passes of that run instead of the stored
    // setting. The flag keeps show() from putting the stored number back in the meantime.
    const auto runStarted = [this](const RunRequest &request) {
        showingRunPasses = true;
        showPasses(request.passes);
    };
    // A run that began before this page was made has already sent its runStarted signal, so its
    // request is taken up here.
    if (freeRun.isRunning())
        runStarted(freeRun.request());
    connect(&freeRun, &FreeRun::runStarted, this, runStarted);
    // The flag is dropped and the stored number comes back, including one that was changed during
    // the run.
    connect(&freeRun, &FreeRun::runFinished, this, [this] {
        showingRunPasses = false;
        showPasses(this->preferences.attempts());
    });
}

QGroupBox *SettingsPage::generalPanel()
{
    using namespace controls;
    auto *generalGroup = panel(this, "pnlGeneral", QStringLiteral("General Settings"));
    QWidget *p = generalGroup;
    autoStartCheck = checkBox(p, "chbAuto_Start", QStringLiteral("Start Quellix Pro when you login "), false,
        QStringLiteral("When selected Quellix will launch at windows starts up and you login."));
    unloadLibrariesCheck = checkBox(p, "cbx_Unload_DLLs", QStringLiteral("Unload unused DLLs from memory (RAM)"), false,
        QStringLiteral(
            "When selected Windows will remove any unsed DLL's that are in memory this freeing up more RAM"));
    iecUnitsButton = named<QRadioButton>(p, "rb_IEC", QStringLiteral("Memory displayed in IEC units"));
    iecUnitsButton->setToolTip(QStringLiteral(
        "Displays memory units in IEC format i.e. 1024 bytes = 1 kilobyte; 1024 kilobytes = 1 megabyte"));
    // The pair starts with one button on; showAll() then sets the units that are stored.
    iecUnitsButton->setChecked(true);
    siUnitsButton = named<QRadioButton>(p, "rb_SI", QStringLiteral("Memory displayed in SI units (NOT Recommended)"));
    siUnitsButton->setToolTip(
        QStringLiteral("Displays memory units in SI format i.e. 1000 bytes = 1 kilobyte; 1000 kilobytes = 1 megabyte. "
                       "RAM is normally calculated in IEC units so this option is NOT Recommended)"));
    // The limits come from Preferences, so the box offers the same range that the settings define.
    updatePeriodSpin = spinEdit(p, "spnSec", Preferences::minimumPeriod, Preferences::maximumPeriod, 1,
        QStringLiteral("Sets the interval between checking RAM & CPU statistics in seconds."));
    // Only a first wording: show() sets "second." or "seconds." to fit the number.
    updatePeriodUnitLabel = label(p, "lblSec", QStringLiteral("second."));
    attemptsSpin = spinEdit(p, "spnAtempts", Preferences::minimumAttempts, Preferences::maximumAttempts, 3,
        QStringLiteral("Sets the amount of attempts Quellix can try and free target RAM."));
    attemptsLabel = label(p, "lblttempts", QStringLiteral("attempts to free target RAM."));
    processesCheck = checkBox(p, "cbx_Process", QStringLiteral("Display memory use for processes"), true,
        QStringLiteral("Displays memory use for listed processes when selected"));
    processPeriodSpin = spinEdit(p, "spn_Process", Preferences::minimumProcessPeriod, Preferences::maximumProcessPeriod,
        30, QStringLiteral("Sets the interval for checking process statistics in seconds."));

    auto *general = new QGridLayout(generalGroup);
    general->setVerticalSpacing(2);
    general->addWidget(autoStartCheck, 0, 0, 1, 4);
    general->addWidget(unloadLibrariesCheck, 1, 0, 1, 4);
    general->addWidget(iecUnitsButton, 2, 0, 1, 4);
    general->addWidget(siUnitsButton, 3, 0, 1, 4);
    // The caption labels are made without a parent; adding them to the layout makes the group box
    // their parent, which then deletes them.
    auto addRow = [general](int row, const QString &before, QSpinBox *spin, QLabel *after) {
        general->addWidget(new QLabel(before), row, 0);
        general->addWidget(spin, row, 1);
        general->addWidget(after, row, 2);
    };
    addRow(4, QStringLiteral("Update RAM statistics every "), updatePeriodSpin, updatePeriodUnitLabel);
    addRow(5, QStringLiteral("Make"), attemptsSpin, attemptsLabel);
    general->addWidget(processesCheck, 6, 0, 1, 4);
    addRow(7, QStringLiteral("Update Process statistics every "), processPeriodSpin,
        new QLabel(QStringLiteral("seconds.")));
    // The spin box rows use columns 0 to 2, so the empty column 3 takes the spare width and the
    // words stay close to their number.
    general->setColumnStretch(3, 1);
    return generalGroup;
}

QGroupBox *SettingsPage::automaticPanel()
{
    using namespace controls;
    auto *automaticGroup = panel(this, "pnlAutomatic", QStringLiteral("Automatic RAM Freeing"));
    QWidget *p = automaticGroup;
    autoFreeCheck = checkBox(p, "chbAuto_Free", QStringLiteral(" Enable automatic RAM freeing"), false,
        QStringLiteral("When checked Quellix will free RAM automatically as set by the levels below."));
    autoFreeSilentCheck
        = checkBox(p, "chbAuto_Free_Silent", QStringLiteral("When auto-freeing RAM do so silently"), true,
            QStringLiteral(
                "When checked Quellix frees RAM without showing the screen when performing an auto RAM freeing task."));
    testAutoFreeButton = named<QPushButton>(p, "btnTest_Auto_Free", QStringLiteral("Test Auto Free"));
    testAutoFreeButton->setToolTip(QStringLiteral("Click here to test automatic RAM freeing."));
    // Hidden, the button still takes up its room, so the other controls do not shift when it
    // appears or goes. sizePolicy() returns a copy, which has to be set again to take effect.
    QSizePolicy keepRoom = testAutoFreeButton->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    testAutoFreeButton->setSizePolicy(keepRoom);
    // testButtonToggled reports later changes only, so the present state is asked for here.
    testAutoFreeButton->setVisible(automatic.testButtonShown());
    autoLevelSlider = trackBar(p, "tbrAuto_Level",
        QStringLiteral("This sets the amount of RAM to free when automatic memory freeing is enabled."));
    autoLevelPercentLabel = label(p, "lblAuto_Level", QStringLiteral("0%"));
    // Filled in by showAmounts(), which showAll() reaches through the units setting; the percent
    // label beside it is written by show().
    autoLevelAmountLabel = label(p, "lblAutoRAMtoFree", QStringLiteral("0 Mb"));
    triggerLevelSlider = trackBar(p, "tbrAuto_Trigger_Level",
        QStringLiteral(
            "Auto-freeing of RAM shall not take place unless the free RAM is less than the value set here."));
    triggerLevelPercentLabel = label(p, "lblAuto_Level_Trigger", QStringLiteral("0%"));
    triggerLevelAmountLabel = label(p, "lblRAMTrigger", QStringLiteral("0 Mb"));
    cpuThresholdSlider = trackBar(p, "tbrCPU_Threshold",
        QStringLiteral("Auto-freeing of RAM shall not take place unless the CPU usage of the machine is less than the "
                       "value set here over a period of one minute."));
    cpuThresholdLabel = label(p, "lblCPU_Threshold", QStringLiteral("0%"));

    auto *layout = new QGridLayout(automaticGroup);
    layout->addWidget(autoFreeCheck, 0, 0, 1, 2);
    layout->addWidget(autoFreeSilentCheck, 0, 2, 1, 2);
    layout->addWidget(testAutoFreeButton, 0, 4);
    // The track spans columns 1 and 2, which leaves column 3 for the percentage and column 4 for
    // the amount. The amount may be null, as in the CPU row, where a percentage is all there is to
    // show.
    auto addTrack = [layout](int row, const QString &caption, QSlider *track, QLabel *percent, QLabel *amount) {
        layout->addWidget(new QLabel(caption), row, 0);
        layout->addWidget(track, row, 1, 1, 2);
        layout->addWidget(percent, row, 3);
        if (amount)
            layout->addWidget(amount, row, 4);
    };
    addTrack(1, QStringLiteral("Auto RAM to Free:"), autoLevelSlider, autoLevelPercentLabel, autoLevelAmountLabel);
    addTrack(
        2, QStringLiteral("RAM Trigger Level:"), triggerLevelSlider, triggerLevelPercentLabel, triggerLevelAmountLabel);
    addTrack(3, QStringLiteral("CPU Threshold:"), cpuThresholdSlider, cpuThresholdLabel, nullptr);
    return automaticGroup;
}

// Runs once, after showAll(). A second call would connect every control twice and store each edit
// twice.
void SettingsPage::connectControls()
{
    // Capturing p by reference binds the lambdas to the Preferences object itself, so they stay
    // valid after this function returns, as long as the settings live.
    Preferences &p = preferences;
    // Each control hands the user's value to the settings, then shows what it became there
    // (a value out of range is brought back into it).
    const auto edits = [this](auto *control, auto signal, Preference which, auto store) {
        // The generic parameter lets one helper serve the bool of a check box and the int of a
        // spin box or slider. show() reads the value back from the settings instead of using the
        // one passed in, and since it blocks the control's signals the edit does not start over.
        connect(control, signal, this, reportingErrors([this, which, store](auto value) {
            store(value);
            show(which);
        }));
    };
    edits(autoStartCheck, &QCheckBox::toggled, Preference::AutoStart, [&p](bool on) { p.setAutoStart(on); });
    edits(unloadLibrariesCheck, &QCheckBox::toggled, Preference::UnloadDlls, [&p](bool on) { p.setUnloadDlls(on); });
    // The button the user chose says which units; the other one's going off says nothing.
    for (QRadioButton *units : {iecUnitsButton, siUnitsButton})
        connect(units, &QRadioButton::toggled, this, reportingErrors([this, iec = units == iecUnitsButton](bool on) {
            // Choosing SI sends two signals: siUnitsButton going on, which stores false for iec,
            // and iecUnitsButton going off, which ends here. Storing on both would write true for
            // the button that was just left.
            if (!on)
                return;
            preferences.setIec(iec);
            show(Preference::Iec);
        }));
    edits(updatePeriodSpin, &QSpinBox::valueChanged, Preference::UpdatePeriod,
        [&p](int seconds) { p.setUpdatePeriod(seconds); });
    edits(attemptsSpin, &QSpinBox::valueChanged, Preference::Attempts, [&p](int passes) { p.setAttempts(passes); });
    edits(processesCheck, &QCheckBox::toggled, Preference::Processes, [&p](bool on) { p.setProcesses(on); });
    edits(processPeriodSpin, &QSpinBox::valueChanged, Preference::ProcessesUpdate,
        [&p](int seconds) { p.setProcessesUpdate(seconds); });
    edits(autoFreeCheck, &QCheckBox::toggled, Preference::AutoFree, [&p](bool on) { p.setAutoFree(on); });
    edits(autoFreeSilentCheck, &QCheckBox::toggled, Preference::AutoFreeSilent,
        [&p](bool on) { p.setAutoFreeSilent(on); });
    edits(
        autoLevelSlider, &QSlider::valueChanged, Preference::AutoLevel, [&p](int percent) { p.setAutoLevel(percent); });
    edits(triggerLevelSlider, &QSlider::valueChanged, Preference::AutoTriggerLevel,
        [&p](int percent) { p.setAutoTriggerLevel(percent); });
    edits(cpuThresholdSlider, &QSlider::valueChanged, Preference::CpuThreshold,
        [&p](int percent) { p.setCpuThreshold(percent); });
    connect(
        testAutoFreeButton, &QPushButton::clicked, this, reportingErrors([this] { automatic.onTestButtonClicked(); }));
    // The filter sees the start and end of a hold, which valueChanged does not tell.
    for (QSlider *track : {autoLevelSlider, triggerLevelSlider, cpuThresholdSlider})
        track->installEventFilter(this);
}

// A level moved with the mouse held or a key held takes effect at each step and is stored
// once, when the user lets go.
bool SettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Pairs each slider with the setting whose storing is held, so a new level slider needs an
    // entry here as well as the filter in connectControls().
    const std::pair<QSlider *, Preference> levels[] = {{autoLevelSlider, Preference::AutoLevel},
        {triggerLevelSlider, Preference::AutoTriggerLevel}, {cpuThresholdSlider, Preference::CpuThreshold}};
    for (const auto &[track, which] : levels) {
        if (watched != track)
            continue;
        // Between the hold and letGo() the valueChanged handler still calls the setter at every
        // step. Losing the focus also ends a hold, since the key's release may then go to another
        // window. FocusOut arrives without a hold too, so letGo() is also called for levels that
        // were not being held. The page is the timer's context, so nothing fires once it is
        // destroyed.
        if (controls::isTrackBarHold(event))
            preferences.holdStoring(which);
        else if (controls::isTrackBarRelease(event) || event->type() == QEvent::FocusOut)
            // After the slider has taken the release, so what is stored is its final position.
            QTimer::singleShot(0, this, reportingErrors([this, which = which] { preferences.letGo(which); }));
    }
    // The base class returns false, so the slider still handles the press or key itself.
    return QWidget::eventFilter(watched, event);
}

// The one way from a stored setting to its control, used at start-up, after an edit and when a
// setting changes elsewhere. It writes through the blocking helpers, so showing a value never
// stores it.
void SettingsPage::show(Preference which)
{
    const Preferences &p = preferences;
    switch (which) {
    case Preference::AutoStart:
        showChecked(autoStartCheck, p.autoStart());
        break;
    case Preference::UnloadDlls:
        showChecked(unloadLibrariesCheck, p.unloadDlls());
        break;
    case Preference::Iec:
        // Qt does not let the ticked button of an exclusive pair be unticked directly. With iec
        // going from true to false the first call therefore changes nothing, and the second ticks
        // SI, which turns IEC off. That button's signal is not blocked at that moment, but its
        // handler ignores going off.
        showChecked(iecUnitsButton, p.iec());
        showChecked(siUnitsButton, !p.iec());
        // The amounts carry a unit suffix, so they are written again when the units change.
        showAmounts();
        break;
    case Preference::UpdatePeriod:
        showNumber(updatePeriodSpin, p.updatePeriod());
        // A period of 1 reads "second." and 5 reads "seconds.".
        updatePeriodUnitLabel->setText(p.updatePeriod() == 1 ? QStringLiteral("second.") : QStringLiteral("seconds."));
        break;
    case Preference::Attempts:
        // During a run the box belongs to that run's passes. A number the user enters then is
        // still handed to the settings, and runFinished shows what was stored.
        if (!showingRunPasses)
            showPasses(p.attempts());
        break;
    case Preference::Processes:
        showChecked(processesCheck, p.processes());
        break;
    case Preference::ProcessesUpdate:
        showNumber(processPeriodSpin, p.processesUpdate());
        break;
    case Preference::AutoFree:
        showChecked(autoFreeCheck, p.autoFree());
        break;
    case Preference::AutoFreeSilent:
        showChecked(autoFreeSilentCheck, p.autoFreeSilent());
        break;
    case Preference::AutoLevel:
        // Slider and percentage are written here; the amount next to them is written only by
        // showAmounts().
        showNumber(autoLevelSlider, p.autoLevel());
        autoLevelPercentLabel->setText(percentText(p.autoLevel()));
        break;
    case Preference::AutoTriggerLevel:
        showNumber(triggerLevelSlider, p.autoTriggerLevel());
        triggerLevelPercentLabel->setText(percentText(p.autoTriggerLevel()));
        break;
    case Preference::CpuThreshold:
        showNumber(cpuThresholdSlider, p.cpuThreshold());
        cpuThresholdLabel->setText(percentText(p.cpuThreshold()));
        break;
    // These settings have no control on this page. Naming them instead of using a default lets the
    // compiler warn when a new Preference is not handled.
    case Preference::TargetRam:
    case Preference::MonitorView:
    case Preference::GlobalFont:
        break;
    }
}

void SettingsPage::showAll()
{
    // Lists the settings that have a control here. A new one needs its entry in this list, a case
    // in show() and a connection in connectControls(), or it starts with the control's built-in
    // state.
    for (const Preference which :
        {Preference::AutoStart, Preference::UnloadDlls, Preference::Iec, Preference::UpdatePeriod, Preference::Attempts,
            Preference::Processes, Preference::ProcessesUpdate, Preference::AutoFree, Preference::AutoFreeSilent,
            Preference::AutoLevel, Preference::AutoTriggerLevel, Preference::CpuThreshold})
        show(which);
}

void SettingsPage::showAmounts()
{
    // Nothing is converted here: the numbers are shown as AutomaticFreeing gives them, followed by
    // the suffix of the current display units.
    const QString suffix = unitSuffix(memory.displayUnits());
    autoLevelAmountLabel->setText(QString::number(automatic.automaticAmount()) + suffix);
    triggerLevelAmountLabel->setText(QString::number(automatic.triggerAmount()) + suffix);
}

// Serves both the stored setting and the passes of a run. With 3 stored and a run of 1 pass, the
// box shows 1 with "attempt to free target RAM." and goes back to 3 with "attempts" when the run
// ends.
void SettingsPage::showPasses(int passes)
{
    // The blocked signal matters most here: otherwise a run's passes would go to setAttempts() and
    // replace the user's stored number.
    showNumber(attemptsSpin, passes);
    attemptsLabel->setText(
        passes == 1 ? QStringLiteral("attempt to free target RAM.") : QStringLiteral("attempts to free target RAM."));
}

} // namespace quellix
