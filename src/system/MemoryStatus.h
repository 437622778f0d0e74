#pragma once

#include <QByteArrayView>
#include <QtGlobal>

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

} // namespace quellix
