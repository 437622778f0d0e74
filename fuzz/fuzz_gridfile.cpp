// The grid-file reader on any bytes, and the round trip: what the writer writes for the grid
// that was read, the reader reads back the same, and writing that gives the same bytes. The
// reader holds the row count to the number of lines (against a damaged size line), and empty
// rows take no line, so a grid with more rows than its file has lines comes back with as many
// rows as lines, the cells of those rows unchanged. The file's index, which a long log is
// read and written through, gives the reader's cells and the writer's bytes for every text it
// takes, and the log reads any text as the reader does.
#include "FuzzCheck.h"

#include "log/GridFile.h"
#include "log/GridIndex.h"
#include "log/LogRows.h"

#include <algorithm>

using namespace quellix;

namespace {

GridData logGrid()
{
    return GridData{5, {{"Date & Time", "Free RAM", "Used RAM", "Target RAM", "RAM Cleared"}, QStringList(5)},
        {172, 90, 90, 82, 80}};
}

// Same column count, widths and texts of the first `rows` rows; a missing cell and an empty
// one are the same.
bool sameGrid(const GridData &a, const GridData &b, qsizetype rows)
{
    if (a.columnCount != b.columnCount || a.widths != b.widths || a.rows.size() < rows || b.rows.size() < rows)
        return false;
    for (qsizetype r = 0; r < rows; ++r) {
        for (int c = 0; c < a.columnCount; ++c) {
            if (a.rows[r].value(c) != b.rows[r].value(c))
                return false;
        }
    }
    return true;
}

} // namespace

// Any texts in the cells of a grid: the file keeps its shape (no text turns into lines of
// its own) and each text comes back up to its first CR, except where the format cannot
// carry it (a backspace, or a tab together with an LF).
void checkTextsThroughTheFile(QByteArrayView input)
{
    GridData grid{2, {QStringList(2), QStringList(2)}, {10, 20}};
    const QList<QByteArrayView> texts = fuzzParts(input, 4);
    for (qsizetype i = 0; i < texts.size(); ++i)
        grid.rows[i / 2][i % 2] = QString::fromUtf8(texts[i]);
    GridData back;
    readGridFile(writeGridFile(grid), back);
    FUZZ_CHECK(back.columnCount == 2 && back.rows.size() == 2 && back.widths == grid.widths);
    for (qsizetype r = 0; r < 2; ++r) {
        FUZZ_CHECK(back.rows[r].size() <= 2);
        for (int c = 0; c < 2; ++c) {
            const QString &text = grid.rows[r][c];
            if (text.contains(u'\b') || (text.contains(u'\t') && text.contains(u'\n')))
                continue;
            FUZZ_CHECK(back.rows[r].value(c) == text.left(text.indexOf(u'\r')));
        }
    }
}

// Checked through what the writer writes of the rows, which holds every non-empty cell.
void checkTheIndex(const QByteArray &text)
{
    GridData read = logGrid();
    readGridFile(text, read);
    GridData head = logGrid();
    head.rows.resize(1);
    const auto index = GridIndex::scan(text, head);
    if (index) {
        FUZZ_CHECK(index->head().columnCount == read.columnCount && index->head().widths == read.widths);
        FUZZ_CHECK(index->head().rows == QList<QStringList>{read.rows[0]});
        FUZZ_CHECK(index->rowCount() == read.rows.size());
        for (qsizetype row = 1; row < read.rows.size(); ++row) {
            for (int column = 0; column < std::min(read.columnCount, 6); ++column)
                FUZZ_CHECK(index->cell(row, column) == read.rows[row].value(column));
        }
        // Copied behind a new row under their new numbers.
        GridData top{read.columnCount, {read.rows[0], {"new"}}, read.widths};
        GridData whole = top;
        whole.rows.append(read.rows.mid(1));
        FUZZ_CHECK(GridIndex::write(top, &*index, 1).bytes() == writeGridFile(whole));
    }

    // A file in any form, indexed as the writer's file of what the reader reads.
    GridData readOverHead = head;
    readGridFile(text, readOverHead);
    FUZZ_CHECK(GridIndex::rewrite(text, head).bytes() == writeGridFile(readOverHead));

    // Over a new log, indexed when a row is first needed.
    LogRows rows;
    rows.read(text);
    GridData grid = LogRows::defaultGrid();
    readGridFile(text, grid);
    const LogRows expected(grid);
    FUZZ_CHECK(rows.size() == expected.size());
    FUZZ_CHECK(rows.grid() == expected.grid());
    rows.prepend({"new", "1 MiB", "", "", ""});
    if (const auto written = rows.writeOver(text, 1))
        FUZZ_CHECK(written->bytes() == writeGridFile(rows.grid()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkTextsThroughTheFile(fuzzText(data, size));
    checkTheIndex(fuzzText(data, size).toByteArray());

    GridData grid = logGrid();
    readGridFile(fuzzText(data, size), grid);
    FUZZ_CHECK(grid.columnCount >= 1 && !grid.rows.isEmpty());
    FUZZ_CHECK(grid.widths.size() == grid.columnCount);
    for (const QStringList &row : grid.rows) {
        FUZZ_CHECK(row.size() <= grid.columnCount);
        for (const QString &cell : row)
            FUZZ_CHECK(!cell.contains(u'\r'));
    }

    const QByteArray written = writeGridFile(grid);
    FUZZ_CHECK(isGridFile(written));
    GridData back;
    readGridFile(written, back);
    const qsizetype lines = written.count('\n');
    FUZZ_CHECK(back.rows.size() == std::min(grid.rows.size(), lines));
    FUZZ_CHECK(sameGrid(back, grid, back.rows.size()));
    if (back.rows.size() == grid.rows.size())
        FUZZ_CHECK(writeGridFile(back) == written);
    return 0;
}
