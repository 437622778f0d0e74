#pragma once

// The pieces of the grid-file reader and writer that the file's index (GridIndex) shares, so
// that a file read or written through the index gives exactly what readGridFile and
// writeGridFile give.

#include "log/GridData.h"

#include <optional>

namespace quellix::gridfile {

inline constexpr char CR = '\r';
inline constexpr char LF = '\n';
inline constexpr char EncodedCR = '\t';
inline constexpr char EncodedLF = '\b';

// The lines of a text, each ending in LF or CR LF; a last line without an end counts.
class Lines {
public:
    explicit Lines(QByteArrayView whole)
        : text(whole)
    {
    }

    qsizetype count() const;
    bool atEnd() const { return start >= text.size(); }
    // Where the next line begins.
    qsizetype position() const { return start; }
    QByteArrayView next();

private:
    QByteArrayView text;
    qsizetype start = 0;
};

struct GridSize {
    qint64 columns;
    qint64 rows;
};

std::optional<GridSize> parseSizeLine(QByteArrayView line);
// The number of lines of a text, counted no further than `limit`.
qsizetype countLines(QByteArrayView text, qsizetype limit);
// The first line of a text, its line end left out.
QByteArrayView firstLine(QByteArrayView text);
// A count below 1 becomes 1, one beyond the number of lines becomes that number.
int boundedCount(qint64 count, qsizetype lineCount);
void resizeGrid(GridData &grid, int columnCount, int rowCount);
void readWidthLine(QByteArrayView line, GridData &grid);

// "<column>,<row>,<text>" with numbers as the reader takes them.
struct CellLine {
    qint64 column;
    qint64 row;
    QByteArrayView text;
};
std::optional<CellLine> parseCellLine(QByteArrayView line);
// Puts the cell of a cell line into the grid, unless the line names none inside it.
void readCellLine(QByteArrayView line, GridData &grid);
QString decodeCellText(QByteArrayView raw);

// Rows that have cells, for the room their lines take: a row without any takes no line, and a
// file may claim millions of those.
qsizetype rowsWithText(const QList<QStringList> &rows);
// The size line and the width lines of a grid of `rowCount` rows.
void appendHead(QByteArray &out, int columnCount, const QList<int> &widths, qsizetype rowCount);
// The line of a non-empty cell.
void appendCellLine(QByteArray &out, qsizetype column, qsizetype row, const QString &text);
// The lines of a row's non-empty cells; returns how many.
qsizetype appendRowLines(QByteArray &out, const QStringList &cells, int columnCount, qsizetype row);
// True when the reader gives back the text from what the writer writes of it.
bool survivesTheFile(const QString &text);

} // namespace quellix::gridfile
