#pragma once

#include <QString>

namespace quellix {

// The desktop's notification service (org.freedesktop.Notifications on the session bus),
// behind a seam that tests answer.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Hands one notification to the service; false when there is none to take it (no session
    // bus, as under cron or SSH; no service on it; no answer in time).
    virtual bool notify(const QString &summary, const QString &body) = 0;
};

DesktopNotifications &desktopNotifications();
// Replaces the service (tests); nullptr restores the session bus one.
void setDesktopNotifications(DesktopNotifications *service);

} // namespace quellix
