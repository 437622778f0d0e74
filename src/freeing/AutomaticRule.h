#pragma once

#include <QtGlobal>

namespace quellix {

// When automatic freeing starts a run: after a minute of ticks whose processor load was at
// most the threshold, on the first such tick that finds free memory below the trigger.
class AutomaticRule {
public:
    static constexpr qint32 idleTicksBeforeRun = 60;

    struct Tick {
        bool enabled = false;
        qint32 load = 0;      // percent, as the bar shows it
        qint32 threshold = 0; // percent; a load equal to it counts as idle
        qint64 freeRam = 0;   // in the units of trigger
        qint64 trigger = 0;
    };

    // True when this tick starts a run; the count starts again then.
    bool onTick(const Tick &tick);
    qint32 idleTicks() const { return ticks; }

private:
    qint32 ticks = 0;
};

} // namespace quellix
