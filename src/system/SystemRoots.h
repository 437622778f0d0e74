#pragma once

#include <QByteArray>
#include <QString>

namespace quellix {

// Every path into /proc and /sys starts from one of these roots, so tests and benchmarks can
// point the program at fixture trees. Both are read anew on each call.
QString procRoot(); // QUELLIX_PROC_ROOT, default "/proc"
QString sysRoot();  // QUELLIX_SYS_ROOT, default "/sys"
// A file under the /proc root as the system names it, e.g. procFilePath("/meminfo"); made
// without strings in between, as the figures are read every second.
QByteArray procFilePath(const char *relative);

} // namespace quellix
