// The usage graph's points.
#include "monitor/UsageGraph.h"

namespace quellix {

void UsageGraph::memorySampled(qint32 freePercent)
{
    // At 30 % free, channel 1 gets 70 and channel 0 gets 30; each sample adds one point per
    // channel.
    points.addValue(1, 100 - freePercent);
    points.addValue(0, freePercent);
    points.addValue(2, cpuBarValue);
    emit pointsAdded();
}

void UsageGraph::cpuLoadShown(int barValue)
{
    cpuBarValue = barValue;
}

} // namespace quellix
