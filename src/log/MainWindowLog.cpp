// The cleaning log on the Report tab: entries of the runs, its file, export and clearing.
#include "app/MainWindow.h"

#include "log/CsvExport.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "platform/Dialogs.h"
#include "platform/LocalTime.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>

namespace quellix {

void TfrmQLmain::buildLogMenu()
{
    pop_Log = new QMenu(grd_Log);
    pop_Log->setObjectName(QStringLiteral("pop_Log"));
    pop_Log->addAction(QStringLiteral("Save Log"), this, &TfrmQLmain::itm_SaveLog1Click)
        ->setObjectName(QStringLiteral("itm_SaveLog1"));
    pop_Log->addSeparator();
    pop_Log->addAction(QStringLiteral("Clear Log"), this, &TfrmQLmain::itm_ClearLog1Click)
        ->setObjectName(QStringLiteral("itm_ClearLog1"));
    // A reset (clearing, or a save that merged another copy's entries) would otherwise put the
    // header back to default widths, and the next save would store those.
    connect(m_logModel.get(), &QAbstractItemModel::modelReset, this, &TfrmQLmain::applyLogColumnWidths);
}

QString TfrmQLmain::logFilePath() const
{
    return m_programFolder + QStringLiteral("tolvane.qzx");
}

void TfrmQLmain::applyLogColumnWidths()
{
    const GridData &grid = m_logModel->grid();
    for (int column = 0; column < grid.widths.size(); ++column)
        grd_Log->setColumnWidth(column, grid.widths.at(column));
}

void TfrmQLmain::LoadLogFile()
{
    loadLogFile(logFilePath(), *m_logModel);
    applyLogColumnWidths();
}

void TfrmQLmain::SaveLogFile()
{
    if (m_programFolder.isEmpty())
        return; // never created: nothing was loaded, nothing to keep
    // Widths dragged by the user come back at the next start.
    for (int column = 0; column < m_logModel->columnCount(); ++column)
        m_logModel->setColumnWidth(column, grd_Log->columnWidth(column));
    saveLogFile(logFilePath(), *m_logModel);
}

void TfrmQLmain::BeginEntry()
{
    m_logModel->beginEntry(shortDateLongTime(QDateTime::currentDateTime()), lblFreeRAM->text(),
                           lblUsedRAM->text());
}

void TfrmQLmain::SetEntryTarget(qint64 amount)
{
    m_logModel->setEntryTarget(QString::number(amount) + unitSuffix(units));
}

void TfrmQLmain::CompleteEntry(qint32 amount)
{
    m_logModel->completeEntry(QString::number(amount) + unitSuffix(units));
}

void TfrmQLmain::itm_SaveLog1Click()
{
    const GridData &grid = m_logModel->grid();
    exportCsvThroughDialog(this, grid.rows, grid.columnCount);
}

void TfrmQLmain::itm_ClearLog1Click()
{
    if (!dialogs().confirm(this, QStringLiteral("You should save the log before clearing all results.\r\n\r\n"
                                                "Do you wish to continue and clear the log now?")))
        return;
    m_logModel->clear();
}

} // namespace quellix
