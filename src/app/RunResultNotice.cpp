#include "app/RunResultNotice.h"

#include "platform/DesktopNotifications.h"

#include <QSystemTrayIcon>

namespace quellix {

void announceTrayRunResult(QSystemTrayIcon &icon, const QString &line)
{
    const QString title = QStringLiteral("Quellix Pro");
    if (line.isEmpty() || desktopNotifications().notify(title, line))
        return;
    if (icon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages())
        icon.showMessage(title, line, icon.icon());
}

} // namespace quellix
