#include "storage/UnreadableCopy.h"

#include "storage/OwnFile.h"
#include "system/Console.h"

#include <QDateTime>

namespace quellix {

QString keepUnreadableCopy(const OwnFile &file, const QString &why, QString &error)
{
    if (const QString refused = file.refusal(); !refused.isEmpty()) {
        error = QStringLiteral("Cannot write %1: %2").arg(file.path(), refused);
        return {};
    }
    const QString stem
        = QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString suffix = stem;
    for (int n = 2; n < 1000; ++n) {
        bool nameTaken = false;
        if (file.keepAs(suffix, nameTaken, error)) {
            QString copy = file.foundPath() + suffix;
            sayOnStandardError(
                QStringLiteral("%1 could not be read (%2); it is kept as %3").arg(file.path(), why, copy));
            return copy;
        }
        if (!nameTaken)
            return {};
        suffix = stem + QStringLiteral("-%1").arg(n);
    }
    error = QStringLiteral("Cannot keep %1: every name for its copy is taken").arg(file.path());
    return {};
}

} // namespace quellix
