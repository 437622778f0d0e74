/*
 * Finds the program's own folder and decides where its cleaning log goes: beside the program, or
 * in the user's state folder when the program is installed or its folder is not writable.
 */
#include "platform/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace quellix {
namespace {

QString stateHome()
{
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG base directory rules ignore a relative path.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

} // namespace

QString programFolderOf(const QString &programPath)
{
    const QFileInfo program(programPath);
    // Resolves symbolic links, so a link in another folder leads to the real program's folder; it
    // is empty when the file does not exist.
    const QString resolved = program.canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? program.absoluteFilePath() : resolved).absolutePath() + '/';
}

QString cleaningLogPath(const QString &programFolder)
{
    const QString beside = programFolder + QStringLiteral("tolvane.qzx");
    const bool installed = QFileInfo::exists(programFolder + QStringLiteral("tolvane.installed"));
    // The marker file overrides write access, since root could write to an installed folder too.
    if (!installed && ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0)
        return beside;
    const QString folder = stateHome() + QStringLiteral("/quellix-pro/");
    QDir().mkpath(folder);
    return folder + QStringLiteral("tolvane.qzx");
}

} // namespace quellix
