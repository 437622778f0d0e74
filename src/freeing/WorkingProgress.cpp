/*
 * Gives a run's position as a whole percentage: 1 of 8 is 12.5, which becomes 12.
 */
#include "freeing/WorkingProgress.h"

#include "monitor/DisplayUnits.h"

namespace quellix {

qint64 workingPercent(qint64 position, qint64 maximum)
{
    if (maximum <= 0)
        return 100;
    return roundHalfEven(static_cast<long double>(position) / static_cast<long double>(maximum) * 100.0L);
}

} // namespace quellix
