#pragma once

#include <QString>

namespace quellix {

// Opens a file or web address the way the desktop does: `xdg-open` started directly (never
// through a shell) with the target as its one argument, detached and not waited for. What
// goes wrong (no browser, a missing file) is xdg-open's to report.
void openOnDesktop(const QString &target);

} // namespace quellix
