#include "storage/ProgramFiles.h"

#include "storage/OwnFile.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace quellix {
namespace {

QString stateHome()
{
    QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG base directory rules ignore a relative path.
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

// Nobody else can put anything into the folder: it is the user's own, and neither other users
// nor a group of others may write into it (a sticky folder such as /tmp included). Elsewhere
// another user could plant a link or a lock file under the log's name.
bool isOwnFolder(const QString &folder)
{
    struct stat status { };
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    const bool othersWrite = (status.st_mode & S_IWOTH) || ((status.st_mode & S_IWGRP) && status.st_gid != ::getegid());
    return status.st_uid == ::geteuid() && !othersWrite;
}

bool isInstallation(const QString &programFolder)
{
    return QFileInfo::exists(programFolder + QStringLiteral("tolvane.installed"));
}

} // namespace

QString programFolderOf(const QString &programPath)
{
    const QFileInfo program(programPath);
    const QString resolved = program.canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? program.absoluteFilePath() : resolved).absolutePath() + '/';
}

QString cleaningLogPath(const QString &programFolder)
{
    QString beside = programFolder + QStringLiteral("tolvane.qzx");
    const bool installed = isInstallation(programFolder);
    if (!installed && isOwnFolder(programFolder) && ::access(QFile::encodeName(programFolder).constData(), W_OK) == 0)
        return beside;
    return stateHome() + QStringLiteral("/quellix-pro/tolvane.qzx");
}

QString preparedCleaningLogPath(const QString &programFolder)
{
    const QString path = cleaningLogPath(programFolder);
    if (path != programFolder + QStringLiteral("tolvane.qzx")) {
        QString why;
        makeOwnFolder(QFileInfo(path).absolutePath(), why);
    }
    return path;
}

const char InstalledMachineHive[] = "/var/lib/quellix-pro/machine.reg";

QString machineHivePath(const QString &programFolder)
{
    if (isInstallation(programFolder))
        return QString::fromLatin1(InstalledMachineHive);
    return QFileInfo(cleaningLogPath(programFolder)).absolutePath() + QStringLiteral("/machine.reg");
}

} // namespace quellix
