#include "platform/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace quellix {
namespace {

// A service that does not answer in this time is taken for none, and the caller's other way
// is taken. The call never holds up the window: the answer is awaited by the event loop.
constexpr int answerMilliseconds = 2000;

class SessionBusNotifications : public DesktopNotifications {
public:
    void notify(const QString &summary, const QString &body, std::function<void()> notTaken) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            notTaken();
            return;
        }
        // The bus starts a service that is installed but not yet running, and answers at once
        // with an error when there is none.
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                           service, QStringLiteral("Notify"));
        call << QStringLiteral("Quellix Pro") << uint(0) << QStringLiteral("com.corvalen.QuellixPro") << summary
             << body << QStringList() << QVariantMap() << qint32(-1);
        auto *answer = new QDBusPendingCallWatcher(bus.asyncCall(call, answerMilliseconds));
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer,
                         [notTaken = std::move(notTaken)](QDBusPendingCallWatcher *finished) {
                             if (finished->isError())
                                 notTaken();
                             finished->deleteLater();
                         });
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
