/*
 * Starts xdg-open as a detached process and ignores whether starting succeeded.
 */
#include "platform/DesktopOpen.h"

#include <QProcess>

namespace quellix {

void openOnDesktop(const QString &target)
{
    QProcess::startDetached(QStringLiteral("xdg-open"), {target});
}

} // namespace quellix
