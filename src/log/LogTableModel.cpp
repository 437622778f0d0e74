#include "log/LogTableModel.h"

#include "log/GridAlignment.h"

#include <algorithm>

namespace quellix {

namespace {

const QStringList HeaderTexts{QStringLiteral("Date & Time"), QStringLiteral("Free RAM"),
                              QStringLiteral("Used RAM"), QStringLiteral("Target RAM"),
                              QStringLiteral("RAM Cleared")};
const QList<int> InitialWidths{172, 90, 90, 82, 80};

QStringList emptyRow()
{
    return QStringList(LogTableModel::ColumnCount);
}

// A file from elsewhere may name another column count; the log keeps its own five
// columns and headers whatever the file said.
void normalise(GridData &grid)
{
    grid.columnCount = LogTableModel::ColumnCount;
    if (grid.rows.isEmpty())
        grid.rows.append(HeaderTexts);
    while (grid.rows.size() < 2)
        grid.rows.append(emptyRow());
    for (QStringList &row : grid.rows) {
        if (row.size() != LogTableModel::ColumnCount) // a row shared with a copy stays shared
            row.resize(LogTableModel::ColumnCount);
    }
    for (int c = 0; c < LogTableModel::ColumnCount; ++c) {
        if (grid.rows[0][c].isEmpty())
            grid.rows[0][c] = HeaderTexts[c];
    }
    const qsizetype knownWidths = std::min<qsizetype>(grid.widths.size(), LogTableModel::ColumnCount);
    grid.widths.resize(LogTableModel::ColumnCount);
    for (qsizetype c = knownWidths; c < LogTableModel::ColumnCount; ++c)
        grid.widths[c] = InitialWidths[c];
}

} // namespace

LogTableModel::LogTableModel(QObject *parent)
    : QAbstractTableModel(parent), m_grid(defaultGrid())
{
}

GridData LogTableModel::defaultGrid()
{
    return GridData{ColumnCount, {HeaderTexts, emptyRow()}, InitialWidths};
}

int LogTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_grid.rows.size() - 1);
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
        return m_grid.rows[index.row() + 1][index.column()];
    if (role == Qt::TextAlignmentRole)
        return int(grd_ProcessGetAlignment(index.column()));
    return {};
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return m_grid.rows[0][section];
    if (role == Qt::TextAlignmentRole)
        return int(grd_ProcessGetAlignment(section));
    return {};
}

void LogTableModel::beginEntry(const QString &dateTime, const QString &freeText, const QString &usedText)
{
    if (m_grid.rows[1][FreeRam].isEmpty()) {
        QStringList &row = m_grid.rows[1];
        row[DateTime] = dateTime;
        row[FreeRam] = freeText;
        row[UsedRam] = usedText;
        m_unsavedEntries = std::max(m_unsavedEntries, 1);
        emit dataChanged(index(0, DateTime), index(0, UsedRam));
        return;
    }
    QStringList row = emptyRow();
    row[DateTime] = dateTime;
    row[FreeRam] = freeText;
    row[UsedRam] = usedText;
    beginInsertRows({}, 0, 0);
    // Behind the header, but put in front: the list keeps room before its first row, so a
    // log of 100,000 entries gains one as fast as an empty one, where an insert at row 1
    // would move every entry.
    QStringList header = m_grid.rows.takeFirst();
    m_grid.rows.prepend(std::move(row));
    m_grid.rows.prepend(std::move(header));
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
    m_grid.rows[1][column] = text;
    emit dataChanged(index(0, column), index(0, column));
}

void LogTableModel::clear()
{
    beginResetModel();
    m_grid.rows = {m_grid.rows[0], emptyRow()};
    m_unsavedEntries = 0;
    m_cleared = true;
    endResetModel();
}

void LogTableModel::setGrid(GridData grid)
{
    normalise(grid);
    m_unsavedEntries = 0;
    m_cleared = false;
    if (grid == m_grid)
        return;
    beginResetModel();
    m_grid = std::move(grid);
    endResetModel();
}

void LogTableModel::setColumnWidth(int column, int width)
{
    if (column >= 0 && column < ColumnCount)
        m_grid.widths[column] = width;
}

} // namespace quellix
