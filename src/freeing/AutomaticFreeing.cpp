// Automatic freeing and the quick cleans: runs started without the "Free RAM" button.
#include "freeing/AutomaticFreeing.h"

#include "desktop/HandlerEdge.h"
#include "freeing/FreeRun.h"
#include "freeing/RunWindow.h"
#include "monitor/MemoryReadings.h"
#include "settings/Preferences.h"

#include <QScopeGuard>

namespace quellix {

AutomaticFreeing::AutomaticFreeing(Preferences &settings, MemoryReadings &figures, FreeRun &run, RunWindow &runWindow)
    : preferences(settings)
    , memory(figures)
    , freeRun(run)
    , window(runWindow)
{
    connect(&settings, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::AutoLevel || which == Preference::AutoTriggerLevel)
            updateAmounts();
    });
}

void AutomaticFreeing::updateAmounts()
{
    const qint64 total = memory.memorySnapshot().totalRam;
    amount = shareRule(total, preferences.autoLevel());
    trigger = shareRule(total, preferences.autoTriggerLevel());
    emit amountsChanged();
}

void AutomaticFreeing::cpuChecked(int barValue)
{
    const AutomaticRule::Tick tick{
        preferences.autoFree(), barValue, preferences.cpuThreshold(), memory.memorySnapshot().freeRam, trigger};
    if (rule.onTick(tick)) {
        startingByRule = true;
        const auto started = qScopeGuard([this] { startingByRule = false; });
        runAutoFree();
    }
}

void AutomaticFreeing::runAutoFree()
{
    // A run in progress keeps the window and its pass count; this request is dropped.
    if (freeRun.isRunning())
        return;
    // A silent run with the window in the tray shows nothing at all, its end neither.
    const bool fromTray = !window.isWindowShown();
    startRun(fromTray, fromTray && !preferences.autoFreeSilent(), [this] {
        // The showing reads the stored settings again: the level is taken after it.
        if (!preferences.autoFreeSilent())
            window.showMemoryTab();
        return RunRequest{preferences.autoLevel(), 1, RunRequest::Origin::Automatic};
    });
}

void AutomaticFreeing::quickClean(qint32 percentage)
{
    runQuickClean(percentage, false);
}

void AutomaticFreeing::namedClean(qint32 percentage)
{
    runQuickClean(percentage, true);
}

void AutomaticFreeing::runQuickClean(qint32 percentage, bool showsTarget)
{
    if (freeRun.isRunning())
        return;
    startRun(true, true, [this, percentage, showsTarget] {
        window.showMemoryTab();
        return RunRequest{percentage, 1, showsTarget ? RunRequest::Origin::NamedClean : RunRequest::Origin::QuickClean};
    });
}

void AutomaticFreeing::startRun(bool fromTray, bool tells, const std::function<RunRequest()> &prepare)
{
    // The window goes back to the tray however the run ends, and also when it cannot start;
    // a failure goes on to the application-wide message.
    const bool byRule = startingByRule;
    try {
        freeRun.start(prepare(), this, reportingErrors([this, fromTray, tells, byRule](const RunOutcome &outcome) {
            if (fromTray)
                window.hideToTray();
            const RunSummary &summary = outcome.summary();
            if (byRule)
                rule.runEnded(summary.pacing.gaveUp);
            if (tells)
                emit trayRunEnded(summary.resultHead, summary.resultLine);
        }));
    } catch (...) {
        if (fromTray)
            window.hideToTray();
        throw;
    }
}

void AutomaticFreeing::toggleTestButton()
{
    testShown = !testShown;
    emit testButtonToggled(testShown);
}

} // namespace quellix
