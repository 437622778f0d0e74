#include "log/LogTableModel.h"

#include "log/GridAlignment.h"

#include <algorithm>
#include <utility>

namespace quellix {

LogTableModel::LogTableModel(QObject *parent) : QAbstractTableModel(parent) {}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size() - 1);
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
        return m_rows.cell(index.row() + 1, index.column());
    if (role == Qt::TextAlignmentRole)
        return int(grd_ProcessGetAlignment(index.column()));
    return {};
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_rows.cell(0, section);
    if (role == Qt::TextAlignmentRole)
        return int(grd_ProcessGetAlignment(section));
    return {};
}

void LogTableModel::beginEntry(const QString &dateTime, const QString &freeText, const QString &usedText)
{
    if (m_rows.cell(1, FreeRam).isEmpty()) {
        QStringList &row = m_rows.topRow();
        row[DateTime] = dateTime;
        row[FreeRam] = freeText;
        row[UsedRam] = usedText;
        m_unsavedEntries = std::max(m_unsavedEntries, 1);
        emit dataChanged(index(0, DateTime), index(0, UsedRam));
        return;
    }
    QStringList row(ColumnCount);
    row[DateTime] = dateTime;
    row[FreeRam] = freeText;
    row[UsedRam] = usedText;
    beginInsertRows({}, 0, 0);
    m_rows.prepend(std::move(row));
    ++m_unsavedEntries;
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
    m_rows.topRow()[column] = text;
    emit dataChanged(index(0, column), index(0, column));
}

void LogTableModel::clear()
{
    bool first = true;
    m_rows.visitRows(1, [&](const QStringList &row) {
        // A free first row is the slot for the next entry, not an entry.
        const bool slot = std::exchange(first, false) && row.value(FreeRam).isEmpty();
        if (slot || std::all_of(row.begin(), row.end(), [](const QString &cell) { return cell.isEmpty(); }))
            return true;
        QStringList entry = row;
        entry.resize(ColumnCount);
        m_clearedEntries.append(std::move(entry));
        return true;
    });
    beginResetModel();
    m_rows.clear();
    m_unsavedEntries = 0;
    m_cleared = true;
    endResetModel();
}

void LogTableModel::setGrid(GridData grid)
{
    setRows(LogRows(std::move(grid)));
}

void LogTableModel::read(QByteArray text)
{
    LogRows rows = m_rows;
    QByteArray disk = text;
    rows.read(std::move(text));
    setRows(std::move(rows));
    m_disk = std::move(disk);
}

void LogTableModel::follow(GridData shown, QByteArray disk)
{
    const int unsaved = m_unsavedEntries;
    QList<QStringList> cleared = std::move(m_clearedEntries);
    const bool wasCleared = m_cleared;
    setGrid(std::move(shown));
    m_unsavedEntries = unsaved;
    m_cleared = wasCleared;
    m_clearedEntries = std::move(cleared);
    m_disk = std::move(disk);
}

void LogTableModel::setRows(LogRows rows)
{
    m_unsavedEntries = 0;
    m_cleared = false;
    m_clearedEntries.clear();
    m_disk.clear();
    if (rows == m_rows) {
        m_rows = std::move(rows);
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void LogTableModel::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < ColumnCount)
        m_rows.setWidth(column, width);
}

std::optional<GridIndex> LogTableModel::writeOver(QByteArrayView disk) const
{
    if (m_cleared)
        return std::nullopt;
    return m_rows.writeOver(disk, std::min(m_unsavedEntries, rowCount()));
}

void LogTableModel::saved(GridData written, GridIndex file)
{
    setGrid(std::move(written));
    m_disk = file.bytes();
    m_rows.keepWritten(std::move(file));
}

void LogTableModel::saved(GridIndex file)
{
    m_unsavedEntries = 0;
    m_cleared = false;
    m_clearedEntries.clear();
    m_disk = file.bytes();
    m_rows.keepWritten(std::move(file));
}

} // namespace quellix
