#pragma once

#include <QString>

namespace quellix {

// Every path into /proc and /sys starts from one of these roots, so tests and benchmarks can
// point the program at fixture trees. Both are read anew on each call.
QString procRoot();   // QUELLIX_PROC_ROOT, default "/proc"
QString sysRoot();    // QUELLIX_SYS_ROOT, default "/sys"

} // namespace quellix
