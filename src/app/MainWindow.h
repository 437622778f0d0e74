#pragma once

#include "app/CommandLine.h"
#include "common/BusyFlag.h"
#include "freeing/RunWindow.h"
#include "settings/Settings.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QTabWidget;
class QToolButton;

namespace quellix {

class AboutPage;
class Application;
class AutomaticFreeing;
class CleaningLog;
class CpuLoad;
class FreeRamControls;
class MemoryFigures;
class ProcessTable;
class SystemEntries;
class TrayShell;
class UsageGraph;

// The main window: the frame with its tabs and help button, composed of the parts that own
// the controls; it runs the start-up, applies the settings to the parts, and ends.
class MainWindow : public QWidget, private RunWindow {
    Q_OBJECT

public:
    // programPath: the running program file; its folder holds the cleaning log.
    // parameters: the command line after the program's name, examined once by startUp.
    // displayReached: false when no display can be reached, so that a run asked to show its
    // window runs as a silent one.
    MainWindow(Application &application, const QString &programPath, const QStringList &parameters = {},
               bool displayReached = true);
    ~MainWindow() override;

    void startUp();
    // Saves the log; once, however often it is called (the end of the program, the destructor).
    void shutDown();
    bool ApplySettings();
    void ThemeColouring();
    // The size rule: at least 603 wide and exactly 408 high as designed, more of either
    // where the fonts in use need it, so that no control is ever cut off.
    void makeLooks();
    void applySizeRule();
    bool ExamineCommandLine(const QStringList &parameters);
    // How the command line went, complete once shutDown has saved the log.
    const CommandLineOutcome &commandLineOutcome() const { return m_outcome; }
    // A second start asked this copy to come forward.
    void comeForward();
    void onHelpClicked();
    // The manual beside the program.
    QString manualPath() const;
    // Whether the start leaves the window hidden: only when a tray can bring it back.
    bool startsHidden() const;

    const QString &programPath() const { return m_programPath; }
    const QString &programFolder() const { return m_programFolder; }
    bool isBusy() const { return busy.isSet(); }
    const SettingsRecord &settingsRecord() const { return m_settings; }

    MemoryFigures &memory() { return *m_memory; }
    CpuLoad &cpu() { return *m_cpu; }
    UsageGraph &graph() { return *m_graph; }
    CleaningLog &cleaningLog() { return *m_log; }
    ProcessTable &processes() { return *m_processes; }
    FreeRamControls &freeRam() { return *m_freeRam; }
    AutomaticFreeing &automatic() { return *m_automatic; }
    TrayShell &tray() { return *m_tray; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildFrame();
    QWidget *memoryTab();
    QWidget *settingsTab();
    void connectParts();
    void runStarted();
    void runFinished();
    void appEventsException(const std::exception &error);
    bool isWindowShown() const override;
    void showMemoryTab() override;
    void hideToTray() override;

    Application &app;
    QString m_programPath;
    QString m_programFolder;
    QStringList m_parameters;
    BusyFlag busy;
    SettingsRecord m_settings;
    // Showing the window during a run applies the settings once the run is over.
    bool settingsWaiting = false;
    bool placed = false;
    // The skin and the size rule style and lay out every control, which costs start-up time
    // and memory that a program started into the tray would spend for nothing: there they
    // wait for the first showing.
    bool looksMade = false;
    const bool displayReached;
    // Started for a silent run: the window is never shown, so its looks are never made.
    const bool silentRun;
    CommandLineOutcome m_outcome;
    bool logSavedAtEnd = false;

    std::unique_ptr<MemoryFigures> m_memory;
    std::unique_ptr<CpuLoad> m_cpu;
    std::unique_ptr<UsageGraph> m_graph;
    std::unique_ptr<CleaningLog> m_log;
    std::unique_ptr<ProcessTable> m_processes;
    std::unique_ptr<FreeRamControls> m_freeRam;
    std::unique_ptr<AutomaticFreeing> m_automatic;
    std::unique_ptr<SystemEntries> m_systemEntries;
    std::unique_ptr<AboutPage> m_about;
    std::unique_ptr<TrayShell> m_tray;

    QTabWidget *pg_RAM = nullptr;
    QWidget *tab_FreeMemory = nullptr;
    QToolButton *btn_Help = nullptr;
};

} // namespace quellix
