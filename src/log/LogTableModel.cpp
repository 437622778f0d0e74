/*
 * Presents the log's rows to Qt views, with the header row served as column titles. A run starts
 * the top entry and then fills its later cells in place; loading, following and a merging save
 * swap in new rows through setRows, which resets the views only when texts or widths differ.
 * Beside the rows it keeps what a save must know: the unsaved entries at the top, a clearing and
 * what it took, and the file's bytes last seen. setRows wipes that record, so its callers set or
 * restore their part afterwards.
 */
#include "log/LogTableModel.h"

#include "log/GridAlignment.h"

#include <algorithm>
#include <utility>

namespace quellix {

LogTableModel::LogTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(logRows.size() - 1);
}

int LogTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogTableModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    if (role == Qt::DisplayRole)
        return logRows.cell(index.row() + 1, index.column());
    if (role == Qt::TextAlignmentRole)
        return int(columnAlignment(index.column()));
    return {};
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return logRows.cell(0, section);
    if (role == Qt::TextAlignmentRole)
        return int(columnAlignment(section));
    return {};
}

void LogTableModel::beginEntry(const QString &dateTime, const QString &freeText, const QString &usedText)
{
    if (logRows.cell(1, FreeRam).isEmpty()) {
        QStringList &row = logRows.topRow();
        row[DateTime] = dateTime;
        row[FreeRam] = freeText;
        row[UsedRam] = usedText;
        // A filled slot counts as one unsaved entry. The maximum keeps a slot already counted,
        // such as one begun with an empty free text, from counting twice.
        unsavedEntries = std::max(unsavedEntries, 1);
        emit dataChanged(index(0, DateTime), index(0, UsedRam));
        return;
    }
    QStringList row(ColumnCount);
    row[DateTime] = dateTime;
    row[FreeRam] = freeText;
    row[UsedRam] = usedText;
    beginInsertRows({}, 0, 0);
    logRows.prepend(std::move(row));
    ++unsavedEntries;
    endInsertRows();
}

void LogTableModel::setEntryTarget(const QString &text)
{
    setTopCell(TargetRam, text);
}

void LogTableModel::completeEntry(const QString &text)
{
    setTopCell(RamCleared, text);
}

void LogTableModel::setTopCell(Column column, const QString &text)
{
    logRows.topRow()[column] = text;
    emit dataChanged(index(0, column), index(0, column));
}

void LogTableModel::clear()
{
    bool first = true;
    logRows.visitRows(1, [&](const QStringList &row) {
        // A free first row is the slot for the next entry, not an entry.
        const bool slot = std::exchange(first, false) && row.value(FreeRam).isEmpty();
        // A row without text comes as an empty list: value() then gives an empty string and all_of
        // gives true, so it is passed over.
        if (slot || std::all_of(row.begin(), row.end(), [](const QString &cell) { return cell.isEmpty(); }))
            return true;
        QStringList entry = row;
        entry.resize(ColumnCount);
        // Added to what earlier clearings took, so that clearing twice before a save loses none.
        entriesCleared.append(std::move(entry));
        return true;
    });
    beginResetModel();
    logRows.clear();
    unsavedEntries = 0;
    logCleared = true;
    endResetModel();
}

void LogTableModel::setGrid(GridData grid)
{
    setRows(LogRows(std::move(grid)));
}

void LogTableModel::read(QByteArray text)
{
    // The file is applied over a copy, so that setRows can still compare the result with the rows
    // shown now.
    LogRows rows = logRows;
    QByteArray disk = text;
    rows.read(std::move(text));
    setRows(std::move(rows));
    diskBytes = std::move(disk);
}

void LogTableModel::follow(GridData shown, QByteArray disk)
{
    // Put aside because setGrid ends in setRows, which treats its rows as a saved state and
    // forgets all of this.
    const int unsaved = unsavedEntries;
    QList<QStringList> cleared = std::move(entriesCleared);
    const bool wasCleared = logCleared;
    setGrid(std::move(shown));
    unsavedEntries = unsaved;
    logCleared = wasCleared;
    entriesCleared = std::move(cleared);
    diskBytes = std::move(disk);
}

void LogTableModel::setRows(LogRows rows)
{
    unsavedEntries = 0;
    logCleared = false;
    entriesCleared.clear();
    diskBytes.clear();
    // Without a reset the views keep their selection and scroll position. The new rows are taken
    // all the same: equality covers texts and widths, not the file bytes behind them.
    if (rows == logRows) {
        logRows = std::move(rows);
        return;
    }
    beginResetModel();
    logRows = std::move(rows);
    endResetModel();
}

void LogTableModel::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < ColumnCount)
        logRows.setWidth(column, width);
}

std::optional<GridIndex> LogTableModel::writeOver(QByteArrayView disk) const
{
    // Cleared entries have to be taken out of the file, which needs the merge.
    if (logCleared)
        return std::nullopt;
    // The count kept by follow can exceed the rows shown: 3 unsaved over 2 rows gives 2.
    return logRows.writeOver(disk, std::min(unsavedEntries, rowCount()));
}

void LogTableModel::saved(GridData written, GridIndex file)
{
    setGrid(std::move(written));
    // Set after setGrid, which empties it, and before the file is moved away below.
    diskBytes = file.bytes();
    logRows.keepWritten(std::move(file));
}

void LogTableModel::saved(GridIndex file)
{
    unsavedEntries = 0;
    logCleared = false;
    entriesCleared.clear();
    diskBytes = file.bytes();
    logRows.keepWritten(std::move(file));
}

} // namespace quellix
