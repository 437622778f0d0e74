#include "launcher/Launcher.h"

#include <QFileInfo>
#include <QProcess>

namespace quellix {

bool launchTolvaneBeside(const QString &launcherPath)
{
    const QString folder = QFileInfo(launcherPath).absolutePath() + '/';
    // Started directly, never through a shell: a folder with blanks stays one file name.
    return QProcess::startDetached(folder + QStringLiteral("Tolvane"), {}, folder);
}

} // namespace quellix
