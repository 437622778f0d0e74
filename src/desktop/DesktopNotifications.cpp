#include "desktop/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace quellix {
namespace {

// How long an answer is awaited, by the event loop: the call never holds up the window.
constexpr int answerMilliseconds = 25000;

// A service that has not answered has the notification all the same, and may still show it:
// the caller's other way would tell the result a second time.
bool mayStillShow(QDBusError::ErrorType error)
{
    return error == QDBusError::NoReply || error == QDBusError::Timeout || error == QDBusError::TimedOut;
}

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
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("Notify"));
        call << QStringLiteral("Quellix Pro") << uint(0) << QStringLiteral("com.corvalen.QuellixPro") << summary << body
             << QStringList() << QVariantMap() << qint32(-1);
        auto *answer = new QDBusPendingCallWatcher(bus.asyncCall(call, answerMilliseconds));
        QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer,
            [notTaken = std::move(notTaken)](QDBusPendingCallWatcher *finished) {
                if (finished->isError() && !mayStillShow(finished->error().type()))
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
