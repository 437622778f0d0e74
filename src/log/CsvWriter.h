#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace quellix {

// CSV text of a table, header row included: one CR LF terminated line per row with
// exactly columnCount fields (missing cells are empty), UTF-8. A field is quoted when
// its text holds a comma, a double quote or a line break (CR or LF), with inner quotes
// doubled; an empty cell is written as "". Any CSV reader reads back the cells as they were.
QByteArray writeCsv(const QList<QStringList> &rows, int columnCount);
// One row's line of that text.
void appendCsvLine(QByteArray &out, const QStringList &row, int columnCount);

} // namespace quellix
