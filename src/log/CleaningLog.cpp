// The cleaning log on the Report tab: entries of the runs, its file, export and clearing.
#include "log/CleaningLog.h"

#include "common/Controls.h"
#include "common/HandlerEdge.h"
#include "log/CsvExport.h"
#include "log/LogFile.h"
#include "log/LogTableModel.h"
#include "platform/Dialogs.h"
#include "platform/LocalTime.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace quellix {

CleaningLog::CleaningLog(QWidget *host)
    : m_model(std::make_unique<LogTableModel>())
{
    pnl_Report = controls::panel(host, "pnl_Report", QStringLiteral("Memory Cleaning Log"));
    grd_Log = controls::grid(pnl_Report, "grd_Log");
    grd_Log->setModel(m_model.get());
    (new QVBoxLayout(pnl_Report))->addWidget(grd_Log);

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
            [this](int column, int, int width) { m_model->setColumnWidth(column, width); });
    connect(m_model.get(), &QAbstractItemModel::modelReset, this, &CleaningLog::applyColumnWidths);
}

CleaningLog::~CleaningLog()
{
    // The view outlives this part inside the window; it must not keep the model's address.
    grd_Log->setModel(nullptr);
}

void CleaningLog::applyColumnWidths()
{
    const QList<int> widths = m_model->widths();
    for (int column = 0; column < widths.size(); ++column)
        grd_Log->setColumnWidth(column, widths.at(column));
}

void CleaningLog::LoadLogFile()
{
    loadLogFile(m_filePath, *m_model);
    applyColumnWidths();
}

bool CleaningLog::save(QString &error)
{
    if (m_filePath.isEmpty())
        return true; // never created: nothing was loaded, nothing to keep
    const bool saved = saveLogFile(m_filePath, *m_model, &error);
    if (saved)
        m_failureShown = false;
    return saved;
}

bool CleaningLog::SaveLogFile()
{
    QString error;
    if (save(error))
        return true;
    if (m_failuresInBoxes && !std::exchange(m_failureShown, true))
        dialogs().message(grd_Log->window(),
                          QStringLiteral("Unable to save the cleaning log; its new entries wait for the next save.\r\n\r\n")
                              + error);
    return false;
}

bool CleaningLog::hasUnsavedChanges() const
{
    return m_model->unsavedEntryCount() > 0 || m_model->clearedSinceSave();
}

void CleaningLog::BeginEntry(const QString &freeText, const QString &usedText)
{
    m_model->beginEntry(shortDateLongTime(QDateTime::currentDateTime()), freeText, usedText);
}

void CleaningLog::SetEntryTarget(const QString &amountText)
{
    m_model->setEntryTarget(amountText);
}

void CleaningLog::CompleteEntry(const QString &amountText)
{
    m_model->completeEntry(amountText);
}

void CleaningLog::onSaveLogTriggered()
{
    const GridData &grid = m_model->grid();
    exportCsvThroughDialog(grd_Log->window(), grid.rows, grid.columnCount);
}

void CleaningLog::onClearLogTriggered()
{
    if (!dialogs().confirm(grd_Log->window(),
                           QStringLiteral("You should save the log before clearing all results.\r\n\r\n"
                                          "Do you wish to continue and clear the log now?")))
        return;
    m_model->clear();
}

} // namespace quellix
