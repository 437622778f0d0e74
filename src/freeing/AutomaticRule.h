#pragma once

#include <QtGlobal>

namespace quellix {

// When automatic freeing starts a run: after a minute of ticks whose processor load was at
// most the threshold, on the first such tick that finds free memory below the trigger. A run
// that stopped early because other programs were waiting for memory would only stop early
// again a minute later: each such run doubles the idle ticks the next one needs, up to half an
// hour, and a run that was not stopped so brings them back to a minute.
class AutomaticRule {
public:
    static constexpr qint32 idleTicksBeforeRun = 60;
    static constexpr qint32 longestWait = 30 * 60;

    struct Tick {
        bool enabled = false;
        qint32 load = 0;      // percent, as the bar shows it
        qint32 threshold = 0; // percent; a load equal to it counts as idle
        qint64 freeRam = 0;   // in the units of trigger
        qint64 trigger = 0;
    };

    // True when this tick starts a run; the count starts again then.
    bool onTick(const Tick &tick);
    // The run this rule started has ended; stoppedEarly: its pacing gave up for others' sake.
    void runEnded(bool stoppedEarly);
    qint32 idleTicks() const { return ticks; }
    // Idle ticks the next run needs.
    qint32 ticksNeeded() const { return needed; }

private:
    qint32 ticks = 0;
    qint32 needed = idleTicksBeforeRun;
};

} // namespace quellix
