#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

// A tmpfs of a few bytes mounted for the life of the object, to be filled up as a full disk
// would be. Mounting needs root (CI runs the tests as root); why() says what kept it from
// being mounted, for the test's skip message.
class SmallFileSystem {
public:
    SmallFileSystem(const QString &path, qint64 bytes, const char *mode = "0755")
        : where(QFile::encodeName(path))
    {
        QDir().mkpath(path);
        if (::geteuid() != 0) {
            reason = "mounting a small file system needs root";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=" + mode;
        mounted = ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) == 0;
        if (!mounted)
            reason = QStringLiteral("cannot mount a tmpfs: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ~SmallFileSystem()
    {
        if (mounted)
            ::umount2(where.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return mounted; }
    std::string why() const { return reason.toStdString(); }

    // Writes a file until the file system has no room left, as dd would.
    bool fill() const
    {
        const int fd = ::open((where + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) { }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private:
    QByteArray where;
    bool mounted = false;
    QString reason;
};
