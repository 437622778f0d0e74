#pragma once

#include <QString>

class QSystemTrayIcon;

namespace quellix {

// Tells the result of a run started from the tray, once the window is back there: through
// the desktop's notification service, else as the tray icon's own message, else not at all
// (no desktop: cron, SSH).
void announceTrayRunResult(QSystemTrayIcon &icon, const QString &line);

} // namespace quellix
