#include "system/CgroupFolderCache.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace quellix {

namespace {

// More events than this at once (a flood of writes in a kept folder) are not worth reading
// one by one: the folders are then simply found again, which empties the queue.
constexpr int MostEventReads = 16;

} // namespace

CgroupFolderCache::CgroupFolderCache(SteadyClock now, CgroupFolderWatch watching)
    : clock(std::move(now))
    , watch(watching)
{
}

CgroupFolderCache::~CgroupFolderCache()
{
    if (inotifyFd >= 0)
        ::close(inotifyFd);
}

QList<CgroupMemoryLevel> CgroupFolderCache::readLevels(const MemoryStatus &machine)
{
    const auto now = clock();
    if (!checkedAt || watchedFolderChanged())
        refresh(now, true);
    else if (now - *checkedAt >= MembershipCheck)
        refresh(now, !awaited.isEmpty());
    CgroupLevelsRead read = readCgroupLevels(folders, machine);
    if (read.folderGone) {
        // Removed or moved since it was found: the folders of now, not a reading without it.
        refresh(now, true);
        read = readCgroupLevels(folders, machine);
    }
    return read.levels;
}

void CgroupFolderCache::refresh(std::chrono::steady_clock::time_point now, bool always)
{
    checkedAt = now;
    auto current = readCgroupMembership();
    if (!always && current == membership)
        return;
    membership = std::move(current);
    folders = membership ? cgroupFolders(*membership) : QList<CgroupFolder>();
    awaited = membership ? cgroupFoldersAwaited(*membership) : QList<CgroupFolderAwaited>();
    watchFolders();
}

void CgroupFolderCache::watchFolders()
{
    // A new instance for the new folders: no stale watch or queued event of the old ones.
    if (inotifyFd >= 0)
        ::close(inotifyFd);
    inotifyFd = -1;
    awaitedNames.clear();
    if (watch == CgroupFolderWatch::None || (folders.isEmpty() && awaited.isEmpty()))
        return;
    // Without an instance (the per-user limit reached), readings still notice a folder gone
    // and the membership check notices a move.
    inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0)
        return;
    // A folder that is already gone again fails here; the next reading finds that out.
    for (const CgroupFolder &folder : folders)
        ::inotify_add_watch(
            inotifyFd, folder.directory.constData(), IN_DELETE_SELF | IN_MOVE_SELF | IN_MODIFY | IN_ONLYDIR);
    // A folder made again at the same path is another folder: its parent tells when it comes.
    // A watch a kept folder already has gets the events added to it.
    for (const CgroupFolderAwaited &folder : awaited) {
        constexpr uint32_t events = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
        const int wd = ::inotify_add_watch(inotifyFd, folder.parent.constData(), events);
        if (wd >= 0)
            awaitedNames.insert(wd, folder.name);
    }
}

bool CgroupFolderCache::watchedFolderChanged()
{
    if (inotifyFd < 0)
        return false;
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (int reads = 0; reads < MostEventReads; ++reads) {
        const ssize_t got = ::read(inotifyFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return changed; // EAGAIN: nothing more queued
        for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Writes to limit and statistics files in the folder change nothing of its place;
            // cgroup.events does when the group empties, and so does an awaited folder that
            // is made. Anything else (removed, renamed, unmounted, the queue overflowed) does.
            const bool named = event->len > 0;
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                changed = changed || (named && awaitedNames.value(event->wd) == event->name);
            else if (!(event->mask & IN_MODIFY) || (named && std::strcmp(event->name, "cgroup.events") == 0))
                changed = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return true;
}

} // namespace quellix
