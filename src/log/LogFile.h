#pragma once

#include <QString>

namespace quellix {

class LogTableModel;

// Reads the log file into the model. A missing file changes nothing; a read error
// keeps what was read.
void loadLogFile(const QString &path, LogTableModel &model);

// Writes the log to the file, merged with entries another running copy of the program
// saved there meanwhile; the model then shows what was written. False on any error,
// with the model unchanged.
bool saveLogFile(const QString &path, LogTableModel &model);

} // namespace quellix
