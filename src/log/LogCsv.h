#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace quellix {

class LogTableModel;

// The log as the CSV that "Save Log" writes, header first, handed to `write` a piece of some
// 64 KiB at a time: a log may claim millions of rows without text, each a line of CSV. False
// as soon as write returns false.
bool writeLogCsv(const LogTableModel &log, const std::function<bool(QByteArrayView)> &write);
// All of it at once, for a file of its own.
QByteArray logCsv(const LogTableModel &log);

enum class LogCsvOutcome {
    Written,
    Unreadable, // not a regular file (a FIFO or a device is never opened for reading, so nothing
                // blocks), a read error, bytes that are not a log file, more than memory holds
    NotWritten, // write returned false
};

// The cleaning log file as that CSV. A missing file, or an empty path (no log yet), is a log
// without entries.
LogCsvOutcome writeCleaningLogCsv(const QString &path, const std::function<bool(QByteArrayView)> &write);

} // namespace quellix
