#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

class QWidget;

namespace quellix {

// Asks for a file name through the shared save dialog and writes the rows there as CSV.
// ".csv" is always appended; an existing file is replaced; errors stay silent.
void exportCsvThroughDialog(QWidget *parent, const QList<QStringList> &rows, int columnCount);
// The same for CSV text made once a name was chosen.
void exportCsvThroughDialog(QWidget *parent, const std::function<QByteArray()> &csv);

} // namespace quellix
