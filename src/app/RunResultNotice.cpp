#include "app/RunResultNotice.h"

#include "desktop/DesktopNotifications.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace quellix {

void announceTrayRunResult(QSystemTrayIcon &icon, const QString &line)
{
    const QString title = QStringLiteral("Quellix Pro");
    if (line.isEmpty())
        return;
    // The tray's own message where no notification service takes it; the icon may be gone by
    // the time the service has said so.
    desktopNotifications().notify(title, line, [tray = QPointer<QSystemTrayIcon>(&icon), title, line] {
        if (tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()
            && QSystemTrayIcon::supportsMessages())
            tray->showMessage(title, line, tray->icon());
    });
}

} // namespace quellix
