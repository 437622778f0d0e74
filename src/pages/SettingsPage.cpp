// The Settings tab.
#include "pages/SettingsPage.h"

#include "look/Controls.h"
#include "desktop/HandlerEdge.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "monitor/MemoryFigures.h"
#include "look/PageLayout.h"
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
    const QSignalBlocker quiet(control);
    control->setChecked(checked);
}

void showNumber(QSpinBox *control, int value)
{
    const QSignalBlocker quiet(control);
    control->setValue(value);
}

void showNumber(QSlider *control, int value)
{
    const QSignalBlocker quiet(control);
    control->setValue(value);
}

QString percentText(int percent)
{
    return QString::number(percent) + '%';
}

} // namespace

SettingsPage::SettingsPage(Preferences &preferences, MemoryFigures &memory, AutomaticFreeing &automatic,
                           FreeRun &freeRun)
    : preferences(preferences)
    , memory(memory)
    , automatic(automatic)
{
    layOutPage(this, "tab_Settings", {generalPanel(), automaticPanel()});
    showAll();
    connectControls();
    connect(&preferences, &Preferences::changed, this, &SettingsPage::show);
    connect(&automatic, &AutomaticFreeing::amountsChanged, this, &SettingsPage::showAmounts);
    connect(&automatic, &AutomaticFreeing::testButtonToggled, btnTest_Auto_Free, &QWidget::setVisible);
    const auto runStarted = [this](const RunRequest &request) {
        showingRunPasses = true;
        showPasses(request.passes);
    };
    if (freeRun.isRunning())
        runStarted(freeRun.request());
    connect(&freeRun, &FreeRun::runStarted, this, runStarted);
    connect(&freeRun, &FreeRun::runFinished, this, [this] {
        showingRunPasses = false;
        showPasses(this->preferences.attempts());
    });
}

QGroupBox *SettingsPage::generalPanel()
{
    using namespace controls;
    auto *pnlGeneral = panel(this, "pnlGeneral", QStringLiteral("General Settings"));
    QWidget *p = pnlGeneral;
    chbAuto_Start = checkBox(p, "chbAuto_Start", QStringLiteral("Start Quellix Pro when you login "), false,
                             QStringLiteral("When selected Quellix will launch at windows starts up and you login."));
    cbx_Unload_DLLs = checkBox(p, "cbx_Unload_DLLs", QStringLiteral("Unload unused DLLs from memory (RAM)"), false,
                               QStringLiteral("When selected Windows will remove any unsed DLL's that are in memory this freeing up more RAM"));
    rb_IEC = named<QRadioButton>(p, "rb_IEC", QStringLiteral("Memory displayed in IEC units"));
    rb_IEC->setToolTip(QStringLiteral("Displays memory units in IEC format i.e. 1024 bytes = 1 kilobyte; 1024 kilobytes = 1 megabyte"));
    rb_IEC->setChecked(true);
    rb_SI = named<QRadioButton>(p, "rb_SI", QStringLiteral("Memory displayed in SI units (NOT Recommended)"));
    rb_SI->setToolTip(QStringLiteral("Displays memory units in SI format i.e. 1000 bytes = 1 kilobyte; 1000 kilobytes = 1 megabyte. RAM is normally calculated in IEC units so this option is NOT Recommended)"));
    spnSec = spinEdit(p, "spnSec", Preferences::minimumPeriod, Preferences::maximumPeriod, 1,
                      QStringLiteral("Sets the interval between checking RAM & CPU statistics in seconds."));
    lblSec = label(p, "lblSec", QStringLiteral("second."));
    spnAtempts = spinEdit(p, "spnAtempts", Preferences::minimumAttempts, Preferences::maximumAttempts, 3,
                          QStringLiteral("Sets the amount of attempts Quellix can try and free target RAM."));
    lblttempts = label(p, "lblttempts", QStringLiteral("attempts to free target RAM."));
    cbx_Process = checkBox(p, "cbx_Process", QStringLiteral("Display memory use for processes"), true,
                           QStringLiteral("Displays memory use for listed processes when selected"));
    spn_Process = spinEdit(p, "spn_Process", Preferences::minimumProcessPeriod, Preferences::maximumProcessPeriod, 30,
                           QStringLiteral("Sets the interval for checking process statistics in seconds."));

    auto *general = new QGridLayout(pnlGeneral);
    general->setVerticalSpacing(2);
    general->addWidget(chbAuto_Start, 0, 0, 1, 4);
    general->addWidget(cbx_Unload_DLLs, 1, 0, 1, 4);
    general->addWidget(rb_IEC, 2, 0, 1, 4);
    general->addWidget(rb_SI, 3, 0, 1, 4);
    auto addRow = [general](int row, const QString &before, QSpinBox *spin, QLabel *after) {
        general->addWidget(new QLabel(before), row, 0);
        general->addWidget(spin, row, 1);
        general->addWidget(after, row, 2);
    };
    addRow(4, QStringLiteral("Update RAM statistics every "), spnSec, lblSec);
    addRow(5, QStringLiteral("Make"), spnAtempts, lblttempts);
    general->addWidget(cbx_Process, 6, 0, 1, 4);
    addRow(7, QStringLiteral("Update Process statistics every "), spn_Process, new QLabel(QStringLiteral("seconds.")));
    general->setColumnStretch(3, 1);
    return pnlGeneral;
}

QGroupBox *SettingsPage::automaticPanel()
{
    using namespace controls;
    auto *pnlAutomatic = panel(this, "pnlAutomatic", QStringLiteral("Automatic RAM Freeing"));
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
    btnTest_Auto_Free->setVisible(automatic.testButtonShown());
    tbrAuto_Level = trackBar(p, "tbrAuto_Level", QStringLiteral("This sets the amount of RAM to free when automatic memory freeing is enabled."));
    lblAuto_Level = label(p, "lblAuto_Level", QStringLiteral("0%"));
    lblAutoRAMtoFree = label(p, "lblAutoRAMtoFree", QStringLiteral("0 Mb"));
    tbrAuto_Trigger_Level = trackBar(p, "tbrAuto_Trigger_Level", QStringLiteral("Auto-freeing of RAM shall not take place unless the free RAM is less than the value set here."));
    lblAuto_Level_Trigger = label(p, "lblAuto_Level_Trigger", QStringLiteral("0%"));
    lblRAMTrigger = label(p, "lblRAMTrigger", QStringLiteral("0 Mb"));
    tbrCPU_Threshold = trackBar(p, "tbrCPU_Threshold", QStringLiteral("Auto-freeing of RAM shall not take place unless the CPU usage of the machine is less than the value set here over a period of one minute."));
    lblCPU_Threshold = label(p, "lblCPU_Threshold", QStringLiteral("0%"));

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
    return pnlAutomatic;
}

void SettingsPage::connectControls()
{
    Preferences &p = preferences;
    // Each control hands the user's value to the settings, then shows what it became there
    // (a value out of range is brought back into it).
    const auto edits = [this](auto *control, auto signal, Preference which, auto store) {
        connect(control, signal, this, atEdge([this, which, store](auto value) {
                    store(value);
                    show(which);
                }));
    };
    edits(chbAuto_Start, &QCheckBox::toggled, Preference::AutoStart, [&p](bool on) { p.setAutoStart(on); });
    edits(cbx_Unload_DLLs, &QCheckBox::toggled, Preference::UnloadDlls, [&p](bool on) { p.setUnloadDlls(on); });
    // The button the user chose says which units; the other one's going off says nothing.
    for (QRadioButton *units : {rb_IEC, rb_SI})
        connect(units, &QRadioButton::toggled, this, atEdge([this, iec = units == rb_IEC](bool on) {
                    if (!on)
                        return;
                    preferences.setIec(iec);
                    show(Preference::Iec);
                }));
    edits(spnSec, &QSpinBox::valueChanged, Preference::UpdatePeriod, [&p](int seconds) { p.setUpdatePeriod(seconds); });
    edits(spnAtempts, &QSpinBox::valueChanged, Preference::Attempts, [&p](int passes) { p.setAttempts(passes); });
    edits(cbx_Process, &QCheckBox::toggled, Preference::Processes, [&p](bool on) { p.setProcesses(on); });
    edits(spn_Process, &QSpinBox::valueChanged, Preference::ProcessesUpdate, [&p](int seconds) { p.setProcessesUpdate(seconds); });
    edits(chbAuto_Free, &QCheckBox::toggled, Preference::AutoFree, [&p](bool on) { p.setAutoFree(on); });
    edits(chbAuto_Free_Silent, &QCheckBox::toggled, Preference::AutoFreeSilent, [&p](bool on) { p.setAutoFreeSilent(on); });
    edits(tbrAuto_Level, &QSlider::valueChanged, Preference::AutoLevel, [&p](int percent) { p.setAutoLevel(percent); });
    edits(tbrAuto_Trigger_Level, &QSlider::valueChanged, Preference::AutoTriggerLevel,
          [&p](int percent) { p.setAutoTriggerLevel(percent); });
    edits(tbrCPU_Threshold, &QSlider::valueChanged, Preference::CpuThreshold, [&p](int percent) { p.setCpuThreshold(percent); });
    connect(btnTest_Auto_Free, &QPushButton::clicked, this, atEdge([this] { automatic.onTestButtonClicked(); }));
    for (QSlider *track : {tbrAuto_Level, tbrAuto_Trigger_Level, tbrCPU_Threshold})
        track->installEventFilter(this);
}

// A level moved with the mouse held or a key held takes effect at each step and is stored
// once, when the user lets go.
bool SettingsPage::eventFilter(QObject *watched, QEvent *event)
{
    const std::pair<QSlider *, Preference> levels[] = {{tbrAuto_Level, Preference::AutoLevel},
                                                       {tbrAuto_Trigger_Level, Preference::AutoTriggerLevel},
                                                       {tbrCPU_Threshold, Preference::CpuThreshold}};
    for (const auto &[track, which] : levels) {
        if (watched != track)
            continue;
        if (controls::isTrackBarHold(event))
            preferences.holdStoring(which);
        else if (controls::isTrackBarRelease(event) || event->type() == QEvent::FocusOut)
            // After the slider has taken the release, so what is stored is its final position.
            QTimer::singleShot(0, this, atEdge([this, which] { preferences.letGo(which); }));
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::show(Preference which)
{
    const Preferences &p = preferences;
    switch (which) {
    case Preference::AutoStart: showChecked(chbAuto_Start, p.autoStart()); break;
    case Preference::UnloadDlls: showChecked(cbx_Unload_DLLs, p.unloadDlls()); break;
    case Preference::Iec:
        showChecked(rb_IEC, p.iec());
        showChecked(rb_SI, !p.iec());
        showAmounts();
        break;
    case Preference::UpdatePeriod:
        showNumber(spnSec, p.updatePeriod());
        lblSec->setText(p.updatePeriod() == 1 ? QStringLiteral("second.") : QStringLiteral("seconds."));
        break;
    case Preference::Attempts:
        if (!showingRunPasses)
            showPasses(p.attempts());
        break;
    case Preference::Processes: showChecked(cbx_Process, p.processes()); break;
    case Preference::ProcessesUpdate: showNumber(spn_Process, p.processesUpdate()); break;
    case Preference::AutoFree: showChecked(chbAuto_Free, p.autoFree()); break;
    case Preference::AutoFreeSilent: showChecked(chbAuto_Free_Silent, p.autoFreeSilent()); break;
    case Preference::AutoLevel:
        showNumber(tbrAuto_Level, p.autoLevel());
        lblAuto_Level->setText(percentText(p.autoLevel()));
        break;
    case Preference::AutoTriggerLevel:
        showNumber(tbrAuto_Trigger_Level, p.autoTriggerLevel());
        lblAuto_Level_Trigger->setText(percentText(p.autoTriggerLevel()));
        break;
    case Preference::CpuThreshold:
        showNumber(tbrCPU_Threshold, p.cpuThreshold());
        lblCPU_Threshold->setText(percentText(p.cpuThreshold()));
        break;
    case Preference::TargetRam:
    case Preference::MonitorView:
    case Preference::GlobalFont: break;
    }
}

void SettingsPage::showAll()
{
    for (const Preference which :
         {Preference::AutoStart, Preference::UnloadDlls, Preference::Iec, Preference::UpdatePeriod, Preference::Attempts,
          Preference::Processes, Preference::ProcessesUpdate, Preference::AutoFree, Preference::AutoFreeSilent,
          Preference::AutoLevel, Preference::AutoTriggerLevel, Preference::CpuThreshold})
        show(which);
}

void SettingsPage::showAmounts()
{
    const QString suffix = unitSuffix(memory.displayUnits());
    lblAutoRAMtoFree->setText(QString::number(automatic.automaticAmount()) + suffix);
    lblRAMTrigger->setText(QString::number(automatic.triggerAmount()) + suffix);
}

void SettingsPage::showPasses(int passes)
{
    showNumber(spnAtempts, passes);
    lblttempts->setText(passes == 1 ? QStringLiteral("attempt to free target RAM.")
                                    : QStringLiteral("attempts to free target RAM."));
}

} // namespace quellix
