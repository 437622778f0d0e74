#include "log/LogRows.h"

#include "log/GridFileParts.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace quellix {

using namespace gridfile;

namespace {

const QStringList HeaderTexts{QStringLiteral("Date & Time"), QStringLiteral("Free RAM"), QStringLiteral("Used RAM"),
    QStringLiteral("Target RAM"), QStringLiteral("RAM Cleared")};
const QList<int> InitialWidths{172, 90, 90, 82, 80};

QStringList emptyRow()
{
    return QStringList(LogRows::ColumnCount);
}

// A file from elsewhere may name another column count; the log keeps its own five
// columns and headers whatever the file said.
void normalise(GridData &grid)
{
    grid.columnCount = LogRows::ColumnCount;
    if (grid.rows.isEmpty())
        grid.rows.append(HeaderTexts);
    while (grid.rows.size() < 2)
        grid.rows.append(emptyRow());
    // A row without any cell stays without: empty rows a file claims cost no memory for cells.
    for (QStringList &row : grid.rows) {
        if (!row.isEmpty() && row.size() != LogRows::ColumnCount) // a row shared with a copy stays shared
            row.resize(LogRows::ColumnCount);
    }
    if (grid.rows[0].size() != LogRows::ColumnCount)
        grid.rows[0].resize(LogRows::ColumnCount);
    for (int c = 0; c < LogRows::ColumnCount; ++c) {
        if (grid.rows[0][c].isEmpty())
            grid.rows[0][c] = HeaderTexts[c];
    }
    const qsizetype knownWidths = std::min<qsizetype>(grid.widths.size(), LogRows::ColumnCount);
    grid.widths.resize(LogRows::ColumnCount);
    for (qsizetype c = knownWidths; c < LogRows::ColumnCount; ++c)
        grid.widths[c] = InitialWidths[c];
}

bool rowSurvivesTheFile(const QStringList &row)
{
    return std::all_of(row.begin(), row.end(), [](const QString &text) { return gridfile::survivesTheFile(text); });
}

} // namespace

LogRows::LogRows()
    : LogRows(defaultGrid())
{
}

LogRows::LogRows(GridData grid)
{
    settle(std::move(grid));
}

GridData LogRows::defaultGrid()
{
    return GridData{ColumnCount, {HeaderTexts, emptyRow()}, InitialWidths};
}

void LogRows::settle(GridData grid) const
{
    normalise(grid);
    pendingFile.reset();
    header = grid.rows.constFirst();
    columnWidths = grid.widths;
    fileIndex.reset();
    source = {};
    firstFileRow = 1;
    // The grid gives every row its five cells, so one with rows kept without any (empty rows a
    // file claims by the million) is not kept: its rows become the texts in place.
    if (std::any_of(grid.rows.cbegin() + 1, grid.rows.cend(), [](const QStringList &row) { return row.isEmpty(); })) {
        dropGrid();
        std::reverse(grid.rows.begin(), grid.rows.end());
        grid.rows.removeLast();
        topRows = std::move(grid.rows);
        return;
    }
    resolvedGrid = std::move(grid);
    gridValid = true;
    topRows.clear();
    topRows.reserve(resolvedGrid.rows.size() - 1);
    std::copy(resolvedGrid.rows.crbegin(), resolvedGrid.rows.crend() - 1, std::back_inserter(topRows));
}

void LogRows::read(QByteArray text)
{
    resolve();
    const auto size = parseSizeLine(firstLine(text));
    const bool entriesEmpty = !fileIndex && std::all_of(topRows.begin(), topRows.end(), [](const QStringList &row) {
        return std::all_of(row.begin(), row.end(), [](const QString &cell) { return cell.isEmpty(); });
    });
    if (!size || !entriesEmpty) {
        GridData grid = this->grid();
        readGridFile(text, grid);
        settle(std::move(grid));
        return;
    }
    // The row count alone, as the reader bounds it by the number of lines.
    const qint64 needed = std::clamp<qint64>(std::max(size->columns, size->rows), 1, std::numeric_limits<int>::max());
    pendingFileSize = std::max(2, boundedCount(size->rows, countLines(text, needed)));
    pendingFile = Pending{std::move(text), GridData{ColumnCount, {header}, columnWidths}};
    topRows.clear();
    dropGrid();
}

// The file's cells as the reader gives them: from its index when it is in the writer's form,
// else from the writer's file of them.
void LogRows::resolve() const
{
    if (!pendingFile)
        return;
    Pending pending = std::move(*pendingFile);
    pendingFile.reset();
    auto index = GridIndex::scan(pending.text, pending.head);
    if (!index)
        index = GridIndex::rewrite(pending.text, std::move(pending.head));
    source = std::move(pending.text);
    GridData head = index->head();
    normalise(head);
    header = head.rows[0];
    columnWidths = head.widths;
    topRows.clear();
    if (index->rowCount() < 2)
        topRows.append(emptyRow());
    fileIndex = std::move(index);
    firstFileRow = 1;
}

qsizetype LogRows::size() const
{
    if (pendingFile)
        return pendingFileSize;
    return 1 + topRows.size() + (fileIndex ? fileIndex->rowCount() - firstFileRow : 0);
}

QString LogRows::cell(qsizetype row, int column) const
{
    resolve();
    if (row == 0)
        return header.value(column);
    if (row <= topRows.size())
        return topRows[topRows.size() - row].value(column);
    if (column < 0 || column >= ColumnCount)
        return {};
    return fileIndex->cell(firstFileRow + row - 1 - topRows.size(), column);
}

const QList<int> &LogRows::widths() const
{
    resolve();
    return columnWidths;
}

void LogRows::setWidth(int column, int width)
{
    resolve();
    columnWidths[column] = width;
    if (gridValid)
        resolvedGrid.widths[column] = width;
}

const GridData &LogRows::grid() const
{
    resolve();
    if (gridValid)
        return resolvedGrid;
    resolvedGrid.columnCount = ColumnCount;
    resolvedGrid.widths = columnWidths;
    resolvedGrid.rows.clear();
    resolvedGrid.rows.reserve(size());
    resolvedGrid.rows.append(header);
    for (auto row = topRows.crbegin(); row != topRows.crend(); ++row)
        resolvedGrid.rows.append(row->isEmpty() ? emptyRow() : *row);
    for (qsizetype row = firstFileRow; fileIndex && row < fileIndex->rowCount(); ++row)
        resolvedGrid.rows.append(fileIndex->row(row, ColumnCount));
    gridValid = true;
    return resolvedGrid;
}

void LogRows::visitRows(qsizetype from, const std::function<bool(const QStringList &)> &visit) const
{
    resolve();
    for (qsizetype row = from; row <= topRows.size(); ++row) {
        if (!visit(topRows[topRows.size() - row]))
            return;
    }
    const qsizetype fileFrom = firstFileRow + std::max<qsizetype>(0, from - 1 - topRows.size());
    const QStringList empty;
    for (qsizetype row = fileFrom; fileIndex && row < fileIndex->rowCount();) {
        const qsizetype filled = fileIndex->nextRowWithLines(row);
        for (; row < filled; ++row) {
            if (!visit(empty))
                return;
        }
        if (row < fileIndex->rowCount() && !visit(fileIndex->row(row++, ColumnCount)))
            return;
    }
}

bool operator==(const LogRows &a, const LogRows &b)
{
    if (a.size() != b.size() || a.widths() != b.widths())
        return false;
    for (qsizetype row = 0; row < a.size(); ++row) {
        for (int column = 0; column < LogRows::ColumnCount; ++column) {
            if (a.cell(row, column) != b.cell(row, column))
                return false;
        }
    }
    return true;
}

QStringList &LogRows::topRow()
{
    resolve();
    dropGrid();
    if (topRows.isEmpty())
        topRows.append(fileIndex->row(firstFileRow++, ColumnCount));
    if (topRows.last().size() != ColumnCount)
        topRows.last().resize(ColumnCount);
    return topRows.last();
}

void LogRows::prepend(QStringList row)
{
    resolve();
    dropGrid();
    topRows.append(std::move(row));
}

void LogRows::clear()
{
    resolve();
    dropGrid();
    topRows = {emptyRow()};
    fileIndex.reset();
    source = {};
    firstFileRow = 1;
}

// The save merges the file's entries (a free first row left out) with the entries this copy
// saved before (the rows below its own, a free first row left out). When both are the file's
// rows from firstFileRow on, the merge gives them back unchanged, and they are copied as they stand.
std::optional<GridIndex> LogRows::writeOver(QByteArrayView disk, qsizetype ownEntries) const
{
    resolve();
    if (!fileIndex || ownEntries != topRows.size() || disk != source)
        return std::nullopt;
    const qsizetype fileRows = fileIndex->rowCount();
    // A free first row the top entry did not fill is no entry: a merge leaves it out. Once the
    // entry has filled it, a free row below stays where it is, as the merge keeps it.
    const bool firstFree = fileRows > 1 && !fileIndex->hasText(1, FreeRamColumn);
    if (firstFileRow == 1 ? firstFree : firstFileRow != 2 || !firstFree)
        return std::nullopt;
    GridData written{ColumnCount, {header}, columnWidths};
    std::copy(topRows.crbegin(), topRows.crend(), std::back_inserter(written.rows));
    return GridIndex::write(written, &*fileIndex, firstFileRow);
}

void LogRows::keepWritten(GridIndex written)
{
    resolve();
    // A reader bounds the rows by the lines: a file of more empty rows than lines reads shorter.
    if (written.rowCount() != size() || written.rowCount() > written.lineCount())
        return;
    // Rows below the last one whose texts the file would not give back come from the file.
    qsizetype kept = topRows.size();
    while (kept > 0 && rowSurvivesTheFile(topRows[topRows.size() - kept]))
        --kept;
    topRows.remove(0, topRows.size() - kept);
    source = written.bytes();
    fileIndex = std::move(written);
    firstFileRow = 1 + kept;
    dropGrid();
}

// The decoded texts of a long log take several times its bytes: they are not kept longer
// than the rows they show.
void LogRows::dropGrid() const
{
    gridValid = false;
    resolvedGrid.rows = {};
}

} // namespace quellix
