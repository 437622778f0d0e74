#pragma once

#include "system/CgroupFolderCache.h"
#include "system/MemoryStatus.h"

#include <memory>

namespace quellix {

// The figures of this machine from /proc/meminfo, capped by the memory and swap limits of
// the program's cgroups (see CgroupMemory.h). Never throws; a figure that cannot be read is 0.
MemoryStatus readMemoryStatus();

// The same figures read again and again, as a timer does: the cgroups' folders are found once
// and kept (see CgroupFolderCache).
class MemoryStatusReader {
public:
    explicit MemoryStatusReader(
        SteadyClock clock = std::chrono::steady_clock::now, CgroupFolderWatch watch = CgroupFolderWatch::Inotify);
    ~MemoryStatusReader();
    MemoryStatusReader(const MemoryStatusReader &) = delete;
    MemoryStatusReader &operator=(const MemoryStatusReader &) = delete;

    MemoryStatus read();

private:
    std::unique_ptr<CgroupFolderCache> cgroups;
};

} // namespace quellix
