/*
 * Registers one global shortcut over D-Bus as a chain of asynchronous steps. The constructor
 * subscribes to the portal's signals and sends CreateSession; the Response brings a session
 * handle, and only then does BindShortcuts go out with the single entry. After that, an Activated
 * signal carrying the stored session and id is passed on as activated(). The session string links
 * the steps: it stays empty until the portal has answered, and activations are ignored until then.
 */
#include "desktop/PortalShortcut.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace quellix {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString shortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString sessionToken = QStringLiteral("quellix_hot_key");
const QString createToken = QStringLiteral("quellix_create");
const QString bindToken = QStringLiteral("quellix_bind");

// One entry of BindShortcuts' list: a(sa{sv}).
struct ShortcutEntry {
    QString id;
    QVariantMap properties;
};

// The structure markers make the two fields one (sa{sv}) value rather than two separate arguments.
// The reading operator below must keep the same order.
QDBusArgument &operator<<(QDBusArgument &argument, const ShortcutEntry &entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ShortcutEntry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

} // namespace
} // namespace quellix

Q_DECLARE_METATYPE(quellix::ShortcutEntry)

namespace quellix {

PortalShortcut::PortalShortcut(
    const QString &shortcutId, const QString &text, const QString &preferredTrigger, QObject *parent)
    : QObject(parent)
    , id(shortcutId)
    , description(text)
    , trigger(preferredTrigger)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus `listening` stays false and the session stays empty, so the destructor
    // has nothing to disconnect.
    if (!bus.isConnected())
        return;
    // Qt D-Bus can only marshal custom types it has been told of, so both the entry and its list
    // are registered before sessionCreated() sends them.
    qDBusRegisterMetaType<ShortcutEntry>();
    qDBusRegisterMetaType<QList<ShortcutEntry>>();
    // The answer comes as a signal on a request object whose path the portal derives from our
    // name and the token: listened for before asking, so it cannot be missed.
    listening = listen(true);
    QDBusMessage create = QDBusMessage::createMethodCall(
        portalService, portalPath, shortcutsInterface, QStringLiteral("CreateSession"));
    // handle_token must be the token that listen() built its request path from, or the Response
    // would arrive on a path nobody listens to.
    create << QVariantMap{
        {QStringLiteral("handle_token"), createToken}, {QStringLiteral("session_handle_token"), sessionToken}};
    bus.send(create);
}

PortalShortcut::~PortalShortcut()
{
    if (listening)
        listen(false);
}

// Connects the two signals, or disconnects them: the bus connection outlives this object.
bool PortalShortcut::listen(bool on)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto hook = [&bus, on](const QString &path, const QString &interface, const QString &name, QObject *receiver,
                          const char *slot) {
        // Disconnecting takes the same path, name and slot as connecting, so both go through this
        // one place.
        return on ? bus.connect(portalService, path, interface, name, receiver, slot)
                  : bus.disconnect(portalService, path, interface, name, receiver, slot);
    };
    const bool response = hook(requestPath(createToken), QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), this, SLOT(sessionCreated(uint, QVariantMap)));
    const bool activated = hook(portalPath, shortcutsInterface, QStringLiteral("Activated"), this,
        SLOT(shortcutActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    // Both hooks have run by now, so a failure of the first does not skip the second.
    return response && activated;
}

// For ":1.42" and quellix_create this gives
// /org/freedesktop/portal/desktop/request/1_42/quellix_create.
QString PortalShortcut::requestPath(const QString &token) const
{
    // ":1.42" becomes "1_42".
    QString sender = QDBusConnection::sessionBus().baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void PortalShortcut::sessionCreated(uint response, const QVariantMap &results)
{
    // Zero means success. A session already stored means the binding was sent, so a repeated
    // answer does not bind twice.
    if (response != 0 || !session.isEmpty())
        return;
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // The handle is accepted as an object path or as a plain string; a missing one becomes an
    // empty string and ends here.
    session = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (session.isEmpty())
        return;
    const QList<ShortcutEntry> shortcuts{
        {id, {{QStringLiteral("description"), description}, {QStringLiteral("preferred_trigger"), trigger}}}};
    QDBusMessage bind = QDBusMessage::createMethodCall(
        portalService, portalPath, shortcutsInterface, QStringLiteral("BindShortcuts"));
    // The wrapping keeps the D-Bus types: the session travels as an object path, not as a string.
    bind << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), bindToken}};
    QDBusConnection::sessionBus().send(bind);
}

void PortalShortcut::shortcutActivated(
    const QDBusObjectPath &from, const QString &shortcut, qulonglong, const QVariantMap &)
{
    // The subscription covers the portal's common path, not one session, so the session and id are
    // compared here.
    if (!session.isEmpty() && from.path() == session && shortcut == id)
        emit activated();
}

} // namespace quellix
