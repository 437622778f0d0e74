/*
 * Gathers one snapshot of the kernel's memory levels, to be set against another from the other
 * side of a run. The text of meminfo is read once and goes to two parsers; the machine's figures
 * then serve to read the cgroup levels and to pick the one that limits. A group's own statistics
 * are read only when there is such a level. The parts are filled in step by step, so a failure
 * midway keeps those already set.
 */
#include "system/RunCounters.h"

#include "system/KernelText.h"
#include "system/MemoryStatus.h"
#include "system/SystemRoots.h"

#include <chrono>
#include <limits>

namespace quellix {

MeminfoLevels parseMeminfoLevels(QByteArrayView text)
{
    // The values go in by position and share one type, so the compiler would not notice two
    // swapped; keep the order of the struct's members.
    return {findKibField(text, "Cached"), findKibField(text, "SwapTotal"), findKibField(text, "SwapFree"),
        findKibField(text, "MemTotal"), findKibField(text, "MemFree"), findKibField(text, "Buffers"),
        findKibField(text, "SReclaimable")};
}

CgroupStatLevels parseCgroupStatLevels(
    CgroupVersion version, QByteArrayView stat, std::optional<QByteArrayView> swapCurrent)
{
    CgroupStatLevels levels;
    levels.version = version;
    if (version == CgroupVersion::V2) {
        levels.file = findSpaceField(stat, "file");
        levels.swap = swapCurrent ? parseSaturatingDecimal(*swapCurrent) : std::nullopt;
        return levels;
    }
    const auto totalOrOwn = [stat](QByteArrayView total, QByteArrayView own) {
        const auto value = findSpaceField(stat, total);
        // What counts is whether the total is present, not its size: a total_cache of 0 beside a
        // cache of 4096 gives 0.
        return value ? value : findSpaceField(stat, own);
    };
    levels.file = totalOrOwn("total_cache", "cache");
    levels.swap = totalOrOwn("total_swap", "swap");
    return levels;
}

KernelReading readKernelReading()
{
    KernelReading reading;
    try {
        reading.clockNanoseconds
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                  .count();
        const auto meminfo = readKernelFile(procFilePath("/meminfo"));
        if (meminfo)
            reading.meminfo = parseMeminfoLevels(*meminfo);
        const MemoryStatus machine = meminfo ? parseMeminfo(*meminfo) : MemoryStatus{};
        const QList<CgroupMemoryLevel> levels = readCgroupMemoryLevels(machine);
        reading.shown = capByCgroups(machine, levels);
        reading.memoryBounds.append(machine.totalPhys);
        // Levels without a limit get an entry too, so a limit set or lifted between two readings
        // shows at the same position.
        for (const CgroupMemoryLevel &level : levels)
            reading.memoryBounds.append(level.limit.value_or(std::numeric_limits<quint64>::max()));
        const auto group = limitingLevel(levels, machine);
        if (!group)
            return reading;
        reading.inLimitedGroup = true;
        // A usage above the limit gives 0 instead of wrapping: 512 MiB less 600 MiB is 0. An
        // unknown usage leaves the figure empty.
        if (group->usage)
            reading.groupFree = saturatingSub(*group->limit, *group->usage);
        if (const auto stat = readKernelFile(group->directory + "/memory.stat")) {
            const auto swap = group->version == CgroupVersion::V2
                ? readKernelFile(group->directory + "/memory.swap.current")
                : std::nullopt;
            reading.group = parseCgroupStatLevels(
                group->version, *stat, swap ? std::optional<QByteArrayView>(*swap) : std::nullopt);
        }
    } catch (...) {
        // Only an allocation failure can get here; what was not read stays unknown.
    }
    return reading;
}

} // namespace quellix
