// The process memory table on the Processes tab.
#include "processes/ProcessTable.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "common/Timers.h"
#include "log/CsvExport.h"
#include "platform/Dialogs.h"
#include "platform/ProcessSource.h"
#include "processes/ProcessTableModel.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quellix {

ProcessTable::ProcessTable(QWidget *host)
    : m_model(std::make_unique<ProcessTableModel>())
{
    using namespace controls;
    pnl_Process = panel(host, "pnl_Process", QStringLiteral("Processes Memory Usage Log"));
    grd_Process = grid(pnl_Process, "grd_Process");
    grd_Process->setModel(m_model.get());
    for (int column = 0; column < m_model->columnCount(); ++column)
        grd_Process->setColumnWidth(column, ProcessTableModel::initialColumnWidth(column));
    (new QVBoxLayout(pnl_Process))->addWidget(grd_Process);
    buildMenu();

    cbx_Process = checkBox(host, "cbx_Process", QStringLiteral("Display memory use for processes"), true,
                           QStringLiteral("Displays memory use for listed processes when selected"));
    spn_Process = spinEdit(host, "spn_Process", 5, 180000, 30,
                           QStringLiteral("Sets the interval for checking process statistics in seconds."));
    tmr_Process = windowTimer(this, "tmr_Process", 30000);

    connect(tmr_Process, &QTimer::timeout, this, atEdge([this] { onProcessRefreshTick(); }));
    connect(cbx_Process, &QCheckBox::toggled, this, atEdge([this] { onProcessSwitchToggled(); }));
    connect(spn_Process, &QSpinBox::valueChanged, this, atEdge([this] { onProcessPeriodChanged(); }));
    connect(grd_Process, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pop_Sort->popup(grd_Process->viewport()->mapToGlobal(at)); });
    grd_Process->installEventFilter(this);
    tmr_Process->start();
}

ProcessTable::~ProcessTable()
{
    // The view outlives this part inside the window; it must not keep the model's address.
    grd_Process->setModel(nullptr);
}

void ProcessTable::buildMenu()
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
                                              atEdge([this, item, descending] { SortProcessTable(item.column, descending); }));
            action->setObjectName(QStringLiteral("itm_%1%2").arg(QLatin1String(item.name)).arg(descending ? 2 : 1));
        }
    }
    QMenu *exportMenu = pop_Sort->addMenu(QStringLiteral("Export to File"));
    exportMenu->addAction(QStringLiteral("CSV"), this, atEdge([this] { onExportCsvTriggered(); }))
        ->setObjectName(QStringLiteral("itm_CSV1"));
    pop_Sort->addSeparator();
    pop_Sort->addAction(QStringLiteral("Refresh Processes"), this, atEdge([this] { onRefreshProcessesTriggered(); }))
        ->setObjectName(QStringLiteral("itm_RefreshProcesses1"));
}

void ProcessTable::applySettings(const SettingsRecord &record)
{
    cbx_Process->setChecked(record.processes);
    setTimerEnabled(tmr_Process, record.processes);
    // A hand-edited hive may hold any number: 0 would make a timer that never rests.
    const int seconds = std::clamp(record.processesUpdate, spn_Process->minimum(), spn_Process->maximum());
    setTimerInterval(tmr_Process, seconds * 1000);
    spn_Process->setValue(seconds);
}

void ProcessTable::RefreshProcessTable()
{
    if (!cbx_Process->isChecked())
        return;
    const QList<ProcessRecord> records = listProcesses();

    // A rebuild that resets the model loses the selection: the user's selected process and
    // the scroll position come back afterwards.
    QItemSelectionModel *selection = grd_Process->selectionModel();
    const QModelIndex current = selection->currentIndex();
    const bool hadSelection = current.isValid() && selection->isRowSelected(current.row());
    const QString selectedName =
        hadSelection ? m_model->index(current.row(), ProcessTableModel::Name).data().toString() : QString();
    const qint64 selectedPid = hadSelection ? m_model->pidAt(current.row()) : 0;
    const int scroll = grd_Process->verticalScrollBar()->value();
    m_model->setRows(records);
    if (hadSelection && !selection->hasSelection()) {
        const int row = m_model->rowOfProcess(selectedPid, selectedName);
        if (row >= 0)
            grd_Process->selectRow(row);
    }
    grd_Process->verticalScrollBar()->setValue(scroll);
}

bool ProcessTable::SortProcessTable(int column, bool descending)
{
    return m_model->sort(column, descending);
}

void ProcessTable::ApplyProcessSwitch()
{
    setTimerEnabled(tmr_Process, cbx_Process->isChecked());
    StoreProcesses(cbx_Process->isChecked());
}

void ProcessTable::onProcessPeriodChanged()
{
    const int seconds = spn_Process->value();
    setTimerInterval(tmr_Process, seconds * 1000);
    if (!StoreProcessesUpdate(seconds))
        dialogs().message(spn_Process->window(), QStringLiteral("Unable to processes update period."));
}

void ProcessTable::onProcessSwitchToggled()
{
    ApplyProcessSwitch();
}

void ProcessTable::onProcessRefreshTick()
{
    // Reading every process costs time nobody profits from while the table is out of sight
    // (another tab, or the window in the tray).
    if (!grd_Process->isVisible()) {
        refreshWaiting = true;
        return;
    }
    RefreshProcessTable();
}

bool ProcessTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == grd_Process && event->type() == QEvent::Show && refreshWaiting) {
        refreshWaiting = false;
        atEdge([this] { RefreshProcessTable(); })();
    }
    return QObject::eventFilter(watched, event);
}

void ProcessTable::onExportCsvTriggered()
{
    exportCsvThroughDialog(grd_Process->window(), m_model->exportRows(), ProcessTableModel::ColumnCount);
}

void ProcessTable::onRefreshProcessesTriggered()
{
    RefreshProcessTable();
}

void ProcessTable::pauseRefresh()
{
    tmr_Process->stop();
}

} // namespace quellix
