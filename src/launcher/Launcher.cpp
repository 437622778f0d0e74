#include "launcher/Launcher.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

namespace quellix {
namespace {

QString cannotStart(const QString &path, int error)
{
    return QStringLiteral("cannot start %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QString launchTolvaneBeside(const QString &launcherPath)
{
    const QString path = QFileInfo(launcherPath).absolutePath() + QStringLiteral("/Tolvane");
    QByteArray file = QFile::encodeName(path);
    // The kernel's refusal of a folder reads "Permission denied"; say what it is.
    struct stat status { };
    if (::stat(file.constData(), &status) != 0)
        return cannotStart(path, errno);
    if (S_ISDIR(status.st_mode))
        return cannotStart(path, EISDIR);

    // Started directly, never through a shell: a folder with blanks stays one file name. In a
    // session of its own, so that the terminal the launcher was started from may close, with
    // the signals as a fresh program has them; the working folder stays the caller's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char *const arguments[] = {file.data(), nullptr};
    pid_t started = 0;
    const int error = ::posix_spawn(&started, file.constData(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (error == 0)
        return {};
    // The file is there, yet the start finds nothing: the interpreter or loader it names is missing.
    if (error == ENOENT)
        return cannotStart(path, error) + QStringLiteral(" (the interpreter or loader it names)");
    return cannotStart(path, error);
}

} // namespace quellix
