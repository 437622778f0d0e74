#pragma once

#include <QString>

namespace quellix {

// Copies a file that could not be read to "<path>.unreadable-<date-time>" (with "-2", "-3" ...
// when that name is taken) before a save writes over it, so that its bytes can still be looked
// at or mended. The copy's path, or an empty string when the copy failed.
QString keepUnreadableCopy(const QString &path);

} // namespace quellix
