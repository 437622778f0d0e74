// The Processes tab.
#include "pages/ProcessesPage.h"

#include "desktop/HandlerEdge.h"
#include "log/CsvExport.h"
#include "look/Controls.h"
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

// Shows the model of the ProcessTable in a grid and passes the user's sort, refresh and export
// choices from the pop-up menu on to it. Show and hide events of the grid tell the table whether
// it is in sight. A model reset runs through keepSelection() before and restoreSelection() after,
// which remember the process by pid and name because its row may have moved.
ProcessesPage::ProcessesPage(ProcessTable &processes)
    : table(processes)
{
    using namespace controls;
    processGroup = panel(this, "pnl_Process", QStringLiteral("Processes Memory Usage Log"));
    processView = grid(processGroup, "grd_Process");
    processView->setModel(&processes.model());
    // The header has no columns to size until the model is set, so the widths come after
    // setModel().
    for (int column = 0; column < processes.model().columnCount(); ++column)
        processView->setColumnWidth(column, ProcessTableModel::initialColumnWidth(column));
    (new QVBoxLayout(processGroup))->addWidget(processView);
    buildMenu();
    layOutPage(this, "tab_Process", {processGroup});

    controls::giveMenu(processView, sortMenu);
    // A rebuild that resets the model loses the selection: the user's selected process and
    // the scroll position come back afterwards.
    connect(&processes.model(), &QAbstractItemModel::modelAboutToBeReset, this, &ProcessesPage::keepSelection);
    connect(&processes.model(), &QAbstractItemModel::modelReset, this, &ProcessesPage::restoreSelection);
    processView->installEventFilter(this);
}

// The table is only borrowed and must outlive the page; it is told here that its grid is no longer
// in sight.
ProcessesPage::~ProcessesPage()
{
    table.setInSight(false);
}

void ProcessesPage::buildMenu()
{
    sortMenu = new QMenu(processView);
    sortMenu->setObjectName(QStringLiteral("pop_Sort"));
    struct SortItem {
        const char *name;
        const char *caption;
        int column;
    };
    const SortItem items[] = {{"ProcessName", "Process Name", 0}, {"CurrentMemory", "Current Memory", 1},
        {"MaxMemory", "Max. Memory", 2}, {"Pagefile", "Pagefile", 3}};
    for (const bool descending : {false, true}) {
        QMenu *menu
            = sortMenu->addMenu(descending ? QStringLiteral("Sort Descending") : QStringLiteral("Sort Ascending"));
        for (const SortItem &item : items) {
            // The item is captured by value because the items array ends with this function; its
            // name and caption point to string literals, which stay.
            QAction *action = menu->addAction(QString::fromLatin1(item.caption), this,
                reportingErrors([this, item, descending] { table.sort(item.column, descending); }));
            // The digit keeps the two entries of one column apart: Pagefile gives itm_Pagefile1
            // for ascending and itm_Pagefile2 for descending.
            action->setObjectName(QStringLiteral("itm_%1%2").arg(QLatin1String(item.name)).arg(descending ? 2 : 1));
        }
    }
    QMenu *exportMenu = sortMenu->addMenu(QStringLiteral("Export to File"));
    exportMenu->addAction(QStringLiteral("CSV"), this, reportingErrors([this] { onExportCsvTriggered(); }))
        ->setObjectName(QStringLiteral("itm_CSV1"));
    sortMenu->addSeparator();
    sortMenu->addAction(QStringLiteral("Refresh Processes"), this, reportingErrors([this] { table.refresh(); }))
        ->setObjectName(QStringLiteral("itm_RefreshProcesses1"));
}

void ProcessesPage::keepSelection()
{
    QItemSelectionModel *selection = processView->selectionModel();
    const QModelIndex current = selection->currentIndex();
    // The current index can stay on a row whose selection was taken away, so both are checked.
    hadSelection = current.isValid() && selection->isRowSelected(current.row());
    selectedName
        = hadSelection ? table.model().index(current.row(), ProcessTableModel::Name).data().toString() : QString();
    // The 0 only fills the field: restoreSelection() looks at hadSelection before it uses the pid.
    selectedPid = hadSelection ? table.model().pidAt(current.row()) : 0;
    scroll = processView->verticalScrollBar()->value();
}

void ProcessesPage::restoreSelection()
{
    if (hadSelection && !processView->selectionModel()->hasSelection()) {
        // A negative row means the process was not found, and then nothing is selected.
        const int row = table.model().rowOfProcess(selectedPid, selectedName);
        if (row >= 0)
            processView->selectRow(row);
    }
    // Set last, since selecting a row can itself scroll the view. The scroll bar limits the value
    // to its range.
    processView->verticalScrollBar()->setValue(scroll);
}

bool ProcessesPage::eventFilter(QObject *watched, QEvent *event)
{
    // The widget's state is passed on, not the event's kind: minimising the window can send a Hide
    // while isVisible() stays true.
    if (watched == processView && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        table.setInSight(processView->isVisible());
    return QWidget::eventFilter(watched, event);
}

void ProcessesPage::onExportCsvTriggered()
{
    exportCsvThroughDialog(processView->window(), table.model().exportRows(), ProcessTableModel::ColumnCount);
}

} // namespace quellix
