/*
 * Chooses once, in the constructor, what present() relies on afterwards: a flag that the bus
 * watcher's signals keep current, or the toolkit's own answer. The choice is never revisited, even
 * if a watcher appears later.
 */
#include "desktop/TrayPresence.h"

#include "desktop/TrayMenuProperties.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace quellix {

TrayPresence::TrayPresence(QObject *parent)
    : QObject(parent)
{
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The interface pointer is checked here because the next line dereferences it.
    const bool connected = bus.isConnected() && bus.interface();
    watcherThere = connected && bus.interface()->isServiceRegistered(watcher);
    // On X11 without a watcher at the start the toolkit has chosen an XEmbed tray for good.
    watcherFollowed = watcherThere || QGuiApplication::platformName() != QLatin1String("xcb");
    // Off X11 without a bus, watcherFollowed is true and watcherThere false, so present() keeps
    // answering false.
    if (!watcherFollowed || !connected)
        return;
    answerTrayMenuPropertyCalls();
    auto *names = new QDBusServiceWatcher(
        watcher, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(names, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        watcherThere = true;
        emit watcherAppeared();
    });
    // No signal tells of the loss; callers learn it from present().
    connect(names, &QDBusServiceWatcher::serviceUnregistered, this, [this] { watcherThere = false; });
}

bool TrayPresence::present() const
{
    return watcherFollowed ? watcherThere : QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace quellix
