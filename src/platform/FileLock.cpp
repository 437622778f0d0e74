/*
 * Keeps processes apart with flock on a lock file. The constructor opens the file and hands it to
 * lock() every few milliseconds until lock() ends the wait, the open fails or the time is up. A
 * holder deletes the file when done, so lock() must check that the path still names what it
 * locked.
 */
#include "platform/FileLock.h"

#include "platform/FileCalls.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellix {

FileLock::FileLock(const QString &lockPath, int timeoutMs)
    : path(QFile::encodeName(lockPath))
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Made by us or by another copy, never through a link someone planted in its place;
        // a FIFO put there must not block the open.
        const int candidate = fileCalls().open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (candidate < 0 && errno != EINTR) {
            error = errno;
            return;
        }
        if (candidate >= 0 && lock(candidate))
            return;
        QThread::msleep(5);
    }
    timedOut = true;
    error = EWOULDBLOCK;
}

FileLock::~FileLock()
{
    if (fd < 0)
        return;
    ::unlink(path.constData());
    // Closing releases the flock, so it comes after the unlink: the other way round, the next
    // holder's file could lose its name.
    fileCalls().close(fd);
}

bool FileLock::lock(int candidate)
{
    struct stat locked {};
    struct stat current {};
    if (::fstat(candidate, &locked) == 0 && !S_ISREG(locked.st_mode)) {
        fileCalls().close(candidate);
        // Returning true ends the retries without setting fd; failure() then names this reason
        // instead of errno.
        notRegular = true;
        return true;
    }
    // A waiter may hold a file that was unlinked after its open; locking that would exclude
    // nobody, so inode and device must match the path's present file.
    if (::flock(candidate, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &current) == 0
        && locked.st_ino == current.st_ino && locked.st_dev == current.st_dev) {
        fd = candidate;
        return true;
    }
    fileCalls().close(candidate);
    return false;
}

QString FileLock::failure() const
{
    return QStringLiteral("Cannot lock %1: %2")
        .arg(QFile::decodeName(path), notRegular ? QStringLiteral("it is not a regular file")
                                                 : QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace quellix
