/*
 * Turns the kernel's scan and reclaim counters into one byte figure that can be compared between
 * two moments. The constructor settles once which cgroup limits the program and keeps the path of
 * its statistics; each reading then adds that group's counters to the machine's. When the group's
 * share cannot be known, a reading is empty rather than too low.
 */
#include "system/ReclaimActivity.h"

#include "system/CgroupMemory.h"
#include "system/KernelText.h"
#include "system/MemoryStatus.h"
#include "system/SystemRoots.h"

#include <QFile>

#include <limits>

#include <unistd.h>

namespace quellix {

std::optional<quint64> parseReclaimPages(QByteArrayView text)
{
    std::optional<quint64> pages;
    // The callback returns false for every line, so the search runs through the whole text and the
    // sum builds up on the side.
    findLine(text, [&pages](QByteArrayView line) {
        if (!line.startsWith("pgscan") && !line.startsWith("pgsteal"))
            return false;
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0)
            return false;
        if (const auto value = parseSaturatingDecimal(line.sliced(blank + 1)))
            pages = saturatingAdd(pages.value_or(0), *value);
        return false;
    });
    return pages;
}

ReclaimActivity::ReclaimActivity()
{
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0)
        pageBytes = quint64(page);
    try {
        const auto meminfo = readKernelFile(procFilePath("/meminfo"));
        const MemoryStatus machine = meminfo ? parseMeminfo(*meminfo) : MemoryStatus{};
        const auto group = limitingLevel(readCgroupMemoryLevels(machine), machine);
        // With no limiting group the path stays empty, and readings rest on vmstat alone.
        if (!group)
            return;
        if (group->version == CgroupVersion::V1)
            unknowable = true;
        else
            groupStat = QFile::encodeName(group->directory + QStringLiteral("/memory.stat"));
    } catch (...) {
        // Only an allocation failure can get here: what the group does cannot be told.
        unknowable = true;
    }
}

std::optional<quint64> ReclaimActivity::readBytes() const
{
    if (unknowable)
        return std::nullopt;
    try {
        const auto vmstat = readKernelFile(procFilePath("/vmstat"));
        std::optional<quint64> pages = vmstat ? parseReclaimPages(*vmstat) : std::nullopt;
        if (!groupStat.isEmpty()) {
            const auto stat = readKernelFile(groupStat);
            const auto group = stat ? parseReclaimPages(*stat) : std::nullopt;
            if (!group)
                return std::nullopt;
            pages = saturatingAdd(pages.value_or(0), *group);
        }
        if (!pages)
            return std::nullopt;
        // Dividing first avoids a product that wraps round: with pages of 4096 bytes, 2^52 pages
        // or more give the largest value.
        return *pages > std::numeric_limits<quint64>::max() / pageBytes ? std::numeric_limits<quint64>::max()
                                                                        : *pages * pageBytes;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace quellix
