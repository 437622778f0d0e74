#pragma once

#include <QString>

#include <utility>

class QSystemTrayIcon;

namespace quellix {

// Tells the result of a run whose window was away, once it is over: through the desktop's
// notification service, else as the tray icon's own message, else not at all (no desktop:
// cron, SSH). head: the line's first part, which the summary says; the rest is the body.
void announceTrayRunResult(QSystemTrayIcon &icon, const QString &head, const QString &line);

// The notification's summary and body: "Quellix Pro: available memory +160 MiB (free
// +4.4 GiB)" and the rest of the line. Servers that show a few words only (mako) show the
// summary, so the summary alone says what the run did.
std::pair<QString, QString> runResultNotice(const QString &head, const QString &line);

} // namespace quellix
