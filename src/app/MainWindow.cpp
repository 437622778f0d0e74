#include "app/MainWindow.h"

#include "app/AboutPage.h"
#include "app/CommandLine.h"
#include "app/ProductArt.h"
#include "app/RunResultNotice.h"
#include "app/SystemEntries.h"
#include "app/TrayShell.h"
#include "common/HandlerEdge.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRamControls.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "platform/ProgramFiles.h"
#include "processes/ProcessTable.h"
#include "settings/SystemEntries.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QProgressBar>
#include <QTabWidget>
#include <QTimer>

namespace quellix {
namespace {

constexpr int designedHeight = 408;
constexpr int designedMinimumWidth = 603;

// A run that cannot show its window runs as a silent one.
bool runsSilently(const QStringList &parameters, bool displayReached)
{
    const CommandLineRequest request = parseCommandLine(parameters);
    return request.runsSilently() || (request.runs() && !displayReached);
}

} // namespace

MainWindow::MainWindow(Application &application, const QString &programPath, const QStringList &parameters,
                       bool displayReached)
    : app(application)
    , m_programPath(programPath)
    , m_parameters(parameters)
    , displayReached(displayReached)
    , silentRun(runsSilently(parameters, displayReached))
{
    setObjectName(QStringLiteral("frmQLmain"));
    m_memory = std::make_unique<MemoryFigures>(this, busy);
    m_cpu = std::make_unique<CpuLoad>(this, busy);
    m_graph = std::make_unique<UsageGraph>(this);
    m_log = std::make_unique<CleaningLog>(this);
    m_log->showSaveFailures(parameters.isEmpty());
    m_processes = std::make_unique<ProcessTable>(this);
    m_freeRam = std::make_unique<FreeRamControls>(this, busy, *m_memory, *m_log);
    m_automatic = std::make_unique<AutomaticFreeing>(this, busy, *m_memory, *m_freeRam, static_cast<RunWindow &>(*this));
    m_systemEntries = std::make_unique<SystemEntries>(this, busy, m_programPath);
    m_about = std::make_unique<AboutPage>(this);
    m_tray = std::make_unique<TrayShell>(*this, app, *m_automatic);
    if (!silentRun)
        setWindowIcon(programIcon());
    buildFrame();
    connectParts();
    app.onException = [this](const std::exception &error) { appEventsException(error); };
}

MainWindow::~MainWindow()
{
    shutDown();
    app.onException = nullptr;
}

void MainWindow::connectParts()
{
    connect(m_memory.get(), &MemoryFigures::memorySampled, m_graph.get(), &UsageGraph::memorySampled);
    connect(m_memory.get(), &MemoryFigures::totalCaptionChanged, m_graph.get(), &UsageGraph::setTotalCaption);
    connect(m_memory.get(), &MemoryFigures::memorySampled, m_tray.get(),
            [this](qint32, const MemorySnapshot &snapshot, DisplayUnits units) {
                m_tray->showTooltip(snapshot, units);
                m_tray->keepWindowReachable();
            });
    connect(m_memory.get(), &MemoryFigures::displayUnitsChanged, this, atEdge([this] {
                m_freeRam->UpdateTargetCaption();
                m_automatic->UpdateAutoLevelAmount();
                m_automatic->TriggerLevelChanged();
            }));
    connect(m_cpu.get(), &CpuLoad::cpuChecked, m_automatic.get(),
            atEdge([this](int barValue) { m_automatic->cpuChecked(barValue); }));
    connect(m_cpu.get(), &CpuLoad::loadShown, m_graph.get(), &UsageGraph::cpuLoadShown);
    connect(m_freeRam.get(), &FreeRamControls::targetChanged, m_graph.get(), &UsageGraph::setBaseLine);
    connect(m_freeRam.get(), &FreeRamControls::runStarted, this, atEdge([this] { runStarted(); }));
    connect(m_freeRam.get(), &FreeRamControls::runFinished, this, atEdge([this] { runFinished(); }));
    connect(m_automatic.get(), &AutomaticFreeing::trayRunEnded, this,
            atEdge([this](const QString &line) { announceTrayRunResult(*m_tray->icon(), line); }));
    // A log-out or `kill` cannot wait for a long run: the run stops as Abort would, its entry
    // is completed and saved, and the program ends.
    connect(&app, &Application::endSignalled, m_freeRam.get(), [this] { m_freeRam->endRunNow(); });
}

void MainWindow::runStarted()
{
    m_memory->pauseSampling();
    m_cpu->pauseChecking();
    m_processes->pauseRefresh();
    pg_RAM->setEnabled(false);
}

void MainWindow::runFinished()
{
    pg_RAM->setEnabled(true);
    m_memory->resumeSampling();
    m_cpu->startChecking();
    m_processes->ApplyProcessSwitch();
    // After the run has completed its entry, whose amounts are in the run's own unit.
    if (settingsWaiting) {
        settingsWaiting = false;
        QTimer::singleShot(0, this, atEdge([this] { ApplySettings(); }));
    }
}

void MainWindow::startUp()
{
    busy.set(true);
    try {
        m_programFolder = programFolderOf(m_programPath);
        m_log->setFilePath(cleaningLogPath(m_programFolder));
        m_log->LoadLogFile();
        if (!silentRun && !startsHidden())
            makeLooks();
        m_memory->UpdateTotalRAMCaption();
        UpdateInstallRecord(m_programFolder);
        ValidateSettings();
        ApplySettings();
        m_automatic->resetIdleTicks();
        pg_RAM->setCurrentWidget(tab_FreeMemory);
        m_processes->RefreshProcessTable();
        m_processes->SortProcessTable(0, false);
        m_memory->UpdateTotalRAMCaption();
        m_freeRam->UpdateTargetCaption();
        m_automatic->UpdateAutoLevelAmount();
        m_automatic->UpdateTriggerAmount();
        m_automatic->CopyCpuLoad(m_cpu->loadBar()->value());
        m_automatic->CpuThresholdChanged();
        m_graph->start();
        m_systemEntries->bringEntriesInLine(m_programFolder);
        m_cpu->startChecking();
        m_about->setManual(manualPath());
        m_about->showVersionCaption();
    } catch (const std::exception &error) {
        busy.set(false); // the handlers stay usable after a failed start
        appEventsException(error);
        // An unattended start must not wait for ever for someone to end it.
        if (!m_parameters.isEmpty()) {
            app.requestTerminate();
            m_outcome.failed = true;
        }
        return;
    }
    busy.set(false);
    try {
        if (ExamineCommandLine(m_parameters))
            app.requestTerminate();
    } catch (const std::exception &error) {
        appEventsException(error);
        m_outcome.failed = true;
    }
}

void MainWindow::shutDown()
{
    if (logSavedAtEnd)
        return;
    logSavedAtEnd = true;
    const bool waiting = m_log->hasUnsavedChanges();
    QString error;
    if (m_log->saveAtEnd(error))
        m_outcome.entryUnsaved = false;
    else if (m_outcome.entryUnsaved)
        sayOnStandardError(QStringLiteral("the run's entry could not be saved in the cleaning log %1")
                               .arg(m_log->filePath()));
    else if (waiting)
        sayOnStandardError(QStringLiteral("the new entries of the cleaning log could not be saved: %1").arg(error));
}

bool MainWindow::ApplySettings()
{
    // A run's parameters are its own: what showing the window would change waits for its end.
    if (m_freeRam->isRunning()) {
        settingsWaiting = true;
        return true;
    }
    if (!ReadSettings(m_settings)) {
        dialogs().message(this, QStringLiteral("Unable to access Quellix settings."));
        return false;
    }
    m_freeRam->applyTarget(m_settings);
    m_automatic->applyLevels(m_settings);
    m_memory->applyPeriod(m_settings);
    m_freeRam->applyAttempts(m_settings);
    // "Global Font" stays in the record; nothing shows it.
    m_systemEntries->applyUnloadDlls(m_settings);
    m_systemEntries->applyAutoStart(m_settings);
    m_automatic->applySwitches(m_settings);
    m_graph->applySettings(m_settings);
    m_memory->applyUnits(m_settings);
    m_processes->applySettings(m_settings);
    return true;
}

void MainWindow::ThemeColouring()
{
    // The panel colour is the page control's; the skin's fixed colours do the rest. The
    // banner of a run keeps its own large bold font.
    const QString panelColour = QStringLiteral("#515151");
    setStyleSheet(QStringLiteral(
        "QWidget#frmQLmain, QWidget#frmQLmain QWidget { background-color: %1; color: #FFFFFF;"
        " font-family: Tahoma; font-size: 8pt; }"
        "QWidget#frmQLmain QLabel#pnlFreeing_RAM { font-size: 14pt; font-weight: bold; }"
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

void MainWindow::makeLooks()
{
    looksMade = true;
    ThemeColouring();
    applySizeRule();
}

void MainWindow::applySizeRule()
{
    ensurePolished();
    const QSize needed = layout()->totalMinimumSize();
    const int height = std::max(designedHeight, needed.height());
    setMinimumSize(std::max(designedMinimumWidth, needed.width()), height);
    setMaximumHeight(height);
    resize(std::max(width(), minimumWidth()), height);
}

void MainWindow::comeForward()
{
    m_tray->restoreFromTray();
}

bool MainWindow::startsHidden() const
{
    return m_tray->hasTray();
}

bool MainWindow::isWindowShown() const
{
    return m_tray->isShowing();
}

void MainWindow::showMemoryTab()
{
    // A run's progress must be seen: a window minimised before is brought back.
    m_tray->restoreFromTray();
    pg_RAM->setCurrentWidget(tab_FreeMemory);
    repaint();
}

void MainWindow::hideToTray()
{
    m_tray->hideToTray();
}

QString MainWindow::manualPath() const
{
    return m_programFolder + QStringLiteral("Quellix Pro.html");
}

void MainWindow::onHelpClicked()
{
    openOnDesktop(manualPath());
}

void MainWindow::setVisible(bool visible)
{
    // Made before the window is first mapped, so the window manager sees it with its final
    // size and style, as if they had been made at creation.
    if (visible && !looksMade && !silentRun)
        makeLooks();
    QWidget::setVisible(visible);
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Centred on the primary screen the first time it is shown.
    if (!placed && !event->spontaneous()) {
        placed = true;
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
    if (!event->spontaneous())
        ApplySettings();
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    // Restoring the minimised window makes it visible again, as showing it does.
    if ((static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized) && !isMinimized()
        && isVisible())
        ApplySettings();
    // With a tray, minimising hides the window there; once the state change is done with.
    if (isMinimized() && m_tray->hasTray())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                m_tray->hideToTray();
        });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // With a tray, closing puts the window there. Without one, a closed window could never be
    // reached again, so closing ends the program as "Exit Quellix Pro" does.
    event->ignore();
    if (m_tray->hasTray())
        m_tray->hideToTray();
    else
        app.requestTerminate();
}

void MainWindow::appEventsException(const std::exception &error)
{
    dialogs().message(this, QStringLiteral("Quellix Pro has encountered an error:\r\n\r\n")
                                + QString::fromLocal8Bit(error.what()));
}

} // namespace quellix
