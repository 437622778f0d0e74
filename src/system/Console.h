#pragma once

#include <QByteArrayView>
#include <QString>

namespace quellix {

// The standard streams of a program started from a shell, cron or a timer.

// Writes all the bytes; false when they could not all be written (a full disk, a closed pipe).
bool writeStandardOutput(QByteArrayView bytes);
// One line on standard error, after the program's name, as command-line tools say things.
void sayOnStandardError(const QString &line);
// Whether someone reads standard output on a terminal, rather than a pipe or a file.
bool standardOutputIsTerminal();

} // namespace quellix
