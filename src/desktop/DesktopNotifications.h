#pragma once

#include <QString>

#include <functional>

namespace quellix {

// The desktop's notification service (org.freedesktop.Notifications on the session bus),
// behind a seam that tests answer.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    // Hands one notification to the service without waiting for it; `notTaken` is called, now
    // or later, when there is none to take it (no session bus, as under cron or SSH; no
    // service on it; a service that refuses it). A service that is slow to answer has it, and
    // is left to show it: one result, one message.
    virtual void notify(const QString &summary, const QString &body, std::function<void()> notTaken) = 0;
};

DesktopNotifications &desktopNotifications();
// Replaces the service (tests); nullptr restores the session bus one.
void setDesktopNotifications(DesktopNotifications *service);

} // namespace quellix
