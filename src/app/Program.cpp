#include "app/Program.h"

#include "app/CommandLineRun.h"
#include "app/MainWindow.h"
#include "app/ProgramParts.h"
#include "app/SystemEntries.h"
#include "app/TrayShell.h"
#include "desktop/Application.h"
#include "desktop/Dialogs.h"
#include "desktop/HandlerEdge.h"
#include "freeing/AutomaticFreeing.h"
#include "freeing/FreeRun.h"
#include "log/CleaningLog.h"
#include "look/DesignedFonts.h"
#include "monitor/CpuLoad.h"
#include "monitor/MemoryFigures.h"
#include "monitor/UsageGraph.h"
#include "processes/ProcessTable.h"
#include "settings/OutsideEntries.h"
#include "settings/Preferences.h"
#include "storage/ProgramFiles.h"
#include "system/Console.h"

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

Program::Program(Application &application, ProgramParts &programParts, const QString &path,
    const QStringList &commandLine, bool display)
    : app(application)
    , parts(programParts)
    , programPath(path)
    , parameters(commandLine)
    , displayReached(display)
    , silentRun(runsSilently(commandLine, display))
{
    parts.shell->makeWindowWith([this] { return makeWindow(); });
    // A start with parameters ends after them: the tray is the place of a copy that stays,
    // and one may be running beside it already.
    if (parameters.isEmpty())
        parts.shell->showInTray(*parts.automatic);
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
    Preferences *settings = parts.preferences.get();
    MemoryFigures *memory = parts.memory.get();
    CpuLoad *cpu = parts.cpu.get();
    FreeRun *run = parts.freeRun.get();
    AutomaticFreeing *automatic = parts.automatic.get();
    connect(settings, &Preferences::storeFailed, this, &Program::showStoreFailure);
    // A window of a plain start shows a failed save of the log in a box; an unattended start
    // tells it on standard error and in its exit status instead (see shutDown).
    if (parameters.isEmpty())
        connect(parts.log.get(), &CleaningLog::saveFailed, this, [](const QString &reason) {
            dialogs().message(nullptr,
                QStringLiteral("Unable to save the cleaning log; its new entries wait for the "
                               "next save.\r\n\r\n")
                    + reason);
        });
    connect(memory, &MemoryFigures::memorySampled, parts.graph.get(), &UsageGraph::memorySampled);
    connect(cpu, &CpuLoad::loadShown, parts.graph.get(), &UsageGraph::cpuLoadShown);
    connect(memory, &MemoryFigures::displayUnitsChanged, this, reportingErrors([run, settings, automatic] {
        run->updateTargetCaption();
        settings->raiseCpuThresholdFloor();
        automatic->updateAmounts();
    }));
    connect(cpu, &CpuLoad::cpuChecked, automatic,
        reportingErrors([automatic](int barValue) { automatic->cpuChecked(barValue); }));
    connect(run, &FreeRun::runStarted, this, reportingErrors([this] { runStarted(); }));
    connect(run, &FreeRun::runFinished, this, reportingErrors([this] { runFinished(); }));
    // A log-out or `kill` cannot wait for a long run: the run stops as Abort would, its entry
    // is completed and saved, and the program ends.
    connect(&app, &Application::endSignalled, run, [run] { run->endRunNow(); });
    if (!parameters.isEmpty())
        return;
    TrayShell *shell = parts.shell.get();
    connect(memory, &MemoryFigures::memorySampled, shell, &TrayShell::memorySampled);
    connect(automatic, &AutomaticFreeing::trayRunEnded, shell,
        reportingErrors([shell](const QString &head, const QString &line) { shell->announceRunResult(head, line); }));
    // A run from the window whose window was put away meanwhile: its result would go unseen.
    connect(run, &FreeRun::resultReady, shell, reportingErrors([run, shell](const QString &line) {
        if (run->request().origin == RunRequest::Origin::Window && !shell->isShowing())
            shell->announceRunResult(run->resultHead(), line);
    }));
}

void Program::runStarted()
{
    parts.memory->sampleThroughRun();
    parts.cpu->sampleThroughRun();
    parts.processes->pauseRefresh();
}

void Program::runFinished()
{
    parts.memory->resumeSampling();
    parts.cpu->startChecking();
    parts.processes->followProcessSwitch();
    // After the run has completed its entry, whose amounts are in the run's own unit.
    if (settingsWaiting) {
        settingsWaiting = false;
        QTimer::singleShot(0, this, reportingErrors([this] { applyStoredSettings(); }));
    }
}

void Program::startUp()
{
    try {
        folder = programFolderOf(programPath);
        parts.log->setFilePath(preparedCleaningLogPath(folder));
        parts.log->loadFile();
        // Shown as it stands should a later step fail.
        parts.memory->updateTotalCaption();
        updateInstallRecord(folder);
        if (!parts.preferences->loadAtStart())
            dialogs().message(parts.shell->windowIfMade(), QStringLiteral("Unable to access Quellix settings."));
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
        CommandLineRun(app, {*parts.preferences, *parts.memory, *parts.cpu, *parts.freeRun, *parts.shell}, outcome)
            .examine(parameters, displayReached);
    } catch (const std::exception &error) {
        appEventsException(error);
        outcome.failed = true;
    }
}

void Program::startModels()
{
    parts.memory->followSettings();
    parts.processes->followSettings();
    // A run that shows no window has nobody to show the table to, and a machine may have tens
    // of thousands of processes to read.
    if (!silentRun) {
        parts.processes->refresh();
        parts.processes->sort(0, false);
    }
    parts.memory->updateTotalCaption();
    parts.freeRun->updateTargetCaption();
    parts.automatic->updateAmounts();
    systemEntries = std::make_unique<SystemEntries>(*parts.preferences, programPath);
    systemEntries->bringEntriesInLine(folder);
    parts.cpu->startChecking();
}

void Program::shutDown()
{
    if (logSavedAtEnd)
        return;
    logSavedAtEnd = true;
    CleaningLog &log = *parts.log;
    const bool waiting = log.hasUnsavedChanges();
    QString error;
    if (log.saveAtEnd(error))
        outcome.entryUnsaved = false;
    else if (outcome.entryUnsaved)
        sayOnStandardError(
            QStringLiteral("the run's entry could not be saved in the cleaning log %1: %2").arg(log.filePath(), error));
    else if (waiting)
        sayOnStandardError(QStringLiteral("the new entries of the cleaning log could not be saved: %1").arg(error));
}

void Program::applyStoredSettings()
{
    // A run's parameters are its own: what showing the window would change waits for its end.
    if (parts.freeRun->isRunning()) {
        settingsWaiting = true;
        return;
    }
    if (!parts.preferences->reload())
        dialogs().message(parts.shell->windowIfMade(), QStringLiteral("Unable to access Quellix settings."));
}

void Program::showStoreFailure(Preference which)
{
    const QString text = Preferences::storeFailureText(which);
    if (!text.isEmpty())
        dialogs().message(parts.shell->windowIfMade(), text);
}

std::unique_ptr<MainWindow> Program::makeWindow()
{
    needDesignedFonts();
    auto window = std::make_unique<MainWindow>(WindowModels{*parts.preferences, *parts.memory, *parts.cpu, *parts.graph,
        *parts.log, *parts.processes, *parts.freeRun, *parts.automatic, manualPath()});
    connect(window.get(), &MainWindow::shownAgain, this, reportingErrors([this] { applyStoredSettings(); }));
    return window;
}

void Program::comeForward()
{
    // A start with parameters ends after them; it has no window to bring forward.
    if (parameters.isEmpty())
        parts.shell->restoreFromTray();
}

QString Program::manualPath() const
{
    return folder + QStringLiteral("Quellix Pro.html");
}

void Program::appEventsException(const std::exception &error)
{
    dialogs().message(parts.shell->windowIfMade(),
        QStringLiteral("Quellix Pro has encountered an error:\r\n\r\n") + QString::fromLocal8Bit(error.what()));
}

} // namespace quellix
