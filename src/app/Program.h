#pragma once

#include "app/CommandLine.h"
#include "app/TrayShell.h"
#include "freeing/RunWindow.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace quellix {

class Application;
class AutomaticFreeing;
class CleaningLog;
class CpuLoad;
class FreeRun;
class MainWindow;
class MemoryFigures;
class Preferences;
class ProcessTable;
enum class Preference;
class SystemEntries;
class UsageGraph;

// The running program: the settings and the models made at once, the tray icon for a start
// that stays, the window made when it is first shown; the start-up and the end.
class Program : public QObject, private RunWindow, private TrayWindow {
    Q_OBJECT

public:
    // programPath: the running program file; its folder holds the cleaning log.
    // parameters: the command line after the program's name, examined once by startUp.
    // displayReached: false when no display can be reached, so that a run asked to show its
    // window runs as a silent one.
    Program(Application &application, const QString &programPath, const QStringList &parameters = {},
            bool displayReached = true);
    ~Program() override;

    void startUp();
    // Saves the log; once, however often it is called (the end of the program, the destructor).
    void shutDown();
    // How the command line went, complete once shutDown has saved the log.
    const CommandLineOutcome &commandLineOutcome() const { return outcome; }
    // A second start asked this copy to come forward.
    void comeForward();
    // Whether the start leaves the window hidden: only when a tray can bring it back.
    bool startsHidden() const;
    // The manual beside the program.
    QString manualPath() const;
    const QString &programFolder() const { return folder; }

    // The window, made now if it was not yet.
    MainWindow &window();
    bool hasWindow() const { return mainWindow != nullptr; }
    bool hasTrayShell() const { return trayShell != nullptr; }

    Preferences &preferences() { return *settings; }
    MemoryFigures &memory() { return *memoryFigures; }
    CpuLoad &cpu() { return *cpuLoad; }
    UsageGraph &graph() { return *usageGraph; }
    CleaningLog &cleaningLog() { return *log; }
    ProcessTable &processes() { return *processTable; }
    FreeRun &freeRun() { return *run; }
    AutomaticFreeing &automatic() { return *automaticFreeing; }
    // Made only for a start without parameters, which stays.
    TrayShell &tray() { return *trayShell; }

private:
    void connectModels();
    void startModels();
    void applyStoredSettings();
    void runStarted();
    void runFinished();
    void showStoreFailure(Preference which);
    void appEventsException(const std::exception &error);
    bool isWindowShown() const override;
    void showMemoryTab() override;
    void hideToTray() override;
    QWidget *windowIfMade() const override;
    QWidget &windowMade() override;

    Application &app;
    const QString programPath;
    const QStringList parameters;
    const bool displayReached;
    // Started for a silent run: no window and no tray icon are ever made.
    const bool silentRun;
    QString folder;
    CommandLineOutcome outcome;
    bool logSavedAtEnd = false;
    // Showing the window during a run applies the settings once the run is over.
    bool settingsWaiting = false;

    std::unique_ptr<Preferences> settings;
    std::unique_ptr<CleaningLog> log;
    std::unique_ptr<MemoryFigures> memoryFigures;
    std::unique_ptr<CpuLoad> cpuLoad;
    std::unique_ptr<UsageGraph> usageGraph;
    std::unique_ptr<ProcessTable> processTable;
    std::unique_ptr<FreeRun> run;
    std::unique_ptr<AutomaticFreeing> automaticFreeing;
    std::unique_ptr<SystemEntries> systemEntries;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<TrayShell> trayShell;
};

} // namespace quellix
