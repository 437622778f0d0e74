#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;

namespace quellix {

class CpuLoad;
class FreeRun;
class MemoryFigures;
class Preferences;
struct RunRequest;

// The Memory tab: the memory, page-file and processor figures, the target trackbar with the
// "Free RAM" button, and while a run works its banner and progress over the target, in the
// banner's place afterwards the last run's result.
class MemoryPage : public QWidget {
    Q_OBJECT

public:
    MemoryPage(Preferences &settings, MemoryFigures &figures, CpuLoad &load, FreeRun &run);

    // The last run's result line as shown; empty before the first run and during a run.
    QString resultShown() const;
    // Where the keyboard goes back to after a run.
    QWidget *freeRamButton() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGroupBox *figuresPanel();
    QGroupBox *targetPanel();
    void addRow(QGridLayout *rows, QWidget *caption, QWidget *value, QWidget *bar);
    void showFigures();
    void showPageFile();
    void showCpuLoad();
    void showTarget();
    void runStarted(const RunRequest &request);
    void runFinished();
    void showWorkingProgress(bool now);
    void showWaiting();
    void showResult(const QString &line);

    Preferences &preferences;
    MemoryFigures &memory;
    CpuLoad &cpu;
    FreeRun &freeRun;
    QElapsedTimer progressClock;
    // A run that lasts offers Abort.
    QTimer *abortDelay;

    QGroupBox *figuresGroup;
    QLabel *usedLabel, *freeLabel, *swapUsedLabel, *swapTotalLabel, *cpuLabel;
    QProgressBar *usedBar, *freeBar, *swapBar, *cpuBar;
    QLabel *freeingBanner, *resultLabel;
    QGroupBox *targetGroup;
    QSlider *targetSlider;
    QProgressBar *targetBar;
    QPushButton *freeButton;
    QFrame *progressPanel;
    QLabel *pleaseWaitLabel, *passLabel, *passPercentLabel, *waitingLabel;
    QProgressBar *passBar;
    QPushButton *abortButton;
};

} // namespace quellix
