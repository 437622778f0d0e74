// Automatic freeing and the quick cleans: runs started without the "Free RAM" button.
#include "freeing/AutomaticFreeing.h"

#include "freeing/FreeRun.h"
#include "freeing/RunWindow.h"
#include "monitor/MemoryReadings.h"
#include "settings/Preferences.h"

#include <QScopeGuard>

namespace quellix {

AutomaticFreeing::AutomaticFreeing(Preferences &preferences, MemoryReadings &memory, FreeRun &freeRun,
                                   RunWindow &window)
    : preferences(preferences)
    , memory(memory)
    , freeRun(freeRun)
    , window(window)
{
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::AutoLevel || which == Preference::AutoTriggerLevel)
            updateAmounts();
    });
}

void AutomaticFreeing::updateAmounts()
{
    const qint64 total = memory.memorySnapshot().TotalRAM;
    amount = shareRule(total, preferences.autoLevel());
    trigger = shareRule(total, preferences.autoTriggerLevel());
    emit amountsChanged();
}

void AutomaticFreeing::cpuChecked(int barValue)
{
    const AutomaticRule::Tick tick{preferences.autoFree(), barValue, preferences.cpuThreshold(),
                                   memory.memorySnapshot().FreeRAM, trigger};
    if (rule.onTick(tick))
        AutoFreeRun();
}

void AutomaticFreeing::AutoFreeRun()
{
    // A run in progress keeps the window and its pass count; this request is dropped.
    if (freeRun.isRunning())
        return;
    const bool wasShown = window.isWindowShown();
    RunSummary run;
    {
        // Put away again however the run ends.
        const auto putAway = qScopeGuard([this, wasShown] {
            if (!wasShown)
                window.hideToTray();
        });
        // The showing reads the stored settings again: the level is taken after it.
        if (!preferences.autoFreeSilent())
            window.showMemoryTab();
        run = freeRun.run({preferences.autoLevel(), 1, RunRequest::Origin::Automatic});
    }
    if (!wasShown)
        emit trayRunEnded(run.resultLine);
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
    RunSummary run;
    {
        const auto putAway = qScopeGuard([this] { window.hideToTray(); });
        window.showMemoryTab();
        run = freeRun.run({percentage, 1, showsTarget ? RunRequest::Origin::NamedClean : RunRequest::Origin::QuickClean});
    }
    emit trayRunEnded(run.resultLine);
}

void AutomaticFreeing::toggleTestButton()
{
    testShown = !testShown;
    emit testButtonToggled(testShown);
}

} // namespace quellix
