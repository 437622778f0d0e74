#pragma once

#include <QDateTime>
#include <QString>

namespace quellix {

// The user's short date (strftime "%x" in the LC_TIME locale), then, unless the time
// is exactly midnight, one space and the long time ("%X"); control characters are blanks.
QString shortDateLongTime(const QDateTime &local);
// The same with the given wcsftime formats in place of "%x" and "%X".
QString dateTimeText(const QDateTime &local, const wchar_t *dateFormat, const wchar_t *timeFormat);

} // namespace quellix
