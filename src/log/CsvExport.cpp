#include "log/CsvExport.h"

#include "desktop/Dialogs.h"
#include "log/CsvWriter.h"
#include "storage/OwnFile.h"

namespace quellix {

void exportCsvThroughDialog(QWidget *parent, const QList<QStringList> &rows, int columnCount)
{
    exportCsvThroughDialog(parent, [&] { return writeCsv(rows, columnCount); });
}

void exportCsvThroughDialog(QWidget *parent, const std::function<QByteArray()> &csv)
{
    const auto name = dialogs().saveFileName(parent, QStringLiteral("*.csv"));
    if (!name)
        return;
    // Errors go unreported, as ever for an export; a full disk still leaves an older file whole.
    QString error;
    replaceFile(*name + QStringLiteral(".csv"), csv(), error);
}

} // namespace quellix
