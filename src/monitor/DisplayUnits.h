#pragma once

#include <QString>
#include <QtGlobal>

namespace quellix {

enum class DisplayUnits { IEC, SI };

// The latest physical-memory figures, in whole units of the current DisplayUnits.
struct MemorySnapshot {
    qint64 totalRam = 0;
    qint64 usedRam = 0;
    qint64 freeRam = 0;
};

// Nearest whole number, ties to the even neighbour, in extended precision.
qint64 roundHalfEven(long double value);

quint64 unitBytes(DisplayUnits units);
// " MiB" or " MB".
QString unitSuffix(DisplayUnits units);

// MiB: truncated plus one (an exact multiple gains one too); MB: rounded.
qint64 sampleRule(quint64 bytes, DisplayUnits units);
// MiB: truncated and snapped to a nearby multiple of 128; MB: rounded.
qint64 captionRule(quint64 bytes, DisplayUnits units);
qint64 snapTotalMib(qint64 mebibytes);
// Share of part in whole in whole percent; 0 when the whole is 0 (no swap is common).
qint64 percentageRule(qint64 part, qint64 whole);
// The hundredth is rounded before multiplying.
qint64 amountForPercent(qint64 totalRam, qint32 percentage);
// Rounded once, after multiplying.
qint64 shareRule(qint64 totalRam, qint32 percentage);

} // namespace quellix
