#pragma once

#include <QList>
#include <QStringList>

class QWidget;

namespace quellix {

// Asks for a file name through the shared save dialog and writes the rows there as CSV.
// ".csv" is always appended; an existing file is replaced; errors stay silent.
void exportCsvThroughDialog(QWidget *parent, const QList<QStringList> &rows, int columnCount);

} // namespace quellix
