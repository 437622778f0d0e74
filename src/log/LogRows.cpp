#include "log/LogRows.h"

#include "log/GridFileParts.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace quellix {

using namespace gridfile;

namespace {

const QStringList HeaderTexts{QStringLiteral("Date & Time"), QStringLiteral("Free RAM"),
                              QStringLiteral("Used RAM"), QStringLiteral("Target RAM"),
                              QStringLiteral("RAM Cleared")};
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

LogRows::LogRows() : LogRows(defaultGrid()) {}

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
    m_pending.reset();
    m_header = grid.rows.constFirst();
    m_widths = grid.widths;
    m_file.reset();
    m_source = {};
    m_first = 1;
    // The grid gives every row its five cells, so one with rows kept without any (empty rows a
    // file claims by the million) is not kept: its rows become the texts in place.
    if (std::any_of(grid.rows.cbegin() + 1, grid.rows.cend(), [](const QStringList &row) { return row.isEmpty(); })) {
        dropGrid();
        std::reverse(grid.rows.begin(), grid.rows.end());
        grid.rows.removeLast();
        m_top = std::move(grid.rows);
        return;
    }
    m_grid = std::move(grid);
    m_gridValid = true;
    m_top.clear();
    m_top.reserve(m_grid.rows.size() - 1);
    std::copy(m_grid.rows.crbegin(), m_grid.rows.crend() - 1, std::back_inserter(m_top));
}

void LogRows::read(QByteArray text)
{
    resolve();
    const auto size = parseSizeLine(firstLine(text));
    const bool entriesEmpty = !m_file && std::all_of(m_top.begin(), m_top.end(), [](const QStringList &row) {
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
    m_pendingSize = std::max(2, boundedCount(size->rows, countLines(text, needed)));
    m_pending = Pending{std::move(text), GridData{ColumnCount, {m_header}, m_widths}};
    m_top.clear();
    dropGrid();
}

// The file's cells as the reader gives them: from its index when it is in the writer's form,
// else from the writer's file of them.
void LogRows::resolve() const
{
    if (!m_pending)
        return;
    Pending pending = std::move(*m_pending);
    m_pending.reset();
    auto index = GridIndex::scan(pending.text, pending.head);
    if (!index)
        index = GridIndex::rewrite(pending.text, std::move(pending.head));
    m_source = std::move(pending.text);
    GridData head = index->head();
    normalise(head);
    m_header = head.rows[0];
    m_widths = head.widths;
    m_top.clear();
    if (index->rowCount() < 2)
        m_top.append(emptyRow());
    m_file = std::move(index);
    m_first = 1;
}

qsizetype LogRows::size() const
{
    if (m_pending)
        return m_pendingSize;
    return 1 + m_top.size() + (m_file ? m_file->rowCount() - m_first : 0);
}

QString LogRows::cell(qsizetype row, int column) const
{
    resolve();
    if (row == 0)
        return m_header.value(column);
    if (row <= m_top.size())
        return m_top[m_top.size() - row].value(column);
    if (column < 0 || column >= ColumnCount)
        return {};
    return m_file->cell(m_first + row - 1 - m_top.size(), column);
}

const QList<int> &LogRows::widths() const
{
    resolve();
    return m_widths;
}

void LogRows::setWidth(int column, int width)
{
    resolve();
    m_widths[column] = width;
    if (m_gridValid)
        m_grid.widths[column] = width;
}

const GridData &LogRows::grid() const
{
    resolve();
    if (m_gridValid)
        return m_grid;
    m_grid.columnCount = ColumnCount;
    m_grid.widths = m_widths;
    m_grid.rows.clear();
    m_grid.rows.reserve(size());
    m_grid.rows.append(m_header);
    for (auto row = m_top.crbegin(); row != m_top.crend(); ++row)
        m_grid.rows.append(row->isEmpty() ? emptyRow() : *row);
    for (qsizetype row = m_first; m_file && row < m_file->rowCount(); ++row)
        m_grid.rows.append(m_file->row(row, ColumnCount));
    m_gridValid = true;
    return m_grid;
}

void LogRows::visitRows(qsizetype from, const std::function<bool(const QStringList &)> &visit) const
{
    resolve();
    for (qsizetype row = from; row <= m_top.size(); ++row) {
        if (!visit(m_top[m_top.size() - row]))
            return;
    }
    const qsizetype fileFrom = m_first + std::max<qsizetype>(0, from - 1 - m_top.size());
    const QStringList empty;
    for (qsizetype row = fileFrom; m_file && row < m_file->rowCount();) {
        const qsizetype filled = m_file->nextRowWithLines(row);
        for (; row < filled; ++row) {
            if (!visit(empty))
                return;
        }
        if (row < m_file->rowCount() && !visit(m_file->row(row++, ColumnCount)))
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
    if (m_top.isEmpty())
        m_top.append(m_file->row(m_first++, ColumnCount));
    if (m_top.last().size() != ColumnCount)
        m_top.last().resize(ColumnCount);
    return m_top.last();
}

void LogRows::prepend(QStringList row)
{
    resolve();
    dropGrid();
    m_top.append(std::move(row));
}

void LogRows::clear()
{
    resolve();
    dropGrid();
    m_top = {emptyRow()};
    m_file.reset();
    m_source = {};
    m_first = 1;
}

// The save merges the file's entries (a free first row left out) with the entries this copy
// saved before (the rows below its own, a free first row left out). When both are the file's
// rows from m_first on, the merge gives them back unchanged, and they are copied as they stand.
std::optional<GridIndex> LogRows::writeOver(QByteArrayView disk, qsizetype ownEntries) const
{
    resolve();
    if (!m_file || ownEntries != m_top.size() || disk != m_source)
        return std::nullopt;
    const qsizetype fileRows = m_file->rowCount();
    // A free first row the top entry did not fill is no entry: a merge leaves it out. Once the
    // entry has filled it, a free row below stays where it is, as the merge keeps it.
    const bool firstFree = fileRows > 1 && !m_file->hasText(1, FreeRamColumn);
    if (m_first == 1 ? firstFree : m_first != 2 || !firstFree)
        return std::nullopt;
    GridData written{ColumnCount, {m_header}, m_widths};
    std::copy(m_top.crbegin(), m_top.crend(), std::back_inserter(written.rows));
    return GridIndex::write(written, &*m_file, m_first);
}

void LogRows::keepWritten(GridIndex written)
{
    resolve();
    // A reader bounds the rows by the lines: a file of more empty rows than lines reads shorter.
    if (written.rowCount() != size() || written.rowCount() > written.lineCount())
        return;
    // Rows below the last one whose texts the file would not give back come from the file.
    qsizetype kept = m_top.size();
    while (kept > 0 && rowSurvivesTheFile(m_top[m_top.size() - kept]))
        --kept;
    m_top.remove(0, m_top.size() - kept);
    m_source = written.bytes();
    m_file = std::move(written);
    m_first = 1 + kept;
    dropGrid();
}

// The decoded texts of a long log take several times its bytes: they are not kept longer
// than the rows they show.
void LogRows::dropGrid() const
{
    m_gridValid = false;
    m_grid.rows = {};
}

} // namespace quellix
