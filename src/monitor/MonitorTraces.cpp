// The usage graph's chosen traces.
#include "monitor/MonitorTraces.h"

#include "settings/Preferences.h"

namespace quellix {

MonitorTraces::MonitorTraces(Preferences &settings)
    : preferences(settings)
{
    takeStoredCode();
    connect(&settings, &Preferences::changed, this, [this](Preference which) {
        if (which == Preference::MonitorView)
            takeStoredCode();
    });
}

void MonitorTraces::setShown(Trace trace, bool on)
{
    // Works on a copy; the state itself changes only when the stored code is read back.
    MonitorView next = shown;
    switch (trace) {
    case Trace::UsedRam:
        next.usedRam = on;
        break;
    case Trace::FreeRam:
        next.freeRam = on;
        break;
    case Trace::Cpu:
        next.cpu = on;
        break;
    }
    // From the initial free and processor traces (code 2), switching used memory on gives all
    // three, code 1.
    preferences.setMonitorView(monitorViewCode(next));
    takeStoredCode();
}

void MonitorTraces::takeStoredCode()
{
    // A code outside 0..7 yields no view: the traces stay and no signal goes out.
    if (const auto view = monitorViewForCode(preferences.monitorView())) {
        shown = *view;
        emit viewChanged();
    }
}

} // namespace quellix
