#pragma once

#include "monitor/DisplayUnits.h"
#include "platform/RunCounters.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quellix {

// What a run made the kernel do, from a reading before and one after it. A figure that the
// readings cannot give for certain (a file missing from either, a counter that ran backwards,
// a group whose figures could not be read) is nothing: shown as nothing, never as 0.
struct RunAccount {
    std::optional<quint64> cacheDroppedBytes; // file cache the kernel let go, net of reads back
    std::optional<quint64> movedToSwapBytes;  // pages written to swap, net of pages read back
    qint64 milliseconds = 0;                  // the run's own time

    friend bool operator==(const RunAccount &, const RunAccount &) = default;
};

RunAccount accountOfRun(const KernelReading &before, const KernelReading &after);

// How much a counter grew. A counter that ran backwards wrapped only if it fits 32 bits (an
// unsigned long of a 32-bit kernel) and the wrap is the shorter way round; otherwise it was
// reset or read from something else, and its growth is unknown.
std::optional<quint64> counterGrowth(quint64 before, quint64 after);

// The one-line result of a run: "Freed 812 MiB: 640 MiB of file cache dropped, 172 MiB moved
// to swap (2.1 s)". `cleared` is the log entry's "RAM Cleared"; the parts the account does not
// know are left out.
QString runResultLine(const QString &cleared, const RunAccount &account, DisplayUnits units);

} // namespace quellix
