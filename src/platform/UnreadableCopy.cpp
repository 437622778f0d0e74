#include "platform/UnreadableCopy.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace quellix {

QString keepUnreadableCopy(const QString &path)
{
    const QString stem = path + QStringLiteral(".unreadable-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString copy = stem;
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = stem + QStringLiteral("-%1").arg(n);
    return QFile::copy(path, copy) ? copy : QString();
}

} // namespace quellix
