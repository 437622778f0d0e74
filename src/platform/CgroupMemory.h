#pragma once

#include "platform/MemoryStatus.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Memory limits of control groups (containers, systemd slices, CI sandboxes), so the program
// never believes in memory that its cgroup would not let it have. Both hierarchies: cgroup v2
// (memory.max, memory.current, memory.stat) and the v1 memory controller
// (memory.limit_in_bytes, memory.usage_in_bytes, memory.stat).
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
    std::optional<quint64> limit;   // nothing: no limit ("max", absent, unreadable)
    std::optional<quint64> usage;   // nothing: unknown
    quint64 reclaimable = 0;        // inactive file cache, which the kernel gives back on demand
};

// A memory.max or memory.limit_in_bytes text; "max" and anything that is not a number mean no
// limit.
std::optional<quint64> parseCgroupLimit(QByteArrayView text);

// One level from the texts of its three files; nothing stands for a file that is absent or
// unreadable. v1 counts the whole subtree's cache as total_inactive_file (inactive_file when
// that is missing); v2's inactive_file already covers the subtree.
CgroupMemoryLevel parseCgroupLevel(CgroupVersion version, const std::optional<QByteArray> &limitText,
                                   const std::optional<QByteArray> &usageText,
                                   const std::optional<QByteArray> &statText);

// The tightest limit of all levels caps the total; at each level the limit minus the usage,
// reclaimable cache counted as available, caps the available figure. A limit at or above
// the physical total caps nothing, which covers the v1 "unlimited" value
// (9223372036854771712 with 4 KiB pages). The page file is left as it is.
MemoryStatus capByCgroups(MemoryStatus status, const QList<CgroupMemoryLevel> &levels);

// The directories of one cgroup and its ancestors under a hierarchy's mount, leaf first,
// mount root last. When the path is not found under the mount (a container whose mount root
// already is its own cgroup) or leaves it (".."), only the mount root; nothing when the mount
// itself is missing.
QList<QString> cgroupLevelDirectories(const QString &mountRoot, QByteArrayView cgroupPath);

// Reads every level of the program's cgroups, v2 under <sys>/fs/cgroup and
// <sys>/fs/cgroup/unified (hybrid hosts), v1 under <sys>/fs/cgroup/memory. Usage and
// memory.stat are read only where the limit caps something.
QList<CgroupMemoryLevel> readCgroupMemoryLevels(quint64 physicalTotal);

} // namespace quellix
