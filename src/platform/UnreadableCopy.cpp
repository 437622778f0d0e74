#include "platform/UnreadableCopy.h"

#include "platform/Console.h"
#include "platform/FileCalls.h"
#include "platform/OwnFile.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <stdio.h>
#include <sys/stat.h>

namespace quellix {
namespace {

enum class Kept { Done, NameTaken, Failed };

// A regular file gets a second name (no byte is copied, and the old file stays as it is when
// the new one replaces it), or else a copy; a link's target is copied, as the new file will be
// written through the link; anything else is moved, never opened.
Kept keepAs(const QString &path, const struct stat &status, const QString &copy, QString &error)
{
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(copy);
    if (S_ISREG(status.st_mode)) {
        if (fileCalls().link(from.constData(), to.constData()) == 0)
            return Kept::Done;
        if (errno == EEXIST)
            return Kept::NameTaken;
    }
    if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)) {
        bool nameTaken = false;
        if (copyToNewFile(path, copy, nameTaken, error))
            return Kept::Done;
        return nameTaken ? Kept::NameTaken : Kept::Failed;
    }
    if (fileCalls().rename(from.constData(), to.constData(), RENAME_NOREPLACE) == 0)
        return Kept::Done;
    if (errno == EEXIST)
        return Kept::NameTaken;
    error = QStringLiteral("Cannot move %1 aside: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return Kept::Failed;
}

} // namespace

QString keepUnreadableCopy(const QString &path, const QString &why, QString &error)
{
    if (const QString refused = whyNotReplaceable(path); !refused.isEmpty()) {
        error = QStringLiteral("Cannot write %1: %2").arg(path, refused);
        return {};
    }
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        error = QStringLiteral("Cannot keep %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const QString stem = path + QStringLiteral(".unreadable-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString copy = stem;
    for (int n = 2; n < 1000; ++n) {
        switch (keepAs(path, status, copy, error)) {
        case Kept::Done:
            sayOnStandardError(QStringLiteral("%1 could not be read (%2); it is kept as %3").arg(path, why, copy));
            return copy;
        case Kept::Failed:
            return {};
        case Kept::NameTaken:
            copy = stem + QStringLiteral("-%1").arg(n);
            break;
        }
    }
    error = QStringLiteral("Cannot keep %1: every name for its copy is taken").arg(path);
    return {};
}

} // namespace quellix
