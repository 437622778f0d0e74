#pragma once

#include "system/CgroupMemory.h"

#include <QHash>

#include <chrono>
#include <functional>
#include <optional>

namespace quellix {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
// How a move to another cgroup is noticed at once (see CgroupFolderCache).
enum class CgroupFolderWatch { Inotify, None };

// The memory limits of the program's cgroups, read every second by the usage timer. Which
// folders to read is found once and kept: finding them reads /proc/self/cgroup and looks up
// every level's folder, which cost most of a tick. The limit files themselves are read on every
// reading, since usage and limits change.
class CgroupFolderCache {
public:
    // The membership is read again at most every MembershipCheck, and the folders found again
    // when it changed, or when a folder of the program's groups was missing. Sooner, with
    // CgroupFolderWatch::Inotify, when a kept folder is removed or renamed, a v2 cgroup.events
    // in one changes (the group emptied, as when its only process moved out) or a missing
    // folder is made; and, with or without it, when a reading finds a kept folder gone.
    static constexpr std::chrono::seconds MembershipCheck{30};

    explicit CgroupFolderCache(
        SteadyClock clock = std::chrono::steady_clock::now, CgroupFolderWatch watch = CgroupFolderWatch::Inotify);
    ~CgroupFolderCache();
    CgroupFolderCache(const CgroupFolderCache &) = delete;
    CgroupFolderCache &operator=(const CgroupFolderCache &) = delete;

    // Every level of the program's cgroups, as readCgroupMemoryLevels gives them.
    QList<CgroupMemoryLevel> readLevels(const MemoryStatus &machine);

private:
    // Reads the membership again; finds the folders again when it changed or when `always`.
    void refresh(std::chrono::steady_clock::time_point now, bool always);
    void watchFolders();
    bool watchedFolderChanged();

    SteadyClock clock;
    CgroupFolderWatch watch;
    std::optional<std::chrono::steady_clock::time_point> checkedAt;
    std::optional<CgroupMembership> membership;
    QList<CgroupFolder> folders;
    QList<CgroupFolderAwaited> awaited;
    // The watch of each awaited folder's parent, and the name it awaits there.
    QHash<int, QByteArray> awaitedNames;
    int inotifyFd = -1;
};

} // namespace quellix
