#include "app/RunResultNotice.h"

#include "desktop/DesktopNotifications.h"

#include <QPointer>
#include <QSystemTrayIcon>

namespace quellix {

std::pair<QString, QString> runResultNotice(const QString &head, const QString &line)
{
    const QString name = QStringLiteral("Quellix Pro");
    if (head.isEmpty() || !line.startsWith(head))
        return {name, line};
    QString rest = line.mid(head.size());
    if (rest.startsWith(QLatin1Char(':')) || rest.startsWith(QLatin1Char(';')))
        rest.remove(0, 1);
    return {name + QStringLiteral(": ") + head.left(1).toLower() + head.mid(1), rest.trimmed()};
}

void announceTrayRunResult(QSystemTrayIcon &icon, const QString &head, const QString &line)
{
    if (line.isEmpty())
        return;
    // Named copies rather than a structured binding: a lambda below keeps them.
    const std::pair<QString, QString> notice = runResultNotice(head, line);
    const QString summary = notice.first, body = notice.second;
    // The tray's own message where no notification service takes it; the icon may be gone by
    // the time the service has said so.
    desktopNotifications().notify(summary, body, [tray = QPointer<QSystemTrayIcon>(&icon), summary, body] {
        if (tray && tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable()
            && QSystemTrayIcon::supportsMessages())
            tray->showMessage(summary, body, tray->icon());
    });
}

} // namespace quellix
