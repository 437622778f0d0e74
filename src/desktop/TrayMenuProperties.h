#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace quellix {

// Qt's exported tray menu (com.canonical.dbusmenu at /MenuBar on the tray item's own bus
// connection) never answers GetProperty: it hands Qt an empty variant, which cannot be sent, so
// the caller waits for its time-out and Qt complains on standard error. From the first call on,
// the program answers that call itself before Qt's menu sees it: with the item's value (the
// menu's default where the item leaves the property out), or with an error for an item or a
// property the menu does not have.
void answerTrayMenuPropertyCalls();

// The value GetProperty answers for `name` of an item with these properties; nothing for a
// property the menu format does not know.
std::optional<QVariant> menuPropertyValue(const QVariantMap &properties, const QString &name);

} // namespace quellix
