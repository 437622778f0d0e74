#include "system/CgroupMemory.h"

#include "system/KernelText.h"
#include "system/SystemRoots.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <unistd.h>

namespace quellix {

namespace {

bool controllerListHasMemory(QByteArrayView controllers)
{
    qsizetype start = 0;
    while (start <= controllers.size()) {
        qsizetype end = controllers.indexOf(',', start);
        if (end < 0)
            end = controllers.size();
        if (controllers.sliced(start, end - start) == "memory")
            return true;
        start = end + 1;
    }
    return false;
}

bool limitCaps(const std::optional<quint64> &limit, quint64 physicalTotal)
{
    return limit && *limit < physicalTotal;
}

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
    return saturatingSub(*level.swapLimit, std::min(level.limit.value_or(physicalTotal), physicalTotal));
}

// Free swap the level leaves, given what the physical figures already count as available.
// v2: memory.swap.max minus memory.swap.current. v1: the room memsw has left (its limit minus
// its usage, reclaimable cache counted as room, as for memory) holds both the memory still
// available and free swap, so free swap is that room minus the available memory. A group
// whose memsw limit equals its memory limit thus has no free swap.
quint64 swapRoom(const CgroupMemoryLevel &level, quint64 availPhys)
{
    const quint64 limit = *level.swapLimit;
    if (level.version == CgroupVersion::V2)
        return saturatingSub(limit, level.swapUsage.value_or(0));
    const quint64 room
        = level.swapUsage ? saturatingAdd(saturatingSub(limit, *level.swapUsage), level.reclaimable) : limit;
    return saturatingSub(room, availPhys);
}

bool levelCaps(const CgroupMemoryLevel &level, const MemoryStatus &machine)
{
    const auto swap = swapCeiling(level, machine.totalPhys);
    return limitCaps(level.limit, machine.totalPhys) || (swap && *swap < machine.totalPageFile);
}

// The files of one hierarchy's levels; nullptr: the hierarchy has none.
struct LevelFileNames {
    const char *limit;
    const char *high;
    const char *usage;
    const char *swapLimit;
    const char *swapUsage;
};

const LevelFileNames &fileNames(CgroupVersion version)
{
    static constexpr LevelFileNames v2{
        "/memory.max", "/memory.high", "/memory.current", "/memory.swap.max", "/memory.swap.current"};
    static constexpr LevelFileNames v1{"/memory.limit_in_bytes", nullptr, "/memory.usage_in_bytes",
        "/memory.memsw.limit_in_bytes", "/memory.memsw.usage_in_bytes"};
    return version == CgroupVersion::V2 ? v2 : v1;
}

std::optional<QByteArray> readOptional(const QByteArray &directory, const char *file)
{
    if (!file)
        return std::nullopt;
    return readKernelFile(directory + file);
}

void appendFolders(
    QList<CgroupFolder> &folders, CgroupVersion version, const QString &mountRoot, QByteArrayView cgroupPath)
{
    for (const QString &directory : cgroupLevelDirectories(mountRoot, cgroupPath))
        folders.append({version, QFile::encodeName(directory)});
}

} // namespace

CgroupMembership parseProcCgroup(QByteArrayView text)
{
    CgroupMembership membership;
    findLine(text, [&membership](QByteArrayView line) {
        // "hierarchy-ID:controller-list:cgroup-path"; the path itself may hold colons.
        const qsizetype first = line.indexOf(':');
        const qsizetype second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            return false;
        const QByteArrayView id = line.first(first);
        const QByteArrayView controllers = line.sliced(first + 1, second - first - 1);
        const QByteArray path = line.sliced(second + 1).toByteArray();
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
    const auto parsed
        = [](const std::optional<QByteArray> &text) { return text ? parseSaturatingDecimal(*text) : std::nullopt; };
    CgroupMemoryLevel level;
    level.version = version;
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
    const quint64 physicalTotal = status.totalPhys;
    for (const CgroupMemoryLevel &level : levels) {
        if (!limitCaps(level.limit, physicalTotal))
            continue;
        const quint64 limit = *level.limit;
        quint64 headroom = limit;
        if (level.usage)
            headroom = std::min(limit, saturatingAdd(saturatingSub(limit, *level.usage), level.reclaimable));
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
        status.availPageFile
            = std::min({status.availPageFile, swapRoom(level, status.availPhys), status.totalPageFile});
    }
    return status;
}

namespace {

// The folder names of a cgroup path below its mount; nothing for a path that would leave it.
std::optional<QStringList> pathNames(QByteArrayView cgroupPath)
{
    QStringList names;
    for (const QByteArray &segment : cgroupPath.toByteArray().split('/')) {
        if (segment == "." || segment == "..")
            return std::nullopt;
        if (!segment.isEmpty())
            names.append(QFile::decodeName(segment));
    }
    return names;
}

// Where a missing folder of the program's cgroup would appear: its deepest folder that exists.
void appendAwaited(QList<CgroupFolderAwaited> &awaited, const QString &mountRoot, QByteArrayView cgroupPath)
{
    const auto names = pathNames(cgroupPath);
    if (!names || !QFileInfo(mountRoot).isDir())
        return;
    QString deepest = mountRoot;
    for (const QString &name : *names) {
        const QString next = deepest + '/' + name;
        if (!QFileInfo(next).isDir()) {
            awaited.append({QFile::encodeName(deepest), QFile::encodeName(name)});
            return;
        }
        deepest = next;
    }
}

} // namespace

QList<QString> cgroupLevelDirectories(const QString &mountRoot, QByteArrayView cgroupPath)
{
    if (!QFileInfo(mountRoot).isDir())
        return {};
    const auto names = pathNames(cgroupPath);
    if (!names)
        return {mountRoot};
    QList<QString> directories;
    for (qsizetype depth = names->size(); depth > 0; --depth)
        directories.append(mountRoot + '/' + names->first(depth).join('/'));
    if (!directories.isEmpty() && !QFileInfo(directories.first()).isDir())
        directories.clear();
    directories.append(mountRoot);
    return directories;
}

QList<CgroupFolder> cgroupFolders(const CgroupMembership &membership)
{
    const QString mounts = sysRoot() + "/fs/cgroup";
    QList<CgroupFolder> folders;
    if (membership.unifiedPath) {
        for (const QString &mountRoot : {mounts, mounts + "/unified"})
            appendFolders(folders, CgroupVersion::V2, mountRoot, *membership.unifiedPath);
    }
    if (membership.memoryPath)
        appendFolders(folders, CgroupVersion::V1, mounts + "/memory", *membership.memoryPath);
    return folders;
}

QList<CgroupFolderAwaited> cgroupFoldersAwaited(const CgroupMembership &membership)
{
    const QString mounts = sysRoot() + "/fs/cgroup";
    QList<CgroupFolderAwaited> awaited;
    if (membership.unifiedPath) {
        for (const QString &mountRoot : {mounts, mounts + "/unified"})
            appendAwaited(awaited, mountRoot, *membership.unifiedPath);
    }
    if (membership.memoryPath)
        appendAwaited(awaited, mounts + "/memory", *membership.memoryPath);
    return awaited;
}

std::optional<CgroupMembership> readCgroupMembership()
{
    const auto self = readKernelFile(procFilePath("/self/cgroup"));
    if (!self)
        return std::nullopt;
    return parseProcCgroup(*self);
}

CgroupLevelsRead readCgroupLevels(const QList<CgroupFolder> &folders, const MemoryStatus &machine)
{
    CgroupLevelsRead read;
    for (const CgroupFolder &folder : folders) {
        const LevelFileNames &names = fileNames(folder.version);
        CgroupLevelFiles files;
        files.limit = readOptional(folder.directory, names.limit);
        // Only a missing limit file asks whether its folder is gone, as the v2 root (and a v2
        // group without the memory controller) has none.
        if (!files.limit && ::access(folder.directory.constData(), F_OK) != 0) {
            read.folderGone = true;
            continue;
        }
        files.high = readOptional(folder.directory, names.high);
        files.swapLimit = readOptional(folder.directory, names.swapLimit);
        if (!levelCaps(parseCgroupLevel(folder.version, files), machine))
            continue;
        files.usage = readOptional(folder.directory, names.usage);
        files.stat = readOptional(folder.directory, "/memory.stat");
        files.swapUsage = readOptional(folder.directory, names.swapUsage);
        read.levels.append(parseCgroupLevel(folder.version, files));
        read.levels.last().directory = QFile::decodeName(folder.directory);
    }
    return read;
}

QList<CgroupMemoryLevel> readCgroupMemoryLevels(const MemoryStatus &machine)
{
    const auto membership = readCgroupMembership();
    if (!membership)
        return {};
    return readCgroupLevels(cgroupFolders(*membership), machine).levels;
}

std::optional<CgroupMemoryLevel> limitingLevel(const QList<CgroupMemoryLevel> &levels, const MemoryStatus &machine)
{
    std::optional<CgroupMemoryLevel> found;
    for (const CgroupMemoryLevel &level : levels) {
        if (limitCaps(level.limit, machine.totalPhys) && (!found || *level.limit < *found->limit))
            found = level;
    }
    return found;
}

} // namespace quellix
