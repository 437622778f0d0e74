#include "platform/OwnFile.h"

#include "platform/FileCalls.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quellix {
namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, why);
}

// Every byte, however many calls it takes; a write that takes nothing counts as a full disk.
bool writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = fileCalls().write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

// The bytes reach the disk before the file is used: a crash after the rename must not leave a
// name for a file whose blocks were never written.
bool syncAndClose(int fd)
{
    const bool synced = fileCalls().fsync(fd) == 0;
    const int syncError = errno;
    const bool closed = fileCalls().close(fd) == 0;
    if (!synced)
        errno = syncError;
    return synced && closed;
}

// The rename itself reaches the disk with the folder. It has happened already, so a failure
// here changes nothing of what the file holds.
void syncFolder(const QByteArray &file)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(file)).absolutePath());
    const int fd = fileCalls().open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    fileCalls().fsync(fd);
    fileCalls().close(fd);
}

// A name beside `target` that nothing has yet, opened for writing; a link or anything else
// planted under that name is never followed.
int createBeside(const QByteArray &target, QByteArray &name, mode_t mode)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = target + ".new-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = fileCalls().open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

struct Target {
    QByteArray path;   // the file to replace: the given path, or where its link leads
    struct stat status {};
    bool exists = false;
};

// What replacing `path` would replace, or why it must not be.
QString findTarget(const QString &path, Target &target)
{
    target.path = QFile::encodeName(path);
    if (::lstat(target.path.constData(), &target.status) != 0)
        return errno == ENOENT ? QString() : systemError(errno);
    target.exists = true;
    if (S_ISLNK(target.status.st_mode)) {
        // A link is someone's way of keeping the file elsewhere; where it leads to a device,
        // to nothing, or to a file of another user, writing there is not ours to do.
        if (::stat(target.path.constData(), &target.status) != 0 || !S_ISREG(target.status.st_mode)
            || target.status.st_uid != ::geteuid())
            return QStringLiteral("it is a link to something other than a regular file of this user");
        char *real = ::realpath(target.path.constData(), nullptr);
        if (!real)
            return systemError(errno);
        target.path = real;
        std::free(real);
    }
    // Something else than a regular file is moved aside before a new file takes its name, and
    // only what is ours may be moved.
    if (!S_ISREG(target.status.st_mode) && target.status.st_uid != ::geteuid())
        return QStringLiteral("it is not a regular file, and it belongs to another user");
    return {};
}

} // namespace

FileRead readFileWhole(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    FileRead result;
    struct stat status {};
    // A FIFO would block the open, and opening a device can have effects of its own: only
    // what is a regular file before the open is opened, and only if it still is one after.
    if (::stat(name.constData(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            result = {FileRead::Failed, {}, systemError(errno)};
        return result;
    }
    if (!S_ISREG(status.st_mode))
        return {FileRead::NotRegular, {}, QStringLiteral("it is not a regular file")};
    const int fd = fileCalls().open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0)
        return {errno == ENOENT ? FileRead::Missing : FileRead::Failed, {}, systemError(errno)};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        fileCalls().close(fd);
        return {FileRead::NotRegular, {}, QStringLiteral("it is not a regular file")};
    }
    try {
        QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
        qsizetype filled = 0;
        for (;;) {
            if (filled == bytes.size())
                bytes.resize(bytes.size() * 2); // the file grew while it was read
            const ssize_t got = fileCalls().read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const int error = errno;
                bytes.truncate(filled);
                result = {FileRead::Failed, std::move(bytes), systemError(error)};
                break;
            }
            if (got == 0) {
                bytes.truncate(filled);
                result = {FileRead::Read, std::move(bytes), {}};
                break;
            }
            filled += got;
        }
    } catch (const std::bad_alloc &) {
        result = {FileRead::TooLarge, {}, QStringLiteral("it is larger than the memory left")};
    }
    fileCalls().close(fd); // nothing was written through it, so nothing can be lost
    return result;
}

QString whyNotReplaceable(const QString &path)
{
    Target target;
    return findTarget(path, target);
}

bool replaceFile(const QString &path, QByteArrayView bytes, QString &error)
{
    Target target;
    if (const QString why = findTarget(path, target); !why.isEmpty()) {
        error = cannotWrite(path, why);
        return false;
    }
    if (target.exists && !S_ISREG(target.status.st_mode)) {
        error = cannotWrite(path, QStringLiteral("it is not a regular file"));
        return false;
    }
    QByteArray temporary;
    const int fd = createBeside(target.path, temporary, 0666);
    if (fd < 0) {
        error = cannotWrite(path, systemError(errno));
        return false;
    }
    // The new file keeps the old one's permissions, so a private file stays private, and when
    // root writes it, its owner: a user's file run over by root does not become root's.
    bool done = !target.exists || ::fchmod(fd, target.status.st_mode & 07777) == 0;
    if (done && target.exists && ::geteuid() == 0)
        done = ::fchown(fd, target.status.st_uid, target.status.st_gid) == 0;
    done = done && writeAll(fd, bytes);
    if (done) {
        done = syncAndClose(fd);
    } else {
        const int failure = errno;
        fileCalls().close(fd);
        errno = failure;
    }
    done = done && fileCalls().rename(temporary.constData(), target.path.constData(), 0) == 0;
    if (!done) {
        error = cannotWrite(path, systemError(errno));
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(target.path);
    return true;
}

bool copyToNewFile(const QString &from, const QString &to, bool &nameTaken, QString &error)
{
    nameTaken = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray copy = QFile::encodeName(to);
    struct stat status {};
    if (::stat(source.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        error = QStringLiteral("Cannot copy %1: it is not a regular file").arg(from);
        return false;
    }
    const int in = fileCalls().open(source.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (in < 0) {
        error = QStringLiteral("Cannot read %1: %2").arg(from, systemError(errno));
        return false;
    }
    const int out = fileCalls().open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                     status.st_mode & 0666);
    if (out < 0) {
        nameTaken = errno == EEXIST;
        error = cannotWrite(to, systemError(errno));
        fileCalls().close(in);
        return false;
    }
    std::array<char, 65536> buffer;
    bool done = true;
    for (;;) {
        const ssize_t got = fileCalls().read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            done = got == 0;
            break;
        }
        if (!writeAll(out, QByteArrayView(buffer.data(), got))) {
            done = false;
            break;
        }
    }
    const int failure = errno;
    fileCalls().close(in);
    if (done) {
        done = syncAndClose(out);
    } else {
        fileCalls().close(out);
        errno = failure;
    }
    if (!done) {
        error = cannotWrite(to, systemError(errno));
        ::unlink(copy.constData());
    }
    return done;
}

} // namespace quellix
