#include "freeing/AutomaticRule.h"

#include <algorithm>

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
    if (ticks < needed)
        return false;
    // Armed: the count grows on while memory is plentiful, and the first tick that finds it
    // low starts the run.
    if (tick.freeRam >= tick.trigger)
        return false;
    ticks = 0;
    return true;
}

void AutomaticRule::runEnded(bool stoppedEarly)
{
    needed = stoppedEarly ? std::min(needed * 2, longestWait) : idleTicksBeforeRun;
}

} // namespace quellix
