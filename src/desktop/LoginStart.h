#pragma once

#include <QByteArrayView>
#include <QString>

namespace quellix {

// The per-user XDG autostart entry that starts a program when the user logs in.

// The path as one argument of a desktop entry's Exec key: quoted, with `"`, `` ` ``, `$` and
// `\` escaped inside the quotes and `%` doubled (a field code otherwise), then escaped once
// more as the value of a key (backslashes doubled, line breaks as \n), so that the desktop
// starts exactly that file whatever its name holds.
QString desktopExecArgument(const QString &path);
// The whole entry naming `path`.
QByteArray autostartEntryText(const QString &path);

// Whether the desktop turned an entry off, as its list of startup programs does: Hidden=true or
// X-GNOME-Autostart-enabled=false in the [Desktop Entry] group.
bool isTurnedOffEntry(QByteArrayView entryText);

// $XDG_CONFIG_HOME/autostart/ (XDG_CONFIG_HOME defaults to ~/.config), with a trailing "/".
QString autostartFolder();
// Writes the entry atomically; false on any error.
bool writeAutostartEntry(const QString &fileName, const QString &path);
// The entry in the autostart folder is there, turned off by the desktop (isTurnedOffEntry).
bool isAutostartEntryTurnedOff(const QString &fileName);
// True also when there was nothing to remove.
bool removeAutostartEntry(const QString &fileName);

} // namespace quellix
