#pragma once

#include <QString>

namespace quellix {

// Starts "Tolvane" from the launcher's own folder, detached, without arguments and in the
// caller's working folder. Empty when the start was handed over; otherwise one line naming the
// program's path and why it could not be started.
QString launchTolvaneBeside(const QString &launcherPath);

} // namespace quellix
