#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <chrono>
#include <functional>
#include <memory>

namespace quellix {

// The four memory figures the program shows and frees against, as 64-bit byte counts.
struct MemoryStatus {
    quint64 totalPhys = 0, availPhys = 0, totalPageFile = 0, availPageFile = 0;

    friend bool operator==(const MemoryStatus &, const MemoryStatus &) = default;
};

// /proc/meminfo: MemTotal, MemAvailable, SwapTotal and SwapFree, kB × 1024, saturating.
// A missing or unreadable field gives 0, except that a kernel without MemAvailable (before
// 3.14) gives MemFree instead: free pages are surely available, and counting no cache errs
// on the side a free run needs.
MemoryStatus parseMeminfo(QByteArrayView text);

// The figures of this machine from /proc/meminfo, capped by the memory and swap limits of
// the program's cgroups (see CgroupMemory.h). Never throws; a figure that cannot be read is 0.
MemoryStatus readMemoryStatus();

class CgroupFolderCache;
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
// How a move to another cgroup is noticed at once (see CgroupFolderCache).
enum class CgroupFolderWatch { Inotify, None };

// The same figures read again and again, as a timer does: the cgroups' folders are found once
// and kept (see CgroupFolderCache).
class MemoryStatusReader {
public:
    explicit MemoryStatusReader(SteadyClock clock = std::chrono::steady_clock::now,
                                CgroupFolderWatch watch = CgroupFolderWatch::Inotify);
    ~MemoryStatusReader();
    MemoryStatusReader(const MemoryStatusReader &) = delete;
    MemoryStatusReader &operator=(const MemoryStatusReader &) = delete;

    MemoryStatus read();

private:
    std::unique_ptr<CgroupFolderCache> cgroups;
};

} // namespace quellix
