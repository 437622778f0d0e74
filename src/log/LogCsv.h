#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quellix {

// The cleaning log file as the CSV that "Save Log" writes, header first. A missing file is a
// log without entries. Nothing when the file cannot be read: not a regular file (a FIFO or a
// device is never opened for reading, so nothing blocks), a read error, or bytes that are
// not a log file.
std::optional<QByteArray> cleaningLogCsv(const QString &path);

} // namespace quellix
