#pragma once

#include "log/GridFile.h"

#include <optional>

namespace quellix {

// A grid file held as its bytes with where each row's lines begin, for a file in the form the
// writer gives (rows in order, see scan()). A cell is decoded only when it is asked for, and a
// row goes into a new file under a new number without being decoded, so a long log is read and
// written at nearly the speed of its bytes.
class GridIndex {
public:
    // What readGridFile gives for `text` over a grid of `head`'s columns, widths and first row
    // whose other rows are empty; nothing when the text is not in the writer's form, which
    // rewrite() then takes. Lines of the first row, width lines and lines the reader skips
    // may stand anywhere before the first cell of a later row; from there on every line must be
    // a cell line of a later row, in order of row then column, its numbers plain digits and its
    // text as the writer writes it.
    static std::optional<GridIndex> scan(QByteArray text, GridData head);
    // What writeGridFile writes for `grid` with the rows of `tail` from row `from` on after
    // grid's rows, each under its new number, and that file's index.
    static GridIndex write(const GridData &grid, const GridIndex *tail = nullptr, qsizetype from = 1);
    // What readGridFile gives for any `text` over `head` (as for scan), held as the writer's
    // file of it: the cell lines that count are sorted, and each is decoded and written again,
    // one at a time.
    static GridIndex rewrite(QByteArrayView text, GridData head);

    const QByteArray &bytes() const { return fileBytes; }
    // The column count, widths and first row as the reader gives them.
    const GridData &head() const { return headGrid; }
    // Rows, the first row included.
    qsizetype rowCount() const { return totalRows; }
    qsizetype lineCount() const { return totalLines; }
    // A cell of a row after the first.
    QString cell(qsizetype row, int column) const;
    QStringList row(qsizetype row, int columnCount) const;
    // False for a row of which the file has no line: a file of empty lines may claim millions.
    bool hasLines(qsizetype row) const;
    // The first row from `row` on that has lines; rowCount() when none has.
    qsizetype nextRowWithLines(qsizetype row) const;
    bool hasText(qsizetype row, int column) const;

private:
    struct Cell {
        int column;
        QByteArrayView line; // from its first digit to its line end
        QByteArrayView text;
    };
    // Where the lines of a row begin, for the rows after the first that have any: rows without
    // text cost nothing, however many the file claims.
    struct RowStart {
        qsizetype row;
        qsizetype start;
    };
    qsizetype firstPlaceFrom(qsizetype row) const; // of the first row with lines from row on
    qsizetype findRow(qsizetype row) const;        // its place in rowStarts, or -1
    qsizetype endOf(qsizetype place) const;
    void addRow(qsizetype row, qsizetype start) { rowStarts.append(RowStart{row, start}); }
    template<typename Visit>
    void visitCells(qsizetype row, Visit visit) const;
    QByteArrayView rawCell(qsizetype row, int column) const;
    // Appends this file's rows from `from` on to `into`'s bytes, numbered from `as`.
    void copyRows(GridIndex &into, qsizetype from, qsizetype as, int columnCount) const;

    QByteArray fileBytes;
    GridData headGrid;
    QList<RowStart> rowStarts; // ascending
    qsizetype linesEnd = 0;    // where the last row's lines end
    qsizetype totalRows = 1;
    qsizetype totalLines = 0;
};

} // namespace quellix
