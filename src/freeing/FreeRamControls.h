#pragma once

#include "common/BusyFlag.h"
#include "freeing/FreeRunEngine.h"
#include "freeing/RunAccount.h"
#include "settings/Settings.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace quellix {

class MemoryReadings;
class RunLog;

// What a run did, for a caller that reports it.
struct RunSummary {
    bool ran = false; // false: another run was in progress
    QString target;   // the amount held in each pass, as the log shows it
    qint32 passes = 0;
    QString cleared;  // "RAM Cleared", as the log shows it
    bool entrySaved = false;
    RunAccount account;
    QString resultLine; // "Freed ...": the cleared amount and the account in one line
};

// The free run and the controls that set it up and show it: the target trackbar and its
// panel, the "Free RAM" button, the attempts edit, the progress panel with its Abort button,
// the banner shown while a run works, and in its place afterwards the last run's result.
class FreeRamControls : public QObject, private FreeRunView {
    Q_OBJECT

public:
    FreeRamControls(QWidget *host, const BusyFlag &busy, MemoryReadings &memory, RunLog &log,
                    std::unique_ptr<BlockSupply> supply = systemBlockSupply());
    ~FreeRamControls() override;

    QGroupBox *targetPanel() const { return pnlFree; }
    // The row of the banner and, in the same place, the result line of the last run.
    QWidget *banner() const;
    // The last run's result line; empty before the first run and during a run.
    QString resultShown() const;
    QSpinBox *attemptsEdit() const { return spnAtempts; }
    QLabel *attemptsLabel() const { return lblttempts; }

    // "Target RAM" and "Attempts" of the settings.
    void applyTarget(const SettingsRecord &record);
    void applyAttempts(const SettingsRecord &record);
    // What an unattended run asks for.
    void setTarget(int percentage);
    // False when the new pass count could not be stored (its message was shown).
    bool setAttempts(int passes);
    // The target bar shows a quick clean's percentage; the trackbar keeps its position.
    void showTargetPercentage(int percentage);

    // A run with as many passes as the attempts edit shows.
    RunSummary FreeRun(qint32 percentage);
    // A run with a pass count of its own (quick cleans, automatic runs).
    RunSummary FreeRunInPasses(qint32 percentage, qint32 passes);

    // While it lives, the attempts edit shows a run's own pass count; then the user's value
    // again, however the run ended. Neither is stored, so a run that fails or is killed never
    // changes the setting.
    class PassesShown {
    public:
        PassesShown(FreeRamControls &controls, qint32 passes);
        ~PassesShown();
        PassesShown(const PassesShown &) = delete;
        PassesShown &operator=(const PassesShown &) = delete;

    private:
        FreeRamControls &c;
        const int userPasses;
    };
    bool isRunning() const { return running; }
    void UpdateTargetCaption();
    void onFreeRamClicked();
    void onAbortClicked();
    void onTargetChanged();
    void onTargetReleased();
    void onAttemptsChanged();
    // The program must end: a run in progress stops as Abort would, and none starts passes.
    void endRunNow();

signals:
    // Emitted when a run takes the window and when it gives it back.
    void runStarted();
    void runFinished();
    // The target percentage changed; the usage graph draws its base line there.
    void targetChanged(int percentage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class RunDisplay;
    void processMessages() override;
    void passStarting(qint32 pass, qint32 passes) override;
    void progressed(qint64 position) override;
    void passEnded() override;
    void showWorkingProgress(bool now);
    QString amountText(qint64 amount) const;
    void showPassesUnstored(int passes);
    void showTargetCaption(qint32 percentage, qint64 amount);

    const BusyFlag &busy;
    MemoryReadings &memory;
    RunLog &log;
    std::unique_ptr<BlockSupply> supply;
    FreeRunEngine engine;
    bool running = false;
    // The attempts edit shows a run's own pass count, which is not the user's to store.
    bool showingRunPasses = false;
    bool attemptsStoreFailed = false; // the last store of the pass count failed
    qint64 workingPosition = 0;
    QElapsedTimer progressClock;

    QGroupBox *pnlFree;
    QSlider *tbrTarget;
    QProgressBar *pbrTargetRAM;
    QPushButton *btnFreeRAM;
    QFrame *pnlPass;
    QLabel *JvLabel9, *lblPass, *lblWorking;
    QProgressBar *pbrWorking;
    QPushButton *btn_Abort;
    QWidget *bannerRow;
    QLabel *pnlFreeing_RAM;
    QLabel *lblRunResult;
    QSpinBox *spnAtempts;
    QLabel *lblttempts;
};

} // namespace quellix
