#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// Whether the kernel is taking pages back from anyone: the counters of pages it scanned and
// reclaimed, which stand still while memory is free, however busy the disks are.
namespace quellix {

// The sum of every "pgscan*" and "pgsteal*" line of /proc/vmstat or of a cgroup v2
// memory.stat, in pages. Only whether it grows matters, so a page counted by two lines (per
// reclaimer and per kind) does no harm. Nothing when the text has no such line.
std::optional<quint64> parseReclaimPages(QByteArrayView text);

// Read by a free run while it works. The machine's /proc/vmstat counts only the reclaim of the
// machine as a whole; where the program's cgroup has a limit that caps the machine's memory,
// the run's pressure makes the kernel reclaim inside that group instead, which only the
// group's own memory.stat counts (cgroup v2; v1 counts it nowhere, so there it is unknown).
// The group is found once, when the reader is made.
class ReclaimActivity {
public:
    ReclaimActivity();

    // Pages scanned and reclaimed so far, in bytes; nothing when it cannot be told now.
    std::optional<quint64> readBytes() const;

private:
    QByteArray groupStat; // the limiting v2 group's memory.stat; empty outside such a group
    bool unknowable = false;
    quint64 pageBytes = 4096;
};

} // namespace quellix
