#include "desktop/TrayMenuProperties.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

QT_BEGIN_NAMESPACE
// Qt D-Bus's hook for the method calls a connection receives, run on the main thread before
// the call is delivered (exported, though its header is Qt's own).
void qDBusAddSpyHook(void (*hook)(const QDBusMessage &));
QT_END_NAMESPACE

namespace quellix {
namespace {

const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");
// Where Qt's tray item exports its menu.
const QString MenuPath = QStringLiteral("/MenuBar");
const QString InvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

// The tray item's own bus connection, which Qt names after the item, holding the menu. Nothing
// when there is none, or more than one and the call could have come through either.
std::optional<QDBusConnection> menuConnection()
{
    std::optional<QDBusConnection> found;
    for (int item = 1; item <= 16; ++item) {
        QDBusConnection connection(
            QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(item));
        if (!connection.isConnected() || !connection.objectRegisteredAt(MenuPath))
            continue;
        if (found)
            return std::nullopt;
        found = connection;
    }
    return found;
}

// The item's properties as the menu's own GetGroupProperties gives them, asked within the
// program; nothing for an item the menu does not have.
std::optional<QVariantMap> itemProperties(QDBusConnection &connection, int id)
{
    QDBusMessage ask
        = QDBusMessage::createMethodCall(connection.baseService(), MenuPath, MenuInterface, "GetGroupProperties");
    ask << QVariant::fromValue(QList<int>{id}) << QStringList();
    const QDBusMessage answer = connection.call(ask, QDBus::Block, 1000);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return std::nullopt;
    const auto items = answer.arguments().constFirst().value<QDBusArgument>();
    std::optional<QVariantMap> properties;
    items.beginArray();
    while (!items.atEnd()) {
        int itemId = 0;
        QVariantMap values;
        items.beginStructure();
        items >> itemId >> values;
        items.endStructure();
        if (itemId == id)
            properties = values;
    }
    items.endArray();
    return properties;
}

void answerGetProperty(const QDBusMessage &call)
{
    if (call.member() != QLatin1String("GetProperty") || call.path() != MenuPath
        || (!call.interface().isEmpty() && call.interface() != MenuInterface) || call.signature() != QLatin1String("is")
        || !call.isReplyRequired())
        return;
    std::optional<QDBusConnection> connection = menuConnection();
    if (!connection)
        return;
    const int id = call.arguments().value(0).toInt();
    const QString name = call.arguments().value(1).toString();
    // The root has no properties of its own in Qt's menu, but it is there.
    const std::optional<QVariantMap> properties = id == 0 ? QVariantMap() : itemProperties(*connection, id);
    const std::optional<QVariant> value = properties ? menuPropertyValue(*properties, name) : std::nullopt;
    // Answered here, so Qt's menu, which sees the call next, sends nothing.
    call.setDelayedReply(true);
    if (!properties)
        connection->send(call.createErrorReply(InvalidArgs, QStringLiteral("The menu has no item %1").arg(id)));
    else if (!value)
        connection->send(
            call.createErrorReply(InvalidArgs, QStringLiteral("Menu items have no property %1").arg(name)));
    else
        connection->send(call.createReply(QVariant::fromValue(QDBusVariant(*value))));
}

} // namespace

std::optional<QVariant> menuPropertyValue(const QVariantMap &properties, const QString &name)
{
    if (const auto given = properties.constFind(name); given != properties.cend())
        return *given;
    // The values the menu format gives a property an item leaves out.
    static const QVariantMap defaults{
        {QStringLiteral("type"), QStringLiteral("standard")},
        {QStringLiteral("label"), QString()},
        {QStringLiteral("enabled"), true},
        {QStringLiteral("visible"), true},
        {QStringLiteral("icon-name"), QString()},
        {QStringLiteral("icon-data"), QByteArray()},
        {QStringLiteral("shortcut"), QVariant::fromValue(QList<QStringList>())},
        {QStringLiteral("toggle-type"), QString()},
        {QStringLiteral("toggle-state"), -1},
        {QStringLiteral("children-display"), QString()},
        {QStringLiteral("disposition"), QStringLiteral("normal")},
        {QStringLiteral("accessible-desc"), QString()},
    };
    if (const auto fallback = defaults.constFind(name); fallback != defaults.cend())
        return *fallback;
    return std::nullopt;
}

void answerTrayMenuPropertyCalls()
{
    static bool installed = false;
    if (!installed)
        qDBusAddSpyHook(answerGetProperty);
    installed = true;
}

} // namespace quellix
