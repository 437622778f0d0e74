#include "log/CsvExport.h"

#include "log/CsvWriter.h"
#include "platform/Dialogs.h"

#include <QSaveFile>

namespace quellix {

void exportCsvThroughDialog(QWidget *parent, const QList<QStringList> &rows, int columnCount)
{
    const auto name = dialogs().saveFileName(parent, QStringLiteral("*.csv"));
    if (!name)
        return;
    const QByteArray content = writeCsv(rows, columnCount);
    QSaveFile file(*name + QStringLiteral(".csv"));
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
        file.commit();
}

} // namespace quellix
