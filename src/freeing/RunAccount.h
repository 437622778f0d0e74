#pragma once

#include "monitor/DisplayUnits.h"
#include "system/RunCounters.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quellix {

// What a run made the kernel do, from a reading before and one after it, in the terms `free`
// uses. A figure that the readings cannot give for certain (a file missing from either, a
// level that moved further than the machine's memory could hold, a group whose figures could
// not be read) is nothing: shown as nothing, never as 0.
struct RunAccount {
    // Growth of the file cache, as `free` shows it (buff/cache: Buffers + Cached + SReclaimable,
    // as procps 4 counts it), or in a limited group its file pages; negative where it fell.
    std::optional<qint64> cacheGrowthBytes;
    std::optional<qint64> swapGrowthBytes; // growth of swap in use (SwapTotal - SwapFree, or the group's)
    qint64 milliseconds = 0;               // the run's own time
    // Growth of free memory (MemFree; in a limited group its limit less its usage) and of the
    // available memory the program shows.
    std::optional<qint64> freeGrowthBytes, availableGrowthBytes;
    // Free memory at the start: what the run could hold before the kernel had to make room.
    std::optional<quint64> freeBeforeBytes;
    // The machine's memory or a cgroup's limit changed during the run: the growth of free and
    // available memory is not the run's doing, and is not known.
    bool boundsChanged = false;

    friend bool operator==(const RunAccount &, const RunAccount &) = default;
};

RunAccount accountOfRun(const KernelReading &before, const KernelReading &after);

// The log's "RAM Cleared" of a run, in the units shown: the growth of free memory between the
// snapshots, 0 when it shrank. A run during which the total memory or a limit changed cannot
// vouch for that growth: 0, and standard error says why.
qint64 clearedAmount(
    const MemorySnapshot &before, const MemorySnapshot &after, const RunAccount &account, DisplayUnits units);

// The one-line result of a run, in the words `free` uses: "Available memory +160 MiB (free
// +4.4 GiB): 4.5 GiB of file cache dropped, 1.5 GiB of programs' memory moved to swap (2.1 s)".
// It leads with the figure the window shows as free. heldBytes: what the run held in each pass;
// swap that grew beyond what its holding can have pushed out is told as the system's doing. The
// parts the account does not know are left out.
QString runResultLine(const RunAccount &account, quint64 heldBytes, DisplayUnits units);
// The line's first part, up to the account of the cache and swap: "Available memory +160 MiB
// (free +4.4 GiB)", what a notification's summary says.
QString runResultHead(const RunAccount &account, DisplayUnits units);

} // namespace quellix
