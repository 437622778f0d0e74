#include "platform/FileLock.h"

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
        const int candidate = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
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
    ::close(fd);
}

bool FileLock::lock(int candidate)
{
    struct stat locked {};
    struct stat current {};
    if (::flock(candidate, LOCK_EX | LOCK_NB) == 0 && ::fstat(candidate, &locked) == 0
        && ::stat(path.constData(), &current) == 0 && locked.st_ino == current.st_ino
        && locked.st_dev == current.st_dev) {
        fd = candidate;
        return true;
    }
    ::close(candidate);
    return false;
}

QString FileLock::failure() const
{
    return QStringLiteral("Cannot lock %1: %2")
        .arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace quellix
