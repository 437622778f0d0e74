#include "platform/CgroupMemory.h"

#include "platform/KernelText.h"
#include "platform/SystemRoots.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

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

struct Hierarchy {
    CgroupVersion version;
    QString mountRoot;
    const char *limitFile;
    const char *usageFile;
};

void appendLevels(QList<CgroupMemoryLevel> &levels, const Hierarchy &hierarchy,
                  QByteArrayView cgroupPath, quint64 physicalTotal)
{
    for (const QString &directory : cgroupLevelDirectories(hierarchy.mountRoot, cgroupPath)) {
        const auto limitText = readKernelFile(directory + '/' + hierarchy.limitFile);
        if (!limitText || !limitCaps(parseCgroupLimit(*limitText), physicalTotal))
            continue;
        levels.append(parseCgroupLevel(hierarchy.version, limitText,
                                       readKernelFile(directory + '/' + hierarchy.usageFile),
                                       readKernelFile(directory + "/memory.stat")));
    }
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

CgroupMemoryLevel parseCgroupLevel(CgroupVersion version, const std::optional<QByteArray> &limitText,
                                   const std::optional<QByteArray> &usageText,
                                   const std::optional<QByteArray> &statText)
{
    CgroupMemoryLevel level;
    if (limitText)
        level.limit = parseCgroupLimit(*limitText);
    if (usageText)
        level.usage = parseSaturatingDecimal(*usageText);
    if (statText) {
        std::optional<quint64> inactive;
        if (version == CgroupVersion::V1)
            inactive = findSpaceField(*statText, "total_inactive_file");
        if (!inactive)
            inactive = findSpaceField(*statText, "inactive_file");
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
            headroom = std::min(limit, saturatingAdd(saturatingSub(limit, *level.usage),
                                                     level.reclaimable));
        status.totalPhys = std::min(status.totalPhys, limit);
        status.availPhys = std::min(status.availPhys, headroom);
    }
    return status;
}

QList<QString> cgroupLevelDirectories(const QString &mountRoot, QByteArrayView cgroupPath)
{
    if (!QFileInfo(mountRoot).isDir())
        return {};
    QList<QString> names;
    for (const QByteArray &segment : cgroupPath.toByteArray().split('/')) {
        if (segment == "." || segment == "..")
            return {mountRoot};
        if (!segment.isEmpty())
            names.append(QFile::decodeName(segment));
    }
    QList<QString> directories;
    for (qsizetype depth = names.size(); depth > 0; --depth)
        directories.append(mountRoot + '/' + names.first(depth).join('/'));
    if (!directories.isEmpty() && !QFileInfo(directories.first()).isDir())
        directories.clear();
    directories.append(mountRoot);
    return directories;
}

QList<CgroupMemoryLevel> readCgroupMemoryLevels(quint64 physicalTotal)
{
    const auto self = readKernelFile(procRoot() + "/self/cgroup");
    if (!self)
        return {};
    const CgroupMembership membership = parseProcCgroup(*self);
    const QString mounts = sysRoot() + "/fs/cgroup";
    QList<CgroupMemoryLevel> levels;
    if (membership.unifiedPath) {
        for (const QString &mountRoot : {mounts, mounts + "/unified"})
            appendLevels(levels, {CgroupVersion::V2, mountRoot, "memory.max", "memory.current"},
                         *membership.unifiedPath, physicalTotal);
    }
    if (membership.memoryPath)
        appendLevels(levels,
                     {CgroupVersion::V1, mounts + "/memory", "memory.limit_in_bytes",
                      "memory.usage_in_bytes"},
                     *membership.memoryPath, physicalTotal);
    return levels;
}

} // namespace quellix
