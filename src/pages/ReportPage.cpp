// The Report tab.
#include "pages/ReportPage.h"

#include "desktop/Dialogs.h"
#include "desktop/HandlerEdge.h"
#include "log/CleaningLog.h"
#include "log/CsvExport.h"
#include "log/LogCsv.h"
#include "log/LogTableModel.h"
#include "look/Controls.h"
#include "look/PageLayout.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace quellix {

ReportPage::ReportPage(CleaningLog &cleaningLog)
    : log(cleaningLog)
{
    logGroup = controls::panel(this, "pnl_Report", QStringLiteral("Memory Cleaning Log"));
    logView = controls::grid(logGroup, "grd_Log");
    logView->setModel(&cleaningLog.model());
    (new QVBoxLayout(logGroup))->addWidget(logView);
    layOutPage(this, "tab_Report", {logGroup});

    logMenu = new QMenu(logView);
    logMenu->setObjectName(QStringLiteral("pop_Log"));
    logMenu->addAction(QStringLiteral("Save Log"), this, reportingErrors([this] { onSaveLogTriggered(); }))
        ->setObjectName(QStringLiteral("itm_SaveLog1"));
    logMenu->addSeparator();
    logMenu->addAction(QStringLiteral("Clear Log"), this, reportingErrors([this] { onClearLogTriggered(); }))
        ->setObjectName(QStringLiteral("itm_ClearLog1"));
    controls::giveMenu(logView, logMenu);

    applyColumnWidths();
    // The model keeps the widths on screen, so a reset (clearing, or a save that merged
    // another copy's entries) puts back what the user sees, and the next save stores it.
    connect(logView->horizontalHeader(), &QHeaderView::sectionResized, this,
        [this](int column, int, int width) { this->log.model().setColumnWidth(column, width); });
    connect(&cleaningLog.model(), &QAbstractItemModel::modelReset, this, &ReportPage::applyColumnWidths);
}

ReportPage::~ReportPage()
{
    // The header's last resizes while the view goes must not reach the model as the user's.
    logView->horizontalHeader()->disconnect(this);
}

void ReportPage::applyColumnWidths()
{
    const QList<int> widths = log.model().widths();
    for (int column = 0; column < widths.size(); ++column)
        logView->setColumnWidth(column, widths.at(column));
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
    exportCsvThroughDialog(logView->window(), [this] { return logCsv(log.model()); });
}

// Clears the entries shown when the user confirms: the file is followed first, and entries
// written after the confirmation stay.
void ReportPage::onClearLogTriggered()
{
    log.followFile();
    if (!dialogs().confirm(nullptr,
            QStringLiteral("You should save the log before clearing all results.\r\n\r\n"
                           "Do you wish to continue and clear the log now?")))
        return;
    log.clear();
}

} // namespace quellix
