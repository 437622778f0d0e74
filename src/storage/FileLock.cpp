#include "storage/FileLock.h"

#include "storage/FileCalls.h"
#include "storage/OwnFile.h"
#include "system/Console.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellix {

// A wait this long is no longer the other copy's quick rewrite, and the user is told of it.
constexpr int QuietWaitMs = 1000;

FileLock::FileLock(const OwnFile &file, int timeoutMs)
    : path(file.path() + QStringLiteral(".lock"))
    , name(file.pathName() + ".lock")
{
    if (file.pathFolder() < 0) {
        refused = file.refusal();
        return;
    }
    folder = ::fcntl(file.pathFolder(), F_DUPFD_CLOEXEC, 0);
    const QDeadlineTimer deadline(timeoutMs);
    const QDeadlineTimer quiet(QuietWaitMs);
    bool told = false;
    while (!deadline.hasExpired()) {
        // Made by us or by another copy, never through a link someone planted in its place;
        // a FIFO put there must not block the open.
        const int candidate
            = fileCalls().open(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (candidate < 0 && errno != EINTR) {
            error = errno;
            return;
        }
        if (candidate >= 0 && lock(candidate)) {
            // Every writer of the file holds this lock while its new file exists: what is left
            // now was left by a writer that died.
            if (held())
                file.removeStaleTemporaries();
            return;
        }
        if (!told && quiet.hasExpired()) {
            told = true;
            sayOnStandardError(QStringLiteral("waiting for another copy of Quellix Pro to let go of %1 (at most %2 s)")
                                   .arg(path)
                                   .arg(timeoutMs / 1000));
        }
        QThread::msleep(5);
    }
    timedOut = true;
    error = EWOULDBLOCK;
}

FileLock::~FileLock()
{
    if (fd >= 0) {
        ::unlinkat(folder, name.constData(), 0);
        fileCalls().close(fd);
    }
    if (folder >= 0)
        ::close(folder);
}

bool FileLock::lock(int candidate)
{
    struct stat locked { };
    struct stat current { };
    if (::fstat(candidate, &locked) == 0 && !S_ISREG(locked.st_mode)) {
        fileCalls().close(candidate);
        notRegular = true;
        return true;
    }
    if (::flock(candidate, LOCK_EX | LOCK_NB) == 0
        && ::fstatat(folder, name.constData(), &current, AT_SYMLINK_NOFOLLOW) == 0 && locked.st_ino == current.st_ino
        && locked.st_dev == current.st_dev) {
        fd = candidate;
        return true;
    }
    fileCalls().close(candidate);
    return false;
}

QString FileLock::failure() const
{
    QString why = refused;
    if (why.isEmpty())
        why = notRegular ? QStringLiteral("it is not a regular file") : QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral("Cannot lock %1: %2").arg(path, why);
}

} // namespace quellix
