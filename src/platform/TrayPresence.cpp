#include "platform/TrayPresence.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>

namespace quellix {

TrayPresence::TrayPresence(QObject *parent)
    : QObject(parent)
{
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcher))
        return;
    followsWatcher = watcherThere = true;
    auto *names = new QDBusServiceWatcher(watcher, bus,
                                          QDBusServiceWatcher::WatchForRegistration
                                              | QDBusServiceWatcher::WatchForUnregistration,
                                          this);
    connect(names, &QDBusServiceWatcher::serviceRegistered, this, [this] { watcherThere = true; });
    connect(names, &QDBusServiceWatcher::serviceUnregistered, this, [this] { watcherThere = false; });
}

bool TrayPresence::present() const
{
    return followsWatcher ? watcherThere : QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace quellix
