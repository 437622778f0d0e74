#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace quellix {

// CSV text of a table, header row included: one CR LF terminated line per row with
// exactly columnCount fields (missing cells are empty), UTF-8. A field is quoted when
// its text holds a comma or a double quote; an empty cell is written as "".
QByteArray writeCsv(const QList<QStringList> &rows, int columnCount);

} // namespace quellix
