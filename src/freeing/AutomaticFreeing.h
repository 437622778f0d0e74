#pragma once

#include "freeing/AutomaticRule.h"

#include <QObject>
#include <QString>

#include <functional>

namespace quellix {

class FreeRun;
class MemoryReadings;
class Preferences;
class RunWindow;
struct RunRequest;

// Runs started without the "Free RAM" button: the automatic rule on the CPU-check tick, its
// test run, and the tray menu's quick cleans.
class AutomaticFreeing : public QObject {
    Q_OBJECT

public:
    AutomaticFreeing(Preferences &settings, MemoryReadings &figures, FreeRun &run, RunWindow &runWindow);

    qint32 idleTickCount() const { return rule.idleTicks(); }
    // Idle ticks the next automatic run needs: more after runs that stopped early.
    qint32 idleTicksNeeded() const { return rule.ticksNeeded(); }
    // The free memory below which an automatic run starts, and the amount it frees, in the
    // units shown; worked out again when a level, the units or the total change.
    qint64 triggerAmount() const { return trigger; }
    qint64 automaticAmount() const { return amount; }
    void updateAmounts();

    // A CPU-check tick has sampled the load; `barValue` is what the CPU bar shows.
    void cpuChecked(int barValue);
    void runAutoFree();
    void onTestButtonClicked() { runAutoFree(); }
    // The hot key shows or hides the test button.
    void toggleTestButton();
    bool testButtonShown() const { return testShown; }

    // A quick clean from the tray menu: one pass of `percentage`, with the window shown on the
    // Memory tab while it works. Runs are started here and end later (see trayRunEnded). The named cleans (Light,
    // Medium, Heavy) also set the target bar to their percentage while they run.
    void quickClean(qint32 percentage);
    void namedClean(qint32 percentage);

signals:
    // A quick clean, or an automatic run that showed the window from the tray, has ended and
    // the window is back in the tray: the run's result line and its first part, for the
    // desktop to tell. A silent automatic run tells nothing.
    void trayRunEnded(const QString &resultHead, const QString &resultLine);
    void amountsChanged();
    void testButtonToggled(bool shown);

private:
    void runQuickClean(qint32 percentage, bool showsTarget);
    // prepare shows the window as the run wants it and gives the request. fromTray: the window
    // is put back in the tray at the end. tells: the result is told then.
    void startRun(bool fromTray, bool tells, const std::function<RunRequest()> &prepare);

    Preferences &preferences;
    MemoryReadings &memory;
    FreeRun &freeRun;
    RunWindow &window;
    AutomaticRule rule;
    // The run being started is the rule's, whose wait follows how it ends (the test button's
    // run leaves the rule alone).
    bool startingByRule = false;
    qint64 trigger = 0;
    qint64 amount = 0;
    bool testShown = false;
};

} // namespace quellix
