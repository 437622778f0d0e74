#include "storage/OwnFile.h"

#include "storage/FileCalls.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellix {
namespace {

// As the kernel counts links on one path (ELOOP).
constexpr int MaxLinks = 40;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, why);
}

void closeIfOpen(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// Nobody but this user and root can put anything into the folder.
bool onlyOursOrRoot(const struct stat &folder)
{
    const bool othersWrite = (folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != ::getegid());
    return (folder.st_uid == ::geteuid() || folder.st_uid == 0) && !othersWrite;
}

// A link made by this user or root where nobody else could have put it or swapped it. As root,
// that is a link of root's in a folder of root's: a link in a user's folder is the user's
// choice of what root would write.
bool mayFollow(int folder, const struct stat &link)
{
    struct stat status { };
    return ::fstat(folder, &status) == 0 && onlyOursOrRoot(status) && (link.st_uid == ::geteuid() || link.st_uid == 0);
}

// What a link opened with O_PATH | O_NOFOLLOW holds, read from that very link.
bool readLink(int link, QByteArray &target)
{
    std::array<char, 4096> buffer;
    const ssize_t size = ::readlinkat(link, "", buffer.data(), buffer.size());
    if (size < 0 || size_t(size) == buffer.size())
        return false;
    target = QByteArray(buffer.data(), size);
    return true;
}

QByteArray joined(const QByteArray &folder, const QByteArray &name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Opens the folder `path` names, relative to `base` unless absolute, one name at a time, every
// link on the way checked before it is followed; missing folders are made when `create`.
// `shown` follows where the walk stands, for messages. -1 with why when it cannot.
int openFolder(int base, const QByteArray &path, bool create, int &links, QByteArray &shown, QString &why)
{
    QList<QByteArray> pending = path.split('/');
    const bool absolute = path.startsWith('/');
    int at = ::openat(absolute ? AT_FDCWD : base, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (absolute)
        shown = "/";
    while (at >= 0 && !pending.isEmpty()) {
        const QByteArray part = pending.takeFirst();
        if (part.isEmpty() || part == ".")
            continue;
        const int next = ::openat(at, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // Made, or made meanwhile by another copy; a name that keeps vanishing counts as a loop.
            if (errno == ENOENT && create && ++links <= MaxLinks
                && (::mkdirat(at, part.constData(), 0777) == 0 || errno == EEXIST)) {
                pending.prepend(part);
                continue;
            }
            why = QStringLiteral("%1: %2").arg(QFile::decodeName(joined(shown, part)), systemError(errno));
            break;
        }
        shown = joined(shown, part);
        struct stat status { };
        if (::fstat(next, &status) != 0) {
            why = systemError(errno);
            ::close(next);
            break;
        }
        if (S_ISDIR(status.st_mode)) {
            ::close(at);
            at = next;
            continue;
        }
        QByteArray target;
        if (!S_ISLNK(status.st_mode)) {
            why = QStringLiteral("%1 is not a folder").arg(QFile::decodeName(shown));
        } else if (!mayFollow(at, status)) {
            why = QStringLiteral("%1 is a link that another user could have made or changed")
                      .arg(QFile::decodeName(shown));
        } else if (++links > MaxLinks || !readLink(next, target)) {
            why = QStringLiteral("%1: %2").arg(QFile::decodeName(shown), systemError(ELOOP));
        }
        ::close(next);
        if (!why.isEmpty())
            break;
        pending = target.split('/') + pending;
        shown = shown.left(shown.lastIndexOf('/') + 1);
        if (target.startsWith('/')) {
            ::close(at);
            at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
            shown = "/";
        }
    }
    if (at >= 0 && why.isEmpty())
        return at;
    if (why.isEmpty())
        why = systemError(errno);
    closeIfOpen(at);
    return -1;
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

// Closes a file written in vain, keeping the error that stopped it.
void closeKeepingError(int fd)
{
    const int failure = errno;
    fileCalls().close(fd);
    errno = failure;
}

// The rename itself reaches the disk with the folder. It has happened already, so a failure
// here changes nothing of what the file holds.
void syncFolder(int folder)
{
    const int fd = fileCalls().open(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return;
    fileCalls().fsync(fd);
    fileCalls().close(fd);
}

const char NewFileMark[] = ".new-";

// "<target>.new-" and the up to eight hex digits createBeside gives it.
bool isNewFileOf(const QByteArray &target, const char *candidate)
{
    const QByteArrayView name(candidate);
    const qsizetype prefix = target.size() + qsizetype(sizeof NewFileMark) - 1;
    if (name.size() <= prefix || name.size() > prefix + 8 || !name.startsWith(target)
        || !name.sliced(target.size()).startsWith(NewFileMark))
        return false;
    const QByteArrayView digits = name.sliced(prefix);
    return std::all_of(
        digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)) && !std::isupper(uchar(c)); });
}

// A name beside `target` that nothing has yet, opened for writing; a link or anything else
// planted under that name is never followed.
int createBeside(int folder, const QByteArray &target, QByteArray &name, mode_t mode)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        name = target + NewFileMark + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd
            = fileCalls().open(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

OwnFile::OwnFile(const QString &path)
    : given(path)
    , where(path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray folderPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : encoded.left(slash);
    linkName = encoded.mid(slash + 1);
    int links = 0;
    QByteArray shown;
    linkFolder = openFolder(AT_FDCWD, folderPath, false, links, shown, why);
    if (linkFolder < 0)
        return;
    if (linkName.isEmpty() || linkName == "." || linkName == "..") {
        why = QStringLiteral("it is not a file name");
        return;
    }
    folder = ::fcntl(linkFolder, F_DUPFD_CLOEXEC, 0);
    name = linkName;
    bool followed = false;
    for (;;) {
        const int fd = ::openat(folder, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            break; // missing, or why is found again where it matters, at the read or the write
        struct stat status { };
        const bool isLink = ::fstat(fd, &status) == 0 && S_ISLNK(status.st_mode);
        QByteArray target;
        if (isLink && !mayFollow(folder, status))
            why = QStringLiteral("it is a link that another user could have made or changed");
        else if (isLink && (++links > MaxLinks || !readLink(fd, target)))
            why = systemError(ELOOP);
        ::close(fd);
        if (!isLink || !why.isEmpty())
            break;
        followed = true;
        const QString targetPath = QFile::decodeName(target);
        where = target.startsWith('/') ? targetPath : where.left(where.lastIndexOf(u'/') + 1) + targetPath;
        const qsizetype end = target.lastIndexOf('/');
        const int next = end < 0
            ? ::fcntl(folder, F_DUPFD_CLOEXEC, 0)
            : openFolder(folder, end == 0 ? QByteArray("/") : target.left(end), false, links, shown, why);
        ::close(folder);
        folder = next;
        name = target.mid(end + 1);
        if (folder < 0 || name.isEmpty() || name == "." || name == "..") {
            if (why.isEmpty())
                why = QStringLiteral("it is a link to something other than a regular file of this user");
            break;
        }
    }
    struct stat status { };
    if (why.isEmpty() && followed
        && (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)
            || status.st_uid != ::geteuid()))
        why = QStringLiteral("it is a link to something other than a regular file of this user");
}

OwnFile::~OwnFile()
{
    closeIfOpen(linkFolder);
    closeIfOpen(folder);
}

QString OwnFile::refusal() const
{
    if (!why.isEmpty())
        return why;
    struct stat status { };
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? QString() : systemError(errno);
    if (S_ISLNK(status.st_mode))
        return QStringLiteral("it became a link while it was being saved");
    if (status.st_uid == ::geteuid())
        return {};
    // Something else than a regular file is moved aside before a new file takes its name, and
    // only what is ours may be moved.
    if (!S_ISREG(status.st_mode))
        return QStringLiteral("it is not a regular file, and it belongs to another user");
    // Root saving the settings of the user whose HOME it runs with: the user could replace the
    // file as well. Anywhere else a file of another user is not ours to replace.
    struct stat folderStatus { };
    if (::fstat(folder, &folderStatus) != 0 || folderStatus.st_uid != status.st_uid || (folderStatus.st_mode & S_IWOTH))
        return QStringLiteral("it belongs to another user, in a folder that is not theirs");
    return {};
}

FileRead OwnFile::read() const
{
    FileRead result;
    if (!why.isEmpty())
        return {FileRead::NotRegular, {}, why};
    struct stat status { };
    // A FIFO would block the open, and opening a device can have effects of its own: only
    // what is a regular file before the open is opened, and only if it still is one after.
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            result = {FileRead::Failed, {}, systemError(errno)};
        return result;
    }
    if (!S_ISREG(status.st_mode))
        return {FileRead::NotRegular, {}, QStringLiteral("it is not a regular file")};
    const int fd
        = fileCalls().open(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0 && errno == ELOOP)
        return {FileRead::NotRegular, {}, QStringLiteral("it is not a regular file")};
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

bool OwnFile::replace(QByteArrayView bytes, QString &error) const
{
    if (const QString refused = refusal(); !refused.isEmpty()) {
        error = cannotWrite(given, refused);
        return false;
    }
    struct stat status { };
    const bool exists = ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(status.st_mode)) {
        error = cannotWrite(given, QStringLiteral("it is not a regular file"));
        return false;
    }
    QByteArray temporary;
    const int fd = createBeside(folder, name, temporary, 0666);
    if (fd < 0) {
        error = cannotWrite(given, systemError(errno));
        return false;
    }
    // The new file keeps the old one's permissions, so a private file stays private, and when
    // root writes it, its owner: a user's file run over by root does not become root's.
    bool done = !exists || ::fchmod(fd, status.st_mode & 07777) == 0;
    if (done && exists && ::geteuid() == 0)
        done = ::fchown(fd, status.st_uid, status.st_gid) == 0;
    done = done && writeAll(fd, bytes);
    if (done)
        done = syncAndClose(fd);
    else
        closeKeepingError(fd);
    // Within the folder found once: whatever the path names by now, the name checked is replaced.
    done = done && fileCalls().rename(folder, temporary.constData(), folder, name.constData(), 0) == 0;
    if (!done) {
        error = cannotWrite(given, systemError(errno));
        ::unlinkat(folder, temporary.constData(), 0);
        return false;
    }
    syncFolder(folder);
    return true;
}

bool OwnFile::keepAs(const QString &suffix, bool &nameTaken, QString &error) const
{
    nameTaken = false;
    const QByteArray copy = name + QFile::encodeName(suffix);
    const QString copyPath = where + suffix;
    struct stat status { };
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        error = QStringLiteral("Cannot keep %1: %2").arg(given, systemError(errno));
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        if (fileCalls().rename(folder, name.constData(), folder, copy.constData(), RENAME_NOREPLACE) == 0)
            return true;
        nameTaken = errno == EEXIST;
        error = QStringLiteral("Cannot move %1 aside: %2").arg(given, systemError(errno));
        return false;
    }
    // A second name: no byte is copied, and the old file stays as it is when the new one
    // replaces it. Where the file system has none, a copy.
    if (fileCalls().link(folder, name.constData(), folder, copy.constData()) == 0)
        return true;
    if (errno == EEXIST) {
        nameTaken = true;
        return false;
    }
    const int in
        = fileCalls().open(folder, name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (in < 0 || ::fstat(in, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = QStringLiteral("Cannot read %1: %2")
                    .arg(given, in < 0 ? systemError(errno) : QStringLiteral("it is not a regular file"));
        if (in >= 0)
            fileCalls().close(in);
        return false;
    }
    const int out = fileCalls().open(
        folder, copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, status.st_mode & 0666);
    if (out < 0) {
        nameTaken = errno == EEXIST;
        error = cannotWrite(copyPath, systemError(errno));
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
    closeKeepingError(in);
    if (done)
        done = syncAndClose(out);
    else
        closeKeepingError(out);
    if (!done) {
        error = cannotWrite(copyPath, systemError(errno));
        ::unlinkat(folder, copy.constData(), 0);
    }
    return done;
}

void OwnFile::removeStaleTemporaries() const
{
    if (folder < 0 || !why.isEmpty())
        return;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        closeIfOpen(listed);
        return;
    }
    QList<QByteArray> stale;
    while (const dirent *entry = ::readdir(entries)) {
        struct stat status { };
        if (isNewFileOf(name, entry->d_name) && ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
            stale.append(entry->d_name);
    }
    ::closedir(entries);
    for (const QByteArray &left : stale)
        ::unlinkat(folder, left.constData(), 0);
}

FileRead readFileWhole(const QString &path)
{
    return OwnFile(path).read();
}

bool replaceFile(const QString &path, QByteArrayView bytes, QString &error)
{
    return OwnFile(path).replace(bytes, error);
}

bool makeOwnFolder(const QString &path, QString &why)
{
    int links = 0;
    QByteArray shown;
    QString reason;
    const int fd = openFolder(AT_FDCWD, QFile::encodeName(path), true, links, shown, reason);
    if (fd < 0) {
        why = QStringLiteral("Cannot create the folder %1: %2").arg(path, reason);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace quellix
