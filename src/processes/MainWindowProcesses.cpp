// The process memory table on the Processes tab.
#include "app/MainWindow.h"

#include "log/CsvExport.h"
#include "platform/Dialogs.h"
#include "platform/ProcessSource.h"
#include "processes/ProcessTableModel.h"

#include <QCheckBox>
#include <QMenu>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>

namespace quellix {

void TfrmQLmain::buildProcessMenu()
{
    pop_Sort = new QMenu(grd_Process);
    pop_Sort->setObjectName(QStringLiteral("pop_Sort"));
    struct SortItem {
        const char *name;
        const char *caption;
        int column;
    };
    const SortItem items[] = {{"ProcessName", "Process Name", 0}, {"CurrentMemory", "Current Memory", 1},
                              {"MaxMemory", "Max. Memory", 2}, {"Pagefile", "Pagefile", 3}};
    for (const bool descending : {false, true}) {
        QMenu *menu = pop_Sort->addMenu(descending ? QStringLiteral("Sort Descending") : QStringLiteral("Sort Ascending"));
        for (const SortItem &item : items) {
            QAction *action = menu->addAction(QString::fromLatin1(item.caption), this,
                                              [this, item, descending] { SortProcessTable(item.column, descending); });
            action->setObjectName(QStringLiteral("itm_%1%2").arg(QLatin1String(item.name)).arg(descending ? 2 : 1));
        }
    }
    QMenu *exportMenu = pop_Sort->addMenu(QStringLiteral("Export to File"));
    exportMenu->addAction(QStringLiteral("CSV"), this, &TfrmQLmain::itm_CSV1Click)
        ->setObjectName(QStringLiteral("itm_CSV1"));
    pop_Sort->addSeparator();
    pop_Sort->addAction(QStringLiteral("Refresh Processes"), this, &TfrmQLmain::itm_RefreshProcesses1Click)
        ->setObjectName(QStringLiteral("itm_RefreshProcesses1"));
}

void TfrmQLmain::RefreshProcessTable()
{
    if (!cbx_Process->isChecked())
        return;
    QList<ProcessRow> rows;
    for (const ProcessRecord &record : listProcesses())
        rows.append({QString::fromUtf8(record.name), record.workingSet, record.peakWorkingSet, record.pageFileUsage});
    // One reset for the whole table: the view updates once, not once per row.
    m_processModel->setRows(rows);
}

bool TfrmQLmain::SortProcessTable(int column, bool descending)
{
    return m_processModel->sort(column, descending);
}

void TfrmQLmain::ApplyProcessSwitch()
{
    setTimerEnabled(tmr_Process, cbx_Process->isChecked());
    StoreProcesses(cbx_Process->isChecked());
}

void TfrmQLmain::spn_ProcessChange()
{
    const int seconds = spn_Process->value();
    tmr_Process->setInterval(seconds * 1000);
    if (!StoreProcessesUpdate(seconds))
        dialogs().message(this, QStringLiteral("Unable to processes update period."));
}

void TfrmQLmain::cbx_ProcessClick()
{
    ApplyProcessSwitch();
}

void TfrmQLmain::tmr_ProcessTimer()
{
    RefreshProcessTable();
}

void TfrmQLmain::itm_CSV1Click()
{
    exportCsvThroughDialog(this, m_processModel->exportRows(), ProcessTableModel::ColumnCount);
}

void TfrmQLmain::itm_RefreshProcesses1Click()
{
    RefreshProcessTable();
}

} // namespace quellix
