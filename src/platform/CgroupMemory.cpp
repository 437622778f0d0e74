/*
 * Lowers the machine's memory and swap figures to what the control groups around this process
 * allow. The process's paths from /proc/self/cgroup are turned into directories, leaf first, and a
 * level is kept only if its memory or swap limit is below the machine's own figure. capByCgroups
 * then folds the kept levels into a MemoryStatus. Both steps need the machine's uncapped figures,
 * because a limit counts only by comparison with them. Parsing and arithmetic work on texts and
 * values alone; file access stays in the reading functions.
 */
#include "platform/CgroupMemory.h"

#include "platform/KernelText.h"
#include "platform/SystemRoots.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace quellix {

namespace {

// Compares whole names between commas, so "cpu,memory" matches but a name that merely contains
// "memory" does not.
bool controllerListHasMemory(QByteArrayView controllers)
{
    qsizetype start = 0;
    while (start <= controllers.size()) {
        qsizetype end = controllers.indexOf(',', start);
        // The last name has no comma after it. Ending it at size() puts the next start past the
        // end, which stops the loop.
        if (end < 0)
            end = controllers.size();
        if (controllers.sliced(start, end - start) == "memory")
            return true;
        start = end + 1;
    }
    return false;
}

// A true result also guarantees that the limit holds a value, so callers dereference it without
// another check.
bool limitCaps(const std::optional<quint64> &limit, quint64 physicalTotal)
{
    return limit && *limit < physicalTotal;
}

// An absent value means no limit, so it gives way to a present one; the result is empty only when
// both are.
std::optional<quint64> tighter(const std::optional<quint64> &a, const std::optional<quint64> &b)
{
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

// The most swap the level lets the group hold. v2: memory.swap.max. v1 limits memory and swap
// together, so beyond the memory the group may hold (its limit, or all of physical memory) the
// rest of memsw can only be swap.
std::optional<quint64> swapCeiling(const CgroupMemoryLevel &level, quint64 physicalTotal)
{
    if (!level.swapLimit || level.version == CgroupVersion::V2)
        return level.swapLimit;
    // With 8 GiB of physical memory, a v1 limit of 2 GiB and a memsw limit of 3 GiB leave 1 GiB
    // for swap. The inner minimum keeps a huge "unlimited" memory value from using up all of
    // memsw.
    return saturatingSub(*level.swapLimit, std::min(level.limit.value_or(physicalTotal), physicalTotal));
}

// Free swap the level leaves, given what the physical figures already count as available.
// v2: memory.swap.max minus memory.swap.current. v1: the room memsw has left (its limit minus
// its usage, reclaimable cache counted as room, as for memory) holds both the memory still
// available and free swap, so free swap is that room minus the available memory. A group
// whose memsw limit equals its memory limit thus has no free swap.
quint64 swapRoom(const CgroupMemoryLevel &level, quint64 availPhys)
{
    // The level must have a swap limit; capByCgroups makes sure by skipping levels without a
    // swapCeiling.
    const quint64 limit = *level.swapLimit;
    if (level.version == CgroupVersion::V2)
        return saturatingSub(limit, level.swapUsage.value_or(0));
    // For a memsw limit of 3 GiB, usage of 2 GiB and 0.5 GiB reclaimable, the room is 1.5 GiB;
    // with 1 GiB of memory available, 0.5 GiB is free swap. Unknown usage counts the whole limit
    // as room.
    const quint64 room = level.swapUsage
                             ? saturatingAdd(saturatingSub(limit, *level.swapUsage), level.reclaimable)
                             : limit;
    return saturatingSub(room, availPhys);
}

bool levelCaps(const CgroupMemoryLevel &level, const MemoryStatus &machine)
{
    // A level that restricts only swap is kept too, so later code cannot assume that a kept level
    // has a memory limit.
    const auto swap = swapCeiling(level, machine.totalPhys);
    return limitCaps(level.limit, machine.totalPhys) || (swap && *swap < machine.totalPageFile);
}

struct Hierarchy {
    CgroupVersion version;
    QString mountRoot;
    const char *limitFile;
    const char *highFile; // nullptr: the hierarchy has none
    const char *usageFile;
    const char *swapLimitFile;
    const char *swapUsageFile;
};

std::optional<QByteArray> readOptional(const QString &directory, const char *file)
{
    if (!file)
        return std::nullopt;
    return readKernelFile(directory + '/' + file);
}

void appendLevels(QList<CgroupMemoryLevel> &levels, const Hierarchy &hierarchy,
                  QByteArrayView cgroupPath, const MemoryStatus &machine)
{
    for (const QString &directory : cgroupLevelDirectories(hierarchy.mountRoot, cgroupPath)) {
        CgroupLevelFiles files;
        files.limit = readOptional(directory, hierarchy.limitFile);
        files.high = readOptional(directory, hierarchy.highFile);
        files.swapLimit = readOptional(directory, hierarchy.swapLimitFile);
        // This first parse sees only the limits, which are enough to decide.
        if (!levelCaps(parseCgroupLevel(hierarchy.version, files), machine))
            continue;
        files.usage = readOptional(directory, hierarchy.usageFile);
        files.stat = readOptional(directory, "memory.stat");
        files.swapUsage = readOptional(directory, hierarchy.swapUsageFile);
        // Parsed again from the start, now that the usage and statistics texts are filled in.
        levels.append(parseCgroupLevel(hierarchy.version, files));
        levels.last().directory = directory;
    }
}

} // namespace

CgroupMembership parseProcCgroup(QByteArrayView text)
{
    CgroupMembership membership;
    findLine(text, [&membership](QByteArrayView line) {
        // "hierarchy-ID:controller-list:cgroup-path"; the path itself may hold colons.
        const qsizetype first = line.indexOf(':');
        // Only the first two colons split the line: "4:memory:/a:b" gives the path "/a:b".
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            return false;
        const QByteArrayView id = line.first(first);
        const QByteArrayView controllers = line.sliced(first + 1, second - first - 1);
        const QByteArray path = line.sliced(second + 1).toByteArray();
        // The v2 entry is recognised by ID 0 with an empty controller list. The first match wins
        // for each hierarchy, and a hybrid host can fill both paths.
        if (id == "0" && controllers.isEmpty()) {
            if (!membership.unifiedPath)
                membership.unifiedPath = path;
        } else if (controllerListHasMemory(controllers) && !membership.memoryPath) {
            membership.memoryPath = path;
        }
        return false;
    });
    return membership;
}

std::optional<quint64> parseCgroupLimit(QByteArrayView text)
{
    return parseSaturatingDecimal(text);
}

CgroupMemoryLevel parseCgroupLevel(CgroupVersion version, const CgroupLevelFiles &files)
{
    const auto parsed = [](const std::optional<QByteArray> &text) {
        return text ? parseSaturatingDecimal(*text) : std::nullopt;
    };
    CgroupMemoryLevel level;
    level.version = version;
    // Going over memory.high makes the kernel throttle and reclaim, so it counts like a hard
    // limit: a max of 4 GiB with a high of 3 GiB gives 3 GiB.
    level.limit = tighter(files.limit ? parseCgroupLimit(*files.limit) : std::nullopt,
                          files.high ? parseCgroupLimit(*files.high) : std::nullopt);
    level.usage = parsed(files.usage);
    level.swapLimit = files.swapLimit ? parseCgroupLimit(*files.swapLimit) : std::nullopt;
    level.swapUsage = parsed(files.swapUsage);
    if (files.stat) {
        std::optional<quint64> inactive;
        if (version == CgroupVersion::V1)
            inactive = findSpaceField(*files.stat, "total_inactive_file");
        if (!inactive)
            inactive = findSpaceField(*files.stat, "inactive_file");
        level.reclaimable = inactive.value_or(0);
    }
    return level;
}

MemoryStatus capByCgroups(MemoryStatus status, const QList<CgroupMemoryLevel> &levels)
{
    // Saved before the loop lowers totalPhys, so each level is compared with the machine's real
    // total, whatever the order of levels.
    const quint64 physicalTotal = status.totalPhys;
    for (const CgroupMemoryLevel &level : levels) {
        if (!limitCaps(level.limit, physicalTotal))
            continue;
        const quint64 limit = *level.limit;
        quint64 headroom = limit;
        // A limit of 4 GiB with 3 GiB used and 0.5 GiB reclaimable leaves 1.5 GiB. The outer
        // minimum holds the result to the limit when the cache figure exceeds the usage.
        if (level.usage)
            headroom = std::min(limit, saturatingAdd(saturatingSub(limit, *level.usage),
                                                     level.reclaimable));
        status.totalPhys = std::min(status.totalPhys, limit);
        status.availPhys = std::min(status.availPhys, headroom);
    }
    // Swap after memory: the v1 rule needs the available memory of all levels. Free swap a
    // limit leaves never exceeds the swap it allows (the machine's own figures stand as given).
    for (const CgroupMemoryLevel &level : levels) {
        const auto ceiling = swapCeiling(level, physicalTotal);
        if (!ceiling)
            continue;
        status.totalPageFile = std::min(status.totalPageFile, *ceiling);
        // Bounding by the total just lowered keeps free swap from exceeding total swap.
        status.availPageFile = std::min({status.availPageFile, swapRoom(level, status.availPhys),
                                         status.totalPageFile});
    }
    return status;
}

QList<QString> cgroupLevelDirectories(const QString &mountRoot, QByteArrayView cgroupPath)
{
    if (!QFileInfo(mountRoot).isDir())
        return {};
    QList<QString> names;
    for (const QByteArray &segment : cgroupPath.toByteArray().split('/')) {
        // A path with dot segments could point outside the mount, so none of its names are used.
        if (segment == "." || segment == "..")
            return {mountRoot};
        if (!segment.isEmpty())
            names.append(QFile::decodeName(segment));
    }
    QList<QString> directories;
    // "/a/b" gives the mount's a/b, then a; the mount root itself is added last.
    for (qsizetype depth = names.size(); depth > 0; --depth)
        directories.append(mountRoot + '/' + names.first(depth).join('/'));
    // Testing the leaf is enough, since its parents exist if it does.
    if (!directories.isEmpty() && !QFileInfo(directories.first()).isDir())
        directories.clear();
    directories.append(mountRoot);
    return directories;
}

QList<CgroupMemoryLevel> readCgroupMemoryLevels(const MemoryStatus &machine)
{
    const auto self = readKernelFile(procFilePath("/self/cgroup"));
    if (!self)
        return {};
    const CgroupMembership membership = parseProcCgroup(*self);
    const QString mounts = sysRoot() + "/fs/cgroup";
    QList<CgroupMemoryLevel> levels;
    if (membership.unifiedPath) {
        // Both mounts are tried; one that is missing yields no directories and so adds no levels.
        for (const QString &mountRoot : {mounts, mounts + "/unified"})
            appendLevels(levels,
                         {CgroupVersion::V2, mountRoot, "memory.max", "memory.high", "memory.current",
                          "memory.swap.max", "memory.swap.current"},
                         *membership.unifiedPath, machine);
    }
    if (membership.memoryPath)
        appendLevels(levels,
                     {CgroupVersion::V1, mounts + "/memory", "memory.limit_in_bytes", nullptr,
                      "memory.usage_in_bytes", "memory.memsw.limit_in_bytes",
                      "memory.memsw.usage_in_bytes"},
                     *membership.memoryPath, machine);
    return levels;
}

std::optional<LimitingCgroup> findLimitingCgroup(const MemoryStatus &machine)
{
    std::optional<LimitingCgroup> found;
    std::optional<quint64> tightest;
    for (const CgroupMemoryLevel &level : readCgroupMemoryLevels(machine)) {
        // On a tie the earlier level stays, which within one hierarchy is the one nearest the
        // process. The first test also drops levels kept for their swap limit alone.
        if (!limitCaps(level.limit, machine.totalPhys) || (tightest && *tightest <= *level.limit))
            continue;
        tightest = level.limit;
        found = LimitingCgroup{level.directory, level.version};
    }
    return found;
}

} // namespace quellix
