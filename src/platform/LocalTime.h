#pragma once

#include <QDateTime>
#include <QString>

namespace quellix {

// The user's short date (strftime "%x" in the LC_TIME locale), then, unless the time
// is exactly midnight, one space and the long time ("%X").
QString shortDateLongTime(const QDateTime &local);

} // namespace quellix
