#pragma once

#include "system/MemoryStatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// Memory limits of control groups (containers, systemd slices, CI sandboxes), so the program
// never believes in memory or swap that its cgroup would not let it have. Both hierarchies:
// cgroup v2 (memory.max, memory.high, memory.current, memory.stat, memory.swap.*) and the v1
// memory controller (memory.limit_in_bytes, memory.usage_in_bytes, memory.stat, memory.memsw.*).
namespace quellix {

enum class CgroupVersion { V1, V2 };

// The program's cgroup paths from /proc/self/cgroup: the v2 line "0::/path" and the v1 line
// whose controller list holds "memory" ("4:memory:/path", "7:cpu,memory:/path").
struct CgroupMembership {
    std::optional<QByteArray> unifiedPath;
    std::optional<QByteArray> memoryPath;

    friend bool operator==(const CgroupMembership &, const CgroupMembership &) = default;
};
CgroupMembership parseProcCgroup(QByteArrayView text);

// One cgroup on the way from the program's own up to the root of its hierarchy.
struct CgroupMemoryLevel {
    CgroupMemoryLevel() = default;
    // A level of memory figures alone, without swap limits.
    CgroupMemoryLevel(std::optional<quint64> memoryLimit, std::optional<quint64> memoryUsage, quint64 reclaimableCache)
        : limit(memoryLimit)
        , usage(memoryUsage)
        , reclaimable(reclaimableCache)
    {
    }

    std::optional<quint64> limit; // nothing: no limit ("max", absent, unreadable)
    std::optional<quint64> usage; // nothing: unknown
    quint64 reclaimable = 0;      // inactive file cache, which the kernel gives back on demand
    // Swap: v2 memory.swap.max and memory.swap.current; v1 memory.memsw.limit_in_bytes and
    // memory.memsw.usage_in_bytes, which count memory and swap together.
    std::optional<quint64> swapLimit;
    std::optional<quint64> swapUsage;
    CgroupVersion version = CgroupVersion::V2;
    QString directory; // where its files are; empty for a level made of figures alone
};

// A memory.max or memory.limit_in_bytes text; "max" and anything that is not a number mean no
// limit.
std::optional<quint64> parseCgroupLimit(QByteArrayView text);

// The texts of one level's files; nothing stands for a file that is absent or unreadable.
struct CgroupLevelFiles {
    std::optional<QByteArray> limit;     // memory.max, memory.limit_in_bytes
    std::optional<QByteArray> high;      // v2 memory.high: passing it throttles, so it limits too
    std::optional<QByteArray> usage;     // memory.current, memory.usage_in_bytes
    std::optional<QByteArray> stat;      // memory.stat
    std::optional<QByteArray> swapLimit; // memory.swap.max, memory.memsw.limit_in_bytes
    std::optional<QByteArray> swapUsage; // memory.swap.current, memory.memsw.usage_in_bytes
};

// One level from its files. The tighter of memory.max and memory.high is the limit. v1 counts
// the whole subtree's cache as total_inactive_file (inactive_file when that is missing); v2's
// inactive_file already covers the subtree.
CgroupMemoryLevel parseCgroupLevel(CgroupVersion version, const CgroupLevelFiles &files);

// The tightest limit of all levels caps the total; at each level the limit minus the usage,
// reclaimable cache counted as available, caps the available figure. A limit at or above
// the physical total caps nothing, which covers the v1 "unlimited" value
// (9223372036854771712 with 4 KiB pages). Swap limits cap the page-file figures the same way
// (see capSwap in the source for the v1 rule), so a group that may not swap has no free swap
// whatever the machine has.
MemoryStatus capByCgroups(MemoryStatus status, const QList<CgroupMemoryLevel> &levels);

// The directories of one cgroup and its ancestors under a hierarchy's mount, leaf first,
// mount root last. When the path is not found under the mount (a container whose mount root
// already is its own cgroup) or leaves it (".."), only the mount root; nothing when the mount
// itself is missing.
QList<QString> cgroupLevelDirectories(const QString &mountRoot, QByteArrayView cgroupPath);

// The program's membership from <proc>/self/cgroup; nothing when it cannot be read.
std::optional<CgroupMembership> readCgroupMembership();

// The folder of one level and the hierarchy it belongs to.
struct CgroupFolder {
    CgroupVersion version = CgroupVersion::V2;
    QByteArray directory; // as the system names it

    friend bool operator==(const CgroupFolder &, const CgroupFolder &) = default;
};

// The folders of every level of a membership's cgroups, each hierarchy leaf first: v2 under
// <sys>/fs/cgroup and <sys>/fs/cgroup/unified (hybrid hosts), v1 under <sys>/fs/cgroup/memory.
QList<CgroupFolder> cgroupFolders(const CgroupMembership &membership);

// A folder of the program's cgroups that is missing (removed, or not made yet): the deepest
// folder on its path that exists, and the name of the next one, whose making is awaited.
struct CgroupFolderAwaited {
    QByteArray parent;
    QByteArray name;

    friend bool operator==(const CgroupFolderAwaited &, const CgroupFolderAwaited &) = default;
};
QList<CgroupFolderAwaited> cgroupFoldersAwaited(const CgroupMembership &membership);

struct CgroupLevelsRead {
    QList<CgroupMemoryLevel> levels;
    bool folderGone = false; // a folder no longer exists: its levels are missing
};

// The levels in those folders, read now. Usage and memory.stat are read only where a limit
// caps something of the machine's figures.
CgroupLevelsRead readCgroupLevels(const QList<CgroupFolder> &folders, const MemoryStatus &machine);

// Every level of the program's cgroups, membership and folders found anew.
QList<CgroupMemoryLevel> readCgroupMemoryLevels(const MemoryStatus &machine);

// Of those levels, the one with the tightest of the memory limits that cap the machine's
// memory: where a free run's pressure makes the kernel reclaim. Nothing outside such a group.
std::optional<CgroupMemoryLevel> limitingLevel(const QList<CgroupMemoryLevel> &levels, const MemoryStatus &machine);

} // namespace quellix
