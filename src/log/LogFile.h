#pragma once

#include <QString>

namespace quellix {

class LogTableModel;

// Reads the log file into the model. A missing file changes nothing; a read error
// keeps what was read. A file that is not a regular file is not read, and one that holds more
// than the memory left leaves the model as created.
void loadLogFile(const QString &path, LogTableModel &model);

// When another copy saved to the file since this copy last loaded, saved or followed it: the
// log shows what a save would write now (the file's entries merged with this copy's) without
// writing anything, and its new entries and a clearing still wait for the save. True when it
// changed. A file that cannot be read changes nothing.
bool followLogFile(const QString &path, LogTableModel &model);

// Writes the log to the file, merged with entries another running copy of the program
// saved there meanwhile; the model then shows what was written. Entries this copy saved
// before are kept when the file has lost them, unless the log was cleared (see LogFile.cpp).
// A file that is not a log file (nor a regular file, nor one that fits into memory) is first
// kept as "<path>.unreadable-<date-time>". The file is replaced atomically: on any error the
// old file stays as it was, the model is unchanged, so that its new entries go with the next
// save, and the result is false with error (when given) saying why.
bool saveLogFile(const QString &path, LogTableModel &model, QString *error = nullptr);

} // namespace quellix
