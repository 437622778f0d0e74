// The Report tab.
#include "pages/ReportPage.h"

#include "look/Controls.h"
#include "desktop/HandlerEdge.h"
#include "log/CleaningLog.h"
#include "log/CsvExport.h"
#include "log/LogCsv.h"
#include "log/LogTableModel.h"
#include "look/PageLayout.h"
#include "desktop/Dialogs.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace quellix {

ReportPage::ReportPage(CleaningLog &log)
    : log(log)
{
    pnl_Report = controls::panel(this, "pnl_Report", QStringLiteral("Memory Cleaning Log"));
    grd_Log = controls::grid(pnl_Report, "grd_Log");
    grd_Log->setModel(&log.model());
    (new QVBoxLayout(pnl_Report))->addWidget(grd_Log);
    layOutPage(this, "tab_Report", {pnl_Report});

    pop_Log = new QMenu(grd_Log);
    pop_Log->setObjectName(QStringLiteral("pop_Log"));
    pop_Log->addAction(QStringLiteral("Save Log"), this, atEdge([this] { onSaveLogTriggered(); }))
        ->setObjectName(QStringLiteral("itm_SaveLog1"));
    pop_Log->addSeparator();
    pop_Log->addAction(QStringLiteral("Clear Log"), this, atEdge([this] { onClearLogTriggered(); }))
        ->setObjectName(QStringLiteral("itm_ClearLog1"));
    connect(grd_Log, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pop_Log->popup(grd_Log->viewport()->mapToGlobal(at)); });

    applyColumnWidths();
    // The model keeps the widths on screen, so a reset (clearing, or a save that merged
    // another copy's entries) puts back what the user sees, and the next save stores it.
    connect(grd_Log->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { this->log.model().setColumnWidth(column, width); });
    connect(&log.model(), &QAbstractItemModel::modelReset, this, &ReportPage::applyColumnWidths);
}

ReportPage::~ReportPage()
{
    // The header's last resizes while the view goes must not reach the model as the user's.
    grd_Log->horizontalHeader()->disconnect(this);
}

void ReportPage::applyColumnWidths()
{
    const QList<int> widths = log.model().widths();
    for (int column = 0; column < widths.size(); ++column)
        grd_Log->setColumnWidth(column, widths.at(column));
}

// The log may have changed in the file meanwhile: a command-line run while the window was away.
void ReportPage::showEvent(QShowEvent *event)
{
    log.followFile();
    QWidget::showEvent(event);
}

void ReportPage::onSaveLogTriggered()
{
    log.followFile();
    exportCsvThroughDialog(grd_Log->window(), [this] { return logCsv(log.model()); });
}

// Clears the entries shown when the user confirms: the file is followed first, and entries
// written after the confirmation stay.
void ReportPage::onClearLogTriggered()
{
    log.followFile();
    if (!dialogs().confirm(nullptr, QStringLiteral("You should save the log before clearing all results.\r\n\r\n"
                                                   "Do you wish to continue and clear the log now?")))
        return;
    log.clear();
}

} // namespace quellix
