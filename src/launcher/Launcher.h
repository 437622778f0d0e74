#pragma once

#include <QString>

namespace quellix {

// Starts "Tolvane" from the launcher's own folder, detached and without arguments.
// True when the start was handed over.
bool launchTolvaneBeside(const QString &launcherPath);

} // namespace quellix
