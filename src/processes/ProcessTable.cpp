// The process memory table.
#include "processes/ProcessTable.h"

#include "desktop/HandlerEdge.h"
#include "desktop/Timers.h"
#include "processes/ProcessTableModel.h"
#include "settings/Preferences.h"
#include "system/ProcessSource.h"

#include <QTimer>

namespace quellix {

ProcessTable::ProcessTable(Preferences &settings)
    : preferences(settings)
    , tableModel(std::make_unique<ProcessTableModel>())
{
    // Its period is whole seconds: on the whole second it wakes the program together with the
    // figures' timers, not once more of its own (it ticks while hidden in the tray too).
    refreshTimer = samplingTimer(this, "tmr_Process", settings.processesUpdate() * 1000);
    setTimerEnabled(refreshTimer, settings.processes());
    connect(refreshTimer, &QTimer::timeout, this, reportingErrors([this] { onProcessRefreshTick(); }));
    connect(&settings, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::Processes)
            followProcessSwitch();
        else if (which == Preference::ProcessesUpdate)
            setTimerInterval(refreshTimer, this->preferences.processesUpdate() * 1000);
    });
}

ProcessTable::~ProcessTable() = default;

void ProcessTable::followSettings()
{
    followProcessSwitch();
    setTimerInterval(refreshTimer, preferences.processesUpdate() * 1000);
}

void ProcessTable::refresh()
{
    if (preferences.processes())
        tableModel->setRows(listProcesses());
}

bool ProcessTable::sort(int column, bool descending)
{
    return tableModel->sort(column, descending);
}

void ProcessTable::followProcessSwitch()
{
    setTimerEnabled(refreshTimer, preferences.processes());
}

void ProcessTable::onProcessRefreshTick()
{
    // Reading every process costs time nobody profits from while the table is out of sight
    // (another tab, or the window in the tray).
    if (!inSight) {
        refreshWaiting = true;
        return;
    }
    refresh();
}

void ProcessTable::setInSight(bool shown)
{
    inSight = shown;
    if (shown && std::exchange(refreshWaiting, false))
        reportingErrors([this] { refresh(); })();
}

void ProcessTable::pauseRefresh()
{
    refreshTimer->stop();
}

} // namespace quellix
