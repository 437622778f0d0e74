// The Processes tab.
#include "pages/ProcessesPage.h"

#include "look/Controls.h"
#include "desktop/HandlerEdge.h"
#include "log/CsvExport.h"
#include "look/PageLayout.h"
#include "processes/ProcessTable.h"
#include "processes/ProcessTableModel.h"

#include <QEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>

namespace quellix {

ProcessesPage::ProcessesPage(ProcessTable &table)
    : table(table)
{
    using namespace controls;
    pnl_Process = panel(this, "pnl_Process", QStringLiteral("Processes Memory Usage Log"));
    grd_Process = grid(pnl_Process, "grd_Process");
    grd_Process->setModel(&table.model());
    for (int column = 0; column < table.model().columnCount(); ++column)
        grd_Process->setColumnWidth(column, ProcessTableModel::initialColumnWidth(column));
    (new QVBoxLayout(pnl_Process))->addWidget(grd_Process);
    buildMenu();
    layOutPage(this, "tab_Process", {pnl_Process});

    connect(grd_Process, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pop_Sort->popup(grd_Process->viewport()->mapToGlobal(at)); });
    // A rebuild that resets the model loses the selection: the user's selected process and
    // the scroll position come back afterwards.
    connect(&table.model(), &QAbstractItemModel::modelAboutToBeReset, this, &ProcessesPage::keepSelection);
    connect(&table.model(), &QAbstractItemModel::modelReset, this, &ProcessesPage::restoreSelection);
    grd_Process->installEventFilter(this);
}

ProcessesPage::~ProcessesPage()
{
    table.setInSight(false);
}

void ProcessesPage::buildMenu()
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
                                              atEdge([this, item, descending] { table.SortProcessTable(item.column, descending); }));
            action->setObjectName(QStringLiteral("itm_%1%2").arg(QLatin1String(item.name)).arg(descending ? 2 : 1));
        }
    }
    QMenu *exportMenu = pop_Sort->addMenu(QStringLiteral("Export to File"));
    exportMenu->addAction(QStringLiteral("CSV"), this, atEdge([this] { onExportCsvTriggered(); }))
        ->setObjectName(QStringLiteral("itm_CSV1"));
    pop_Sort->addSeparator();
    pop_Sort->addAction(QStringLiteral("Refresh Processes"), this, atEdge([this] { table.RefreshProcessTable(); }))
        ->setObjectName(QStringLiteral("itm_RefreshProcesses1"));
}

void ProcessesPage::keepSelection()
{
    QItemSelectionModel *selection = grd_Process->selectionModel();
    const QModelIndex current = selection->currentIndex();
    hadSelection = current.isValid() && selection->isRowSelected(current.row());
    selectedName = hadSelection ? table.model().index(current.row(), ProcessTableModel::Name).data().toString() : QString();
    selectedPid = hadSelection ? table.model().pidAt(current.row()) : 0;
    scroll = grd_Process->verticalScrollBar()->value();
}

void ProcessesPage::restoreSelection()
{
    if (hadSelection && !grd_Process->selectionModel()->hasSelection()) {
        const int row = table.model().rowOfProcess(selectedPid, selectedName);
        if (row >= 0)
            grd_Process->selectRow(row);
    }
    grd_Process->verticalScrollBar()->setValue(scroll);
}

bool ProcessesPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grd_Process && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        table.setInSight(grd_Process->isVisible());
    return QWidget::eventFilter(watched, event);
}

void ProcessesPage::onExportCsvTriggered()
{
    exportCsvThroughDialog(grd_Process->window(), table.model().exportRows(), ProcessTableModel::ColumnCount);
}

} // namespace quellix
