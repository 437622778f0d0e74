#include "app/Program.h"

#include "app/CommandLineRun.h"
#include "app/MainWindow.h"
#include "app/RunResultNotice.h"
#include "app/SystemEntries.h"
#include "desktop/HandlerEdge.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "desktop/Application.h"
#include "system/Console.h"
#include "look/DesignedFonts.h"
#include "desktop/Dialogs.h"
#include "storage/ProgramFiles.h"
#include "processes/ProcessTable.h"
#include "settings/Preferences.h"
#include "settings/OutsideEntries.h"

#include <QTimer>

namespace quellix {
namespace {

// A run that cannot show its window runs as a silent one.
bool runsSilently(const QStringList &parameters, bool displayReached)
{
    const CommandLineRequest request = parseCommandLine(parameters);
    return request.runsSilently() || (request.runs() && !displayReached);
}

} // namespace

Program::Program(Application &application, const QString &path, const QStringList &commandLine, bool display)
    : app(application)
    , programPath(path)
    , parameters(commandLine)
    , displayReached(display)
    , silentRun(runsSilently(commandLine, display))
    , settings(std::make_unique<Preferences>())
    , log(std::make_unique<CleaningLog>())
{
    memoryFigures = std::make_unique<MemoryFigures>(*settings);
    cpuLoad = std::make_unique<CpuLoad>();
    usageGraph = std::make_unique<UsageGraph>();
    processTable = std::make_unique<ProcessTable>(*settings);
    run = std::make_unique<FreeRun>(*settings, *memoryFigures, *log);
    automaticFreeing = std::make_unique<AutomaticFreeing>(*settings, *memoryFigures, *run, static_cast<RunWindow &>(*this));
    // A start with parameters ends after them: the tray is the place of a copy that stays,
    // and one may be running beside it already.
    if (parameters.isEmpty())
        trayShell = std::make_unique<TrayShell>(static_cast<TrayWindow &>(*this), app, *automaticFreeing);
    connectModels();
    app.onException = [this](const std::exception &error) { appEventsException(error); };
}

Program::~Program()
{
    shutDown();
    app.onException = nullptr;
}

void Program::connectModels()
{
    connect(settings.get(), &Preferences::storeFailed, this, &Program::showStoreFailure);
    // A window of a plain start shows a failed save of the log in a box; an unattended start
    // tells it on standard error and in its exit status instead (see shutDown).
    if (parameters.isEmpty())
        connect(log.get(), &CleaningLog::saveFailed, this, [](const QString &reason) {
            dialogs().message(nullptr, QStringLiteral("Unable to save the cleaning log; its new entries wait for the "
                                                      "next save.\r\n\r\n")
                                           + reason);
        });
    connect(memoryFigures.get(), &MemoryFigures::memorySampled, usageGraph.get(), &UsageGraph::memorySampled);
    connect(cpuLoad.get(), &CpuLoad::loadShown, usageGraph.get(), &UsageGraph::cpuLoadShown);
    connect(memoryFigures.get(), &MemoryFigures::displayUnitsChanged, this, atEdge([this] {
                run->updateTargetCaption();
                settings->raiseCpuThresholdFloor();
                automaticFreeing->updateAmounts();
            }));
    connect(cpuLoad.get(), &CpuLoad::cpuChecked, automaticFreeing.get(),
            atEdge([this](int barValue) { automaticFreeing->cpuChecked(barValue); }));
    connect(run.get(), &FreeRun::runStarted, this, atEdge([this] { runStarted(); }));
    connect(run.get(), &FreeRun::runFinished, this, atEdge([this] { runFinished(); }));
    // A log-out or `kill` cannot wait for a long run: the run stops as Abort would, its entry
    // is completed and saved, and the program ends.
    connect(&app, &Application::endSignalled, run.get(), [this] { run->endRunNow(); });
    if (!trayShell)
        return;
    connect(memoryFigures.get(), &MemoryFigures::memorySampled, trayShell.get(),
            [this](qint32, const MemorySnapshot &snapshot, DisplayUnits units) {
                trayShell->showTooltip(snapshot, units);
                trayShell->keepWindowReachable();
            });
    connect(automaticFreeing.get(), &AutomaticFreeing::trayRunEnded, this,
            atEdge([this](const QString &line) {
                // No icon yet where no tray has appeared: the result stays in the window.
                if (QSystemTrayIcon *icon = trayShell->icon())
                    announceTrayRunResult(*icon, line);
            }));
}

void Program::runStarted()
{
    memoryFigures->sampleThroughRun();
    cpuLoad->pauseChecking();
    processTable->pauseRefresh();
}

void Program::runFinished()
{
    memoryFigures->resumeSampling();
    cpuLoad->startChecking();
    processTable->ApplyProcessSwitch();
    // After the run has completed its entry, whose amounts are in the run's own unit.
    if (settingsWaiting) {
        settingsWaiting = false;
        QTimer::singleShot(0, this, atEdge([this] { applyStoredSettings(); }));
    }
}

void Program::startUp()
{
    try {
        folder = programFolderOf(programPath);
        log->setFilePath(cleaningLogPath(folder));
        log->LoadLogFile();
        // Shown as it stands should a later step fail.
        memoryFigures->UpdateTotalRAMCaption();
        updateInstallRecord(folder);
        if (!settings->loadAtStart())
            dialogs().message(mainWindow.get(), QStringLiteral("Unable to access Quellix settings."));
        startModels();
    } catch (const std::exception &error) {
        appEventsException(error);
        // An unattended start must not wait for ever for someone to end it.
        if (!parameters.isEmpty()) {
            app.requestTerminate();
            outcome.failed = true;
        }
        return;
    }
    try {
        // Parameters end the program once they are done with, a run's after it has ended.
        CommandLineRun(app, *this, outcome).examine(parameters, displayReached);
    } catch (const std::exception &error) {
        appEventsException(error);
        outcome.failed = true;
    }
}

void Program::startModels()
{
    memoryFigures->followSettings();
    processTable->followSettings();
    // A run that shows no window has nobody to show the table to, and a machine may have tens
    // of thousands of processes to read.
    if (!silentRun) {
        processTable->RefreshProcessTable();
        processTable->SortProcessTable(0, false);
    }
    memoryFigures->UpdateTotalRAMCaption();
    run->updateTargetCaption();
    automaticFreeing->updateAmounts();
    systemEntries = std::make_unique<SystemEntries>(*settings, programPath);
    systemEntries->bringEntriesInLine(folder);
    cpuLoad->startChecking();
}

void Program::shutDown()
{
    if (logSavedAtEnd)
        return;
    logSavedAtEnd = true;
    const bool waiting = log->hasUnsavedChanges();
    QString error;
    if (log->saveAtEnd(error))
        outcome.entryUnsaved = false;
    else if (outcome.entryUnsaved)
        sayOnStandardError(QStringLiteral("the run's entry could not be saved in the cleaning log %1: %2").arg(log->filePath(), error));
    else if (waiting)
        sayOnStandardError(QStringLiteral("the new entries of the cleaning log could not be saved: %1").arg(error));
}

void Program::applyStoredSettings()
{
    // A run's parameters are its own: what showing the window would change waits for its end.
    if (run->isRunning()) {
        settingsWaiting = true;
        return;
    }
    if (!settings->reload())
        dialogs().message(mainWindow.get(), QStringLiteral("Unable to access Quellix settings."));
}

void Program::showStoreFailure(Preference which)
{
    const QString text = Preferences::storeFailureText(which);
    if (!text.isEmpty())
        dialogs().message(mainWindow.get(), text);
}

MainWindow &Program::window()
{
    if (!mainWindow) {
        needDesignedFonts();
        mainWindow = std::make_unique<MainWindow>(WindowModels{*settings, *memoryFigures, *cpuLoad, *usageGraph, *log,
                                                               *processTable, *run, *automaticFreeing, manualPath()});
        connect(mainWindow.get(), &MainWindow::shownAgain, this, atEdge([this] { applyStoredSettings(); }));
        connect(mainWindow.get(), &MainWindow::closeRequested, this, [this] {
            // With a tray, closing puts the window there. Without one, a closed window could
            // never be reached again, so closing ends the program as "Exit Quellix Pro" does.
            if (trayShell && trayShell->hasTray())
                trayShell->hideToTray();
            else
                app.requestTerminate();
        });
        connect(mainWindow.get(), &MainWindow::minimised, this, [this] {
            // With a tray, minimising hides the window there; once the state change is done with.
            if (trayShell && trayShell->hasTray())
                QTimer::singleShot(0, mainWindow.get(), [this] {
                    if (mainWindow->isMinimized())
                        trayShell->hideToTray();
                });
        });
    }
    return *mainWindow;
}

QWidget *Program::windowIfMade() const
{
    return mainWindow.get();
}

QWidget &Program::windowMade()
{
    return window();
}

void Program::comeForward()
{
    if (trayShell)
        trayShell->restoreFromTray();
}

bool Program::startsHidden() const
{
    return trayShell && trayShell->hasTray();
}

bool Program::isWindowShown() const
{
    return trayShell && trayShell->isShowing();
}

void Program::showMemoryTab()
{
    // A run's progress must be seen: a window minimised before is brought back.
    if (trayShell)
        trayShell->restoreFromTray();
    window().showMemoryTab();
}

void Program::hideToTray()
{
    if (trayShell)
        trayShell->hideToTray();
}

QString Program::manualPath() const
{
    return folder + QStringLiteral("Quellix Pro.html");
}

void Program::appEventsException(const std::exception &error)
{
    dialogs().message(mainWindow.get(), QStringLiteral("Quellix Pro has encountered an error:\r\n\r\n")
                                          + QString::fromLocal8Bit(error.what()));
}

} // namespace quellix
