// The parsers of a run's counters on any texts: /proc/meminfo from the first part of the input, a
// cgroup's memory.stat and memory.swap.current from the next two; the reclaim counters the pacing
// reads from both vmstat and memory.stat.
#include "FuzzCheck.h"

#include "system/ReclaimActivity.h"
#include "system/RunCounters.h"

using namespace quellix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArrayView> parts = fuzzParts(fuzzText(data, size), 3);
    parseReclaimPages(parts[0]);
    const MeminfoLevels levels = parseMeminfoLevels(parts[0]);
    for (const auto &figure : {levels.cached, levels.swapTotal, levels.swapFree, levels.memTotal, levels.memFree,
             levels.buffers, levels.sReclaimable})
        FUZZ_CHECK(!figure || kibFigure(*figure));
    const QByteArrayView stat = parts.size() > 1 ? parts[1] : QByteArrayView();
    const std::optional<QByteArrayView> swap = parts.size() > 2 ? std::optional(parts[2]) : std::nullopt;
    parseReclaimPages(stat);
    for (const CgroupVersion version : {CgroupVersion::V1, CgroupVersion::V2}) {
        const CgroupStatLevels group = parseCgroupStatLevels(version, stat, swap);
        FUZZ_CHECK(group.version == version);
        FUZZ_CHECK(version == CgroupVersion::V1 || !group.swap || swap);
    }
    return 0;
}
