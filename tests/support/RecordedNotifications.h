#pragma once

#include "desktop/DesktopNotifications.h"

#include <QStringList>

// Takes the place of the desktop's notification service for the whole test run (the test
// main installs it): records what the program hands it and answers as told.
class RecordedNotifications final : public quellix::DesktopNotifications {
public:
    static RecordedNotifications &instance()
    {
        static RecordedNotifications recorded;
        return recorded;
    }

    void notify(const QString &summary, const QString &body, std::function<void()> notTaken) override
    {
        received.append(summary + ": " + body);
        if (!serviceRuns)
            notTaken();
    }

    void reset()
    {
        received.clear();
        serviceRuns = true;
    }

    QStringList received; // "summary: body" of every notification, in order
    bool serviceRuns = true;
};
