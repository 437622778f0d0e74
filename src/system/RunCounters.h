#pragma once

#include "system/CgroupMemory.h"
#include "system/MemoryStatus.h"

#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <optional>

// The kernel's own levels of memory, read before and after a free run so the run can say how
// it freed memory: by dropping file cache or by moving programs' pages to swap.
namespace quellix {

// The levels of /proc/meminfo an account reads, in bytes.
struct MeminfoLevels {
    std::optional<quint64> cached, swapTotal, swapFree, memTotal, memFree, buffers, sReclaimable;

    friend bool operator==(const MeminfoLevels &, const MeminfoLevels &) = default;
};
MeminfoLevels parseMeminfoLevels(QByteArrayView text);

// What a memory cgroup's files say of its whole subtree. v2: memory.stat "file" (bytes),
// memory.swap.current as the swap level. v1: memory.stat "total_cache" and "total_swap"
// (bytes; "cache" and "swap" where the totals are missing; swap only with swap accounting on).
struct CgroupStatLevels {
    CgroupVersion version = CgroupVersion::V2;
    std::optional<quint64> file, swap;

    friend bool operator==(const CgroupStatLevels &, const CgroupStatLevels &) = default;
};
CgroupStatLevels parseCgroupStatLevels(
    CgroupVersion version, QByteArrayView stat, std::optional<QByteArrayView> swapCurrent);

// One reading, taken just before or just after a run. A file that could not be read leaves
// its part empty.
struct KernelReading {
    qint64 clockNanoseconds = 0; // a steady clock
    std::optional<MeminfoLevels> meminfo;
    // The program lives in a cgroup whose limit caps the machine's memory: a run's pressure
    // makes the kernel reclaim there, so only that group's figures count.
    bool inLimitedGroup = false;
    std::optional<CgroupStatLevels> group;
    // That group's limit less its usage: its free memory.
    std::optional<quint64> groupFree;
    // The figures the program shows, capped by the cgroups' limits.
    MemoryStatus shown;
    // What those figures are measured against: the machine's memory and the limit of every
    // level of the program's cgroups (the largest value where a level has none). A run during
    // which they changed cannot vouch for the change of the figures.
    QList<quint64> memoryBounds;
};

// Reads the files under the /proc and /sys roots. Never throws.
KernelReading readKernelReading();

} // namespace quellix
