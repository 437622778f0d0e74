#include "log/GridFile.h"

#include "log/GridFileParts.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace quellix {

namespace gridfile {

namespace {

constexpr qsizetype MaxWidthDigits = 255;

std::optional<qint64> parseInteger(QByteArrayView text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// A cell is one line of the file, so a text with an LF has its line breaks encoded; a bare
// LF written as it is would end the line and the rest would be read as a line of its own.
// The reader decodes only where it finds an encoded LF and keeps a text up to its first CR,
// so a text with CRs but no LF is written up to its first CR: encoded, its CRs would come
// back as tabs.
QByteArray encodeCellText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(LF)) {
        bytes.replace(CR, EncodedCR);
        bytes.replace(LF, EncodedLF);
    } else if (const qsizetype cr = bytes.indexOf(CR); cr >= 0) {
        bytes.truncate(cr);
    }
    return bytes;
}

void appendNumber(QByteArray &out, qsizetype number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end - digits);
}

// Nearly every cell is short ASCII text without line breaks, which goes in as it is.
void appendCellText(QByteArray &out, const QString &text)
{
    char plain[64];
    if (text.size() <= qsizetype(sizeof plain)) {
        qsizetype n = 0;
        for (const QChar c : text) {
            const char16_t unit = c.unicode();
            if (unit >= 0x80 || unit == CR || unit == LF)
                break;
            plain[n++] = char(unit);
        }
        if (n == text.size()) {
            out.append(plain, n);
            return;
        }
    }
    out += encodeCellText(text);
}

} // namespace

qsizetype Lines::count() const
{
    const qsizetype ends = std::count(text.begin(), text.end(), LF);
    return text.endsWith(LF) ? ends : ends + 1;
}

QByteArrayView Lines::next()
{
    qsizetype end = text.indexOf(LF, start);
    const qsizetype following = end < 0 ? text.size() : end + 1;
    if (end < 0)
        end = text.size();
    QByteArrayView line = text.sliced(start, end - start);
    if (line.endsWith(CR))
        line.chop(1);
    start = following;
    return line;
}

std::optional<GridSize> parseSizeLine(QByteArrayView line)
{
    const qsizetype comma = line.indexOf(',');
    if (comma < 0)
        return std::nullopt;
    const auto columns = parseInteger(line.first(comma));
    const auto rows = parseInteger(line.sliced(comma + 1));
    if (!columns || !rows)
        return std::nullopt;
    return GridSize{*columns, *rows};
}

// Sixteen bytes at a time, each lane counting its line feeds up to 255 before they are added
// up: the load of a long log waits for this count.
qsizetype countLines(QByteArrayView text, qsizetype limit)
{
    // Unsigned lanes: a run of line feeds (a file of empty lines) counts a lane up to 255.
    using Bytes = unsigned char __attribute__((vector_size(16)));
    const char *at = text.begin();
    const char *const end = text.end();
    qsizetype ends = 0;
    while (end - at >= qsizetype(sizeof(Bytes)) && ends < limit) {
        Bytes lanes = {};
        for (int round = 0; round < 255 && end - at >= qsizetype(sizeof(Bytes)); ++round, at += sizeof(Bytes)) {
            Bytes chunk;
            std::memcpy(&chunk, at, sizeof chunk);
            lanes += Bytes(chunk == static_cast<unsigned char>(LF)) & 1; // a match is all ones
        }
        for (int lane = 0; lane < int(sizeof(Bytes)); ++lane)
            ends += lanes[lane];
    }
    if (ends >= limit)
        return limit;
    ends += std::count(at, end, LF);
    const qsizetype lines = text.isEmpty() || text.endsWith(LF) ? ends : ends + 1;
    return std::min(lines, limit);
}

QByteArrayView firstLine(QByteArrayView text)
{
    return Lines(text).next();
}

// A log file has more lines than rows or columns (a width line per column, cell lines per
// entry), so a count beyond the number of lines comes from a damaged size line and is cut
// down to it rather than filling memory.
int boundedCount(qint64 count, qsizetype lineCount)
{
    const qint64 limit = std::clamp<qint64>(lineCount, 1, std::numeric_limits<int>::max());
    return int(std::clamp<qint64>(count, 1, limit));
}

void resizeGrid(GridData &grid, int columnCount, int rowCount)
{
    grid.columnCount = columnCount;
    grid.rows.resize(rowCount);
    for (QStringList &row : grid.rows) {
        if (row.size() > columnCount)
            row.resize(columnCount);
    }
    grid.widths.resize(columnCount, DefaultColumnWidth);
}

void readWidthLine(QByteArrayView line, GridData &grid)
{
    const qsizetype comma = line.indexOf(',');
    if (comma < 3)
        return;
    const auto column = parseInteger(line.sliced(3, comma - 3));
    const auto width = parseInteger(line.sliced(comma + 1).first(std::min(MaxWidthDigits, line.size() - comma - 1)));
    if (!column || !width || *column < 0 || *column >= grid.columnCount)
        return;
    if (*width < std::numeric_limits<int>::min() || *width > std::numeric_limits<int>::max())
        return;
    if (grid.widths.size() <= *column)
        grid.widths.resize(*column + 1, DefaultColumnWidth);
    grid.widths[*column] = int(*width);
}

std::optional<CellLine> parseCellLine(QByteArrayView line)
{
    const qsizetype first = line.indexOf(',');
    if (first < 0)
        return std::nullopt;
    const qsizetype second = line.indexOf(',', first + 1);
    if (second < 0)
        return std::nullopt;
    const auto column = parseInteger(line.first(first));
    const auto row = parseInteger(line.sliced(first + 1, second - first - 1));
    if (!column || !row)
        return std::nullopt;
    return CellLine{*column, *row, line.sliced(second + 1)};
}

void readCellLine(QByteArrayView line, GridData &grid)
{
    const auto cell = parseCellLine(line);
    if (!cell || cell->column < 0 || cell->column >= grid.columnCount || cell->row < 0 || cell->row >= grid.rows.size())
        return;
    QStringList &cells = grid.rows[cell->row];
    if (cells.size() <= cell->column) {
        // Room for a log's row at once rather than one cell at a time.
        cells.reserve(std::max<qsizetype>(cell->column + 1, std::min(grid.columnCount, 8)));
        cells.resize(cell->column + 1);
    }
    cells[cell->column] = decodeCellText(cell->text);
}

QString decodeCellText(QByteArrayView raw)
{
    if (!raw.contains(EncodedLF) && !raw.contains(CR))
        return QString::fromUtf8(raw); // nearly every cell: nothing to decode
    QByteArray text = raw.toByteArray();
    if (text.contains(EncodedLF)) {
        text.replace(EncodedCR, CR);
        text.replace(EncodedLF, LF);
    }
    const qsizetype cr = text.indexOf(CR);
    if (cr >= 0)
        text.truncate(cr);
    return QString::fromUtf8(text);
}

qsizetype rowsWithText(const QList<QStringList> &rows)
{
    return std::count_if(rows.begin(), rows.end(), [](const QStringList &row) { return !row.isEmpty(); });
}

void appendHead(QByteArray &out, int columnCount, const QList<int> &widths, qsizetype rowCount)
{
    const QByteArray lineEnd("\r\n");
    out += QByteArray::number(columnCount) + ',' + QByteArray::number(rowCount) + lineEnd;
    for (int c = 0; c < columnCount; ++c)
        out += "cw " + QByteArray::number(c) + ',' + QByteArray::number(widths.value(c, DefaultColumnWidth)) + lineEnd;
}

void appendCellLine(QByteArray &out, qsizetype column, qsizetype row, const QString &text)
{
    appendNumber(out, column);
    out += ',';
    appendNumber(out, row);
    out += ',';
    appendCellText(out, text);
    out += "\r\n";
}

qsizetype appendRowLines(QByteArray &out, const QStringList &cells, int columnCount, qsizetype row)
{
    qsizetype lines = 0;
    const qsizetype columns = std::min<qsizetype>(columnCount, cells.size());
    for (qsizetype c = 0; c < columns; ++c) {
        if (cells[c].isEmpty())
            continue;
        appendCellLine(out, c, row, cells[c]);
        ++lines;
    }
    return lines;
}

bool survivesTheFile(const QString &text)
{
    const bool plain
        = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x80; });
    if (plain)
        return true;
    QByteArray written;
    appendCellText(written, text);
    return decodeCellText(written) == text;
}

} // namespace gridfile

using namespace gridfile;

QByteArray writeGridFile(const GridData &grid)
{
    QByteArray out;
    // A log's entry takes some 100 bytes: room for them at once.
    out.reserve(64 + grid.columnCount * 16 + rowsWithText(grid.rows) * 112);
    appendHead(out, grid.columnCount, grid.widths, grid.rows.size());
    for (qsizetype r = 0; r < grid.rows.size(); ++r)
        appendRowLines(out, grid.rows[r], grid.columnCount, r);
    return out;
}

void readGridFile(QByteArrayView text, GridData &grid)
{
    Lines lines(text);
    if (lines.atEnd())
        return;
    const qsizetype lineCount = lines.count();
    const QByteArrayView first = lines.next();
    if (!first.isEmpty()) {
        if (const auto size = parseSizeLine(first))
            resizeGrid(grid, boundedCount(size->columns, lineCount), boundedCount(size->rows, lineCount));
    }
    while (!lines.atEnd()) {
        const QByteArrayView line = lines.next();
        if (line.startsWith("cw"))
            readWidthLine(line, grid);
        else
            readCellLine(line, grid);
    }
}

bool isGridFile(QByteArrayView text)
{
    return parseSizeLine(firstLine(text)).has_value();
}

} // namespace quellix
