#pragma once

#include <QObject>

namespace quellix {

// Whether the desktop has a tray now, cheap enough to ask on every tick. A StatusNotifierItem
// tray (one whose watcher was on the session bus at the start, so the toolkit serves it) is
// followed through the watcher's name; an XEmbed tray through the toolkit's own tracker of the
// tray manager. Asking the toolkit about a StatusNotifierItem tray would open a new bus
// connection each time.
class TrayPresence : public QObject {
    Q_OBJECT

public:
    explicit TrayPresence(QObject *parent = nullptr);

    bool present() const;

private:
    bool followsWatcher = false;
    bool watcherThere = false;
};

} // namespace quellix
