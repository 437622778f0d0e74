#include "log/LogCsv.h"

#include "log/CsvWriter.h"
#include "log/GridFile.h"
#include "log/LogTableModel.h"
#include "storage/OwnFile.h"

#include <new>

namespace quellix {

bool writeLogCsv(const LogTableModel &log, const std::function<bool(QByteArrayView)> &write)
{
    constexpr qsizetype Piece = qsizetype(64) * 1024;
    // The line of a row without text, which a log may hold by the million.
    QByteArray emptyLine;
    appendCsvLine(emptyLine, {}, LogTableModel::ColumnCount);
    QByteArray out;
    out.reserve(Piece + 1024);
    QStringList header;
    for (int column = 0; column < LogTableModel::ColumnCount; ++column)
        header.append(log.headerData(column, Qt::Horizontal).toString());
    appendCsvLine(out, header, LogTableModel::ColumnCount);
    bool written = true;
    log.visitRows(1, [&](const QStringList &row) {
        if (row.isEmpty())
            out += emptyLine;
        else
            appendCsvLine(out, row, LogTableModel::ColumnCount);
        if (out.size() >= Piece) {
            written = write(out);
            out.resize(0); // keeps its room
        }
        return written;
    });
    return written && (out.isEmpty() || write(out));
}

QByteArray logCsv(const LogTableModel &log)
{
    QByteArray csv;
    writeLogCsv(log, [&csv](QByteArrayView piece) {
        csv += piece;
        return true;
    });
    return csv;
}

LogCsvOutcome writeCleaningLogCsv(const QString &path, const std::function<bool(QByteArrayView)> &write)
{
    // Opened without blocking and only if it is a regular file, as every read of the log.
    FileRead file = path.isEmpty() ? FileRead{} : readFileWhole(path);
    if (file.outcome != FileRead::Read && file.outcome != FileRead::Missing)
        return LogCsvOutcome::Unreadable;
    if (!file.bytes.isEmpty() && !isGridFile(file.bytes))
        return LogCsvOutcome::Unreadable;
    LogTableModel log;
    try {
        log.read(std::move(file.bytes));
        log.widths(); // indexed now, where running out of memory can still be caught
    } catch (const std::bad_alloc &) {
        return LogCsvOutcome::Unreadable; // more than memory holds: a log that cannot be read
    }
    return writeLogCsv(log, write) ? LogCsvOutcome::Written : LogCsvOutcome::NotWritten;
}

} // namespace quellix
