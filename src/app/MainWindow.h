#pragma once

#include <QPointer>
#include <QWidget>

class QAction;
class QTabWidget;
class QToolButton;

namespace quellix {

class AboutPage;
class AutomaticFreeing;
class CleaningLog;
class CpuLoad;
class FreeRun;
class MemoryFigures;
class MemoryPage;
class Preferences;
class ProcessTable;
class UsageGraph;

// What the window's pages show and edit.
struct WindowModels {
    Preferences &preferences;
    MemoryFigures &memory;
    CpuLoad &cpu;
    UsageGraph &graph;
    CleaningLog &log;
    ProcessTable &processes;
    FreeRun &freeRun;
    AutomaticFreeing &automatic;
    QString manualPath;
};

// The main window: the frame with its six tabs and the help button. It is made the first time
// it is shown; what closing and minimising do is the tray shell's to decide.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(const WindowModels &models);
    ~MainWindow() override;

    // The size rule: at least 603 wide and exactly 408 high as designed, more of either
    // where the fonts in use need it, so that no control is ever cut off.
    void applySizeRule();
    // The Memory tab in front, painted now (a run is about to hold the program).
    void showMemoryTab();
    MemoryPage &memoryPage() const { return *memoryTab; }

signals:
    // Shown by the program, or restored from minimised: the stored settings apply again.
    void shownAgain();
    // The user closed the window, or minimised it.
    void closeRequested();
    void minimised();
    // Ctrl+Q: the program is to end, as from the tray's "Exit Quellix Pro".
    void quitRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The first control of the page in front that takes the keyboard; none if it has none.
    QWidget *firstControlOfPage() const;
    void buildFrame(const WindowModels &models);
    void applyWindowLook();
    // Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp from any control, tables included,
    // F1 for the manual, Escape to stop a run and Ctrl+Q to end the program; a dotted mark
    // shows where the keyboard is.
    void addKeyboardWays(FreeRun &run);
    void stepPage(int step);
    // A run holds the tabs and the pages but for its progress with Abort; the keyboard that the
    // run moved away comes back to where a new run starts.
    void holdPages(bool held);
    void runStarted();
    void runFinished();
    void nameForScreenReaders();
    void announceRuns(FreeRun &run);

    const QString manual;
    bool placed = false;

    QTabWidget *tabs = nullptr;
    MemoryPage *memoryTab = nullptr;
    QToolButton *helpButton = nullptr;
    QAction *abortAction = nullptr;
    QPointer<QWidget> focusBeforeRun;
};

} // namespace quellix
