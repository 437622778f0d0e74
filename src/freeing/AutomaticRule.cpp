#include "freeing/AutomaticRule.h"

namespace quellix {

bool AutomaticRule::onTick(const Tick &tick)
{
    if (!tick.enabled)
        return false;
    ++ticks;
    if (tick.load > tick.threshold) {
        ticks = 0;
        return false;
    }
    if (ticks < idleTicksBeforeRun)
        return false;
    // Armed: the count grows on while memory is plentiful, and the first tick that finds it
    // low starts the run.
    if (tick.freeRam >= tick.trigger)
        return false;
    ticks = 0;
    return true;
}

} // namespace quellix
