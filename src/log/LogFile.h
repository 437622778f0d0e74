#pragma once

#include <QString>

namespace quellix {

class LogTableModel;

// Reads the log file into the model. A missing file changes nothing; a read error
// keeps what was read.
void loadLogFile(const QString &path, LogTableModel &model);

// Writes the log to the file, merged with entries another running copy of the program
// saved there meanwhile; the model then shows what was written. Entries this copy saved
// before are kept when the file has lost them, unless the log was cleared (see LogFile.cpp).
// A file that is not a log file is first copied to "<path>.unreadable-<date-time>".
// False on any error (the lock not had within a few seconds included), with the model
// unchanged, so that its new entries go with the next save.
bool saveLogFile(const QString &path, LogTableModel &model);

} // namespace quellix
