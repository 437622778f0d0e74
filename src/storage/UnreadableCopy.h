#pragma once

#include <QString>

namespace quellix {

class OwnFile;

// Keeps a file that could not be read as "<name>.unreadable-<date-time>" (with "-2", "-3" ...
// when that name is taken) beside it, before a save puts a new file in its place, so that its
// bytes can still be looked at or mended, and says so on standard error with `why`. A regular
// file keeps its bytes under the new name; anything else of this user (a FIFO, a device node)
// is moved there, so that the new file can take its name. The new name, or an empty string with
// error set when nothing could be kept (then nothing may be written over the file).
QString keepUnreadableCopy(const OwnFile &file, const QString &why, QString &error);

} // namespace quellix
