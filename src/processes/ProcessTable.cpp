// The process memory table.
#include "processes/ProcessTable.h"

#include "desktop/HandlerEdge.h"
#include "desktop/Timers.h"
#include "system/ProcessSource.h"
#include "processes/ProcessTableModel.h"
#include "settings/Preferences.h"

#include <QTimer>

namespace quellix {

ProcessTable::ProcessTable(Preferences &preferences)
    : preferences(preferences)
    , m_model(std::make_unique<ProcessTableModel>())
{
    // Its period is whole seconds: on the whole second it wakes the program together with the
    // figures' timers, not once more of its own (it ticks while hidden in the tray too).
    tmr_Process = samplingTimer(this, "tmr_Process", preferences.processesUpdate() * 1000);
    setTimerEnabled(tmr_Process, preferences.processes());
    connect(tmr_Process, &QTimer::timeout, this, atEdge([this] { onProcessRefreshTick(); }));
    connect(&preferences, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::Processes)
            ApplyProcessSwitch();
        else if (which == Preference::ProcessesUpdate)
            setTimerInterval(tmr_Process, this->preferences.processesUpdate() * 1000);
    });
}

ProcessTable::~ProcessTable() = default;

void ProcessTable::followSettings()
{
    ApplyProcessSwitch();
    setTimerInterval(tmr_Process, preferences.processesUpdate() * 1000);
}

void ProcessTable::RefreshProcessTable()
{
    if (preferences.processes())
        m_model->setRows(listProcesses());
}

bool ProcessTable::SortProcessTable(int column, bool descending)
{
    return m_model->sort(column, descending);
}

void ProcessTable::ApplyProcessSwitch()
{
    setTimerEnabled(tmr_Process, preferences.processes());
}

void ProcessTable::onProcessRefreshTick()
{
    // Reading every process costs time nobody profits from while the table is out of sight
    // (another tab, or the window in the tray).
    if (!inSight) {
        refreshWaiting = true;
        return;
    }
    RefreshProcessTable();
}

void ProcessTable::setInSight(bool shown)
{
    inSight = shown;
    if (shown && std::exchange(refreshWaiting, false))
        atEdge([this] { RefreshProcessTable(); })();
}

void ProcessTable::pauseRefresh()
{
    tmr_Process->stop();
}

} // namespace quellix
