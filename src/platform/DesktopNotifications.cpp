#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace quellix {
namespace {

// A service that does not answer in this time is taken for none: the caller falls back on
// the tray's own message rather than keep the window waiting.
constexpr int answerMilliseconds = 2000;

class SessionBusNotifications : public DesktopNotifications {
public:
    bool notify(const QString &summary, const QString &body) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // The bus starts a service that is installed but not yet running, and answers at once
        // with an error when there is none.
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                           service, QStringLiteral("Notify"));
        call << QStringLiteral("Quellix Pro") << uint(0) << QStringLiteral("com.corvalen.QuellixPro") << summary
             << body << QStringList() << QVariantMap() << qint32(-1);
        return bus.call(call, QDBus::Block, answerMilliseconds).type() == QDBusMessage::ReplyMessage;
    }
};

DesktopNotifications *replacement = nullptr;

} // namespace

DesktopNotifications &desktopNotifications()
{
    static SessionBusNotifications sessionBus;
    return replacement ? *replacement : sessionBus;
}

void setDesktopNotifications(DesktopNotifications *service)
{
    replacement = service;
}

} // namespace quellix
