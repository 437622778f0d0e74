#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <vector>

namespace quellix {

// A system-wide key combination: an X11 key grab on the root window, also with NumLock and
// CapsLock held; on Wayland, the desktop's GlobalShortcuts portal. Without either (offscreen),
// or when another program holds the key, nothing is registered and nothing is said.
class GlobalHotKey : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Ctrl+Alt+<letter>; `letter` is a lower-case ASCII letter.
    explicit GlobalHotKey(char letter, QObject *parent = nullptr);
    ~GlobalHotKey() override;

    bool isRegistered() const { return registered; }

signals:
    void pressed();

private:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void release();

    bool registered = false;
    unsigned char keycode = 0;
    std::vector<quint16> grabbedModifiers;
};

} // namespace quellix
