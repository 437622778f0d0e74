#pragma once

#include "app/CommandLine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace quellix {

class Application;
class MainWindow;
enum class Preference;
struct ProgramParts;
class SystemEntries;

// The running program: connects the parts, starts them, makes the window's recipe and decides
// the tray icon for a start that stays; the start-up and the end.
class Program : public QObject {
    Q_OBJECT

public:
    // parts: made before the program and kept beyond it.
    // programPath: the running program file; its folder holds the cleaning log.
    // parameters: the command line after the program's name, examined once by startUp.
    // displayReached: false when no display can be reached, so that a run asked to show its
    // window runs as a silent one.
    Program(Application &application, ProgramParts &parts, const QString &programPath,
        const QStringList &parameters = {}, bool displayReached = true);
    ~Program() override;

    void startUp();
    // Saves the log; once, however often it is called (the end of the program, the destructor).
    void shutDown();
    // How the command line went, complete once shutDown has saved the log.
    const CommandLineOutcome &commandLineOutcome() const { return outcome; }
    // A second start asked this copy to come forward.
    void comeForward();

private:
    void connectModels();
    void startModels();
    std::unique_ptr<MainWindow> makeWindow();
    QString manualPath() const;
    void applyStoredSettings();
    void runStarted();
    void runFinished();
    void showStoreFailure(Preference which);
    void appEventsException(const std::exception &error);

    Application &app;
    ProgramParts &parts;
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
    std::unique_ptr<SystemEntries> systemEntries;
};

} // namespace quellix
