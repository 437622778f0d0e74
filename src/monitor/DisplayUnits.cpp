/*
 * Turns byte counts into whole MiB or MB and works out percentages and shares. MiB figures are
 * truncated by integer division, while the other results go through roundHalfEven.
 */
#include "monitor/DisplayUnits.h"

#include <cmath>

namespace quellix {

qint64 roundHalfEven(long double value)
{
    // The program never leaves the default rounding mode, which is to nearest, ties to even.
    return static_cast<qint64>(std::nearbyintl(value));
}

quint64 unitBytes(DisplayUnits units)
{
    return units == DisplayUnits::IEC ? 1048576u : 1000000u;
}

QString unitSuffix(DisplayUnits units)
{
    return units == DisplayUnits::IEC ? QStringLiteral(" MiB") : QStringLiteral(" MB");
}

qint64 sampleRule(quint64 bytes, DisplayUnits units)
{
    // 2,500,000 bytes give 2 + 1 = 3 MiB, or 2 MB, the even neighbour of 2.5.
    if (units == DisplayUnits::IEC)
        return static_cast<qint64>(bytes / 1048576u) + 1;
    return roundHalfEven(static_cast<long double>(bytes) / 1000000.0L);
}

qint64 captionRule(quint64 bytes, DisplayUnits units)
{
    if (units == DisplayUnits::IEC)
        return snapTotalMib(static_cast<qint64>(bytes / 1048576u));
    return roundHalfEven(static_cast<long double>(bytes) / 1000000.0L);
}

qint64 snapTotalMib(qint64 mebibytes)
{
    // Each multiple attracts figures up to 15 away: 7950 becomes 7936 (62 * 128), while 7960
    // stays. Above 65551 nothing is snapped.
    for (qint64 j = 1; j <= 512; ++j) {
        const qint64 c = 128 * j;
        if (c - 16 < mebibytes && mebibytes < c + 16)
            return c;
    }
    return mebibytes;
}

qint64 percentageRule(qint64 part, qint64 whole)
{
    if (whole == 0)
        return 0;
    return roundHalfEven(static_cast<long double>(part) / static_cast<long double>(whole) * 100.0L);
}

qint64 amountForPercent(qint64 totalRam, qint32 percentage)
{
    // For 30 % of 1049 this gives 10 * 30 = 300, where shareRule gives 315 from 314.7.
    return roundHalfEven(static_cast<long double>(totalRam) / 100.0L) * percentage;
}

qint64 shareRule(qint64 totalRam, qint32 percentage)
{
    return roundHalfEven(static_cast<long double>(totalRam) / 100.0L * percentage);
}

} // namespace quellix
