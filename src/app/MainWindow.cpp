#include "app/MainWindow.h"

#include "log/LogTableModel.h"
#include "monitor/ScopeWidget.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "processes/ProcessTableModel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

namespace quellix {

TfrmQLmain::TfrmQLmain(Application &application, const QString &programPath, const QStringList &parameters)
    : app(application)
    , m_programPath(programPath)
    , m_parameters(parameters)
    , m_logModel(std::make_unique<LogTableModel>())
    , m_processModel(std::make_unique<ProcessTableModel>())
{
    buildWindow();
    connectHandlers();
    app.onException = [this](const std::exception &error) { appEventsException(error); };
    tmrUsage->start();
    tmr_Process->start();
}

TfrmQLmain::~TfrmQLmain()
{
    FormDestroy();
    app.onException = nullptr;
}

void TfrmQLmain::connectHandlers()
{
    connect(tmrUsage, &QTimer::timeout, this, &TfrmQLmain::tmrUsageTimer);
    connect(tmrCheckCPU, &QTimer::timeout, this, &TfrmQLmain::tmrCheckCPUTimer);
    connect(tmr_Process, &QTimer::timeout, this, &TfrmQLmain::tmr_ProcessTimer);

    connect(spnSec, &QSpinBox::valueChanged, this, &TfrmQLmain::spnSecChange);
    connect(rb_IEC, &QRadioButton::toggled, this, [this](bool on) { if (on) rb_IECClick(); });
    connect(rb_SI, &QRadioButton::toggled, this, [this](bool on) { if (on) rb_SIClick(); });

    connect(chbFreeRAM, &QCheckBox::toggled, this, &TfrmQLmain::chbFreeRAMClick);
    connect(chbUsedRAM, &QCheckBox::toggled, this, &TfrmQLmain::chbUsedRAMClick);
    connect(chbCPU, &QCheckBox::toggled, this, &TfrmQLmain::chbCPUClick);

    connect(btnFreeRAM, &QPushButton::clicked, this, &TfrmQLmain::btnFreeRAMClick);
    connect(btn_Abort, &QPushButton::clicked, this, &TfrmQLmain::btn_AbortClick);
    connect(tbrTarget, &QSlider::valueChanged, this, &TfrmQLmain::tbrTargetChange);
    tbrTarget->installEventFilter(this);
    connect(spnAtempts, &QSpinBox::valueChanged, this, &TfrmQLmain::spnAtemptsChange);

    connect(cbx_Process, &QCheckBox::toggled, this, &TfrmQLmain::cbx_ProcessClick);
    connect(spn_Process, &QSpinBox::valueChanged, this, &TfrmQLmain::spn_ProcessChange);
    connect(grd_Process, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pop_Sort->popup(grd_Process->viewport()->mapToGlobal(at)); });
    connect(grd_Log, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pop_Log->popup(grd_Log->viewport()->mapToGlobal(at)); });
}

bool TfrmQLmain::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tbrTarget && event->type() == QEvent::MouseButtonRelease) {
        // Let the slider take the release first, so the stored target is its final position.
        const bool handled = QWidget::eventFilter(watched, event);
        QTimer::singleShot(0, this, &TfrmQLmain::tbrTargetMouseUp);
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmQLmain::setTimerEnabled(QTimer *timer, bool enabled)
{
    // Only a change of the enabled state restarts the wait.
    if (enabled && !timer->isActive())
        timer->start();
    else if (!enabled)
        timer->stop();
}

void TfrmQLmain::FormCreate()
{
    busy = true;
    try {
        m_programFolder = QFileInfo(m_programPath).absolutePath() + '/';
        LoadLogFile();
        ThemeColouring();
        UpdateTotalRAMCaption();
        abortFlag = false;
        ValidateSettings();
        ApplySettings();
        pg_RAM->setCurrentWidget(tab_FreeMemory);
        RefreshProcessTable();
        SortProcessTable(0, false);
        UpdateTotalRAMCaption();
        UpdateTargetCaption();
        scpGraph->setActive(true);
        tmrCheckCPU->start();
        pnlAbout->setTitle(QStringLiteral("About Quellix Pro (version %1)").arg(QStringLiteral(QUELLIX_FILE_VERSION)));
    } catch (const std::exception &error) {
        busy = false; // the handlers stay usable after a failed start
        appEventsException(error);
        // An unattended start must not wait for ever for someone to end it.
        if (!m_parameters.isEmpty())
            app.requestTerminate();
        return;
    }
    busy = false;
    try {
        if (ExamineCommandLine(m_parameters))
            app.requestTerminate();
    } catch (const std::exception &error) {
        appEventsException(error);
    }
}

void TfrmQLmain::FormDestroy()
{
    SaveLogFile();
}

bool TfrmQLmain::ApplySettings()
{
    if (!ReadSettings(m_settings)) {
        dialogs().message(this, QStringLiteral("Unable to access Quellix settings."));
        return false;
    }
    tbrTarget->setValue(m_settings.targetRam);
    tbrAuto_Level->setValue(m_settings.autoLevel);
    tbrAuto_Trigger_Level->setValue(m_settings.autoTriggerLevel);
    tbrCPU_Threshold->setValue(m_settings.cpuThreshold);
    spnSec->setValue(m_settings.updatePeriod);
    spnAtempts->setValue(m_settings.attempts);
    // "Global Font" stays in the record; nothing shows it.
    cbx_Unload_DLLs->setChecked(m_settings.unloadDlls);
    chbAuto_Start->setChecked(m_settings.autoStart);
    chbAuto_Free->setChecked(m_settings.autoFree);
    chbAuto_Free_Silent->setChecked(m_settings.autoFreeSilent);
    ApplyMonitorView(m_settings.monitorView);
    units = m_settings.iec ? DisplayUnits::IEC : DisplayUnits::SI;
    (m_settings.iec ? rb_IEC : rb_SI)->setChecked(true);
    cbx_Process->setChecked(m_settings.processes);
    tmr_Process->setInterval(m_settings.processesUpdate * 1000);
    setTimerEnabled(tmr_Process, m_settings.processes);
    spn_Process->setValue(m_settings.processesUpdate);
    return true;
}

void TfrmQLmain::ThemeColouring()
{
    // The panel colour is the page control's; the skin's fixed colours do the rest.
    const QString panelColour = QStringLiteral("#515151");
    setStyleSheet(QStringLiteral(
        "QWidget#frmQLmain, QWidget#frmQLmain QWidget { background-color: %1; color: #FFFFFF;"
        " font-family: Tahoma; font-size: 8pt; }"
        "QFrame#skn_Form { border: 1px solid black; }"
        "QGroupBox { border: 1px solid #8A8A8A; margin-top: 14px; font-weight: bold; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; }"
        "QProgressBar { border: 1px solid #8A8A8A; text-align: center; color: #FFFFFF; }"
        "QProgressBar::chunk { background-color: #4682B4; }"
        "QTableView { background-color: #FFFFFF; color: #000000; gridline-color: #C0C0C0; }"
        "QHeaderView::section { background-color: #6A6A6A; color: #FFFFFF; }"
        "QToolTip { background-color: #C0C0C0; color: #000000; border-radius: 6px; }")
                      .arg(panelColour));
}

void TfrmQLmain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        ApplySettings();
}

void TfrmQLmain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Restoring the minimised window makes it visible again, as showing it does.
    if (event->type() == QEvent::WindowStateChange
        && (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized)
        && !isMinimized() && isVisible())
        ApplySettings();
}

void TfrmQLmain::closeEvent(QCloseEvent *event)
{
    // Closing never ends the program. With no tray icon to come back from, the window is
    // minimised rather than hidden, so it stays reachable.
    event->ignore();
    showMinimized();
}

void TfrmQLmain::appEventsException(const std::exception &error)
{
    dialogs().message(this, QStringLiteral("Quellix Pro has encountered an error:\r\n\r\n")
                                + QString::fromLocal8Bit(error.what()));
}

} // namespace quellix
