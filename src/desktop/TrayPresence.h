#pragma once

#include <QObject>

namespace quellix {

// Whether the desktop has a tray now, cheap enough to ask on every tick. A StatusNotifierItem
// tray is followed through its watcher's name on the session bus: on X11 when the watcher was
// there at the start (so the toolkit serves it), and always elsewhere (Wayland), where the
// toolkit knows no other kind. An XEmbed tray is followed through the toolkit's own tracker of
// the tray manager. Asking the toolkit about a StatusNotifierItem tray would open a new bus
// connection each time, and it would decide for good, at its first answer, that a watcher
// that is not there yet never comes.
class TrayPresence : public QObject {
    Q_OBJECT

public:
    explicit TrayPresence(QObject *parent = nullptr);

    bool present() const;
    // The tray is a StatusNotifierItem one, followed through the watcher.
    bool followsWatcher() const { return watcherFollowed; }

signals:
    // A watcher took its name on the bus (for the first time, or again after it went away):
    // an item must be registered with it now.
    void watcherAppeared();

private:
    bool watcherFollowed = false;
    bool watcherThere = false;
};

} // namespace quellix
