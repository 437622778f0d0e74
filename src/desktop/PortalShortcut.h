#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusObjectPath;

namespace quellix {

// A system-wide key combination through the desktop's GlobalShortcuts portal, for sessions
// without X11 (Wayland). The portal asks the compositor, which may let the user choose the
// keys; the trigger given is only the one preferred. Where no portal offers the service, or it
// refuses, nothing is registered and nothing is said. Every call is asynchronous, so a slow or
// missing portal never holds up the program.
class PortalShortcut : public QObject {
    Q_OBJECT

public:
    // `trigger` as the portal writes it, such as "CTRL+ALT+a".
    PortalShortcut(
        const QString &shortcutId, const QString &text, const QString &preferredTrigger, QObject *parent = nullptr);
    ~PortalShortcut() override;

signals:
    void activated();

private slots:
    void sessionCreated(uint response, const QVariantMap &results);
    void shortcutActivated(
        const QDBusObjectPath &session, const QString &id, qulonglong timestamp, const QVariantMap &options);

private:
    bool listen(bool on);
    QString requestPath(const QString &token) const;

    QString id;
    QString description;
    QString trigger;
    QString session;
    bool listening = false;
};

} // namespace quellix
