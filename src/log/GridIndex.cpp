#include "log/GridIndex.h"

#include "log/GridFileParts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

namespace quellix {

using namespace gridfile;

namespace {

// What a byte of a cell text is to the scan; nearly every byte is Plain.
enum ByteKind : unsigned char { Plain, LineFeed, Return, Tab, Backspace, High };

constexpr std::array<unsigned char, 256> byteKinds()
{
    std::array<unsigned char, 256> kinds{};
    for (int b = 0x80; b < 0x100; ++b)
        kinds[b] = High;
    kinds[LF] = LineFeed;
    kinds[CR] = Return;
    kinds[EncodedCR] = Tab;
    kinds[EncodedLF] = Backspace;
    return kinds;
}
constexpr std::array<unsigned char, 256> Kinds = byteKinds();

constexpr quint64 Ones = 0x0101010101010101u, Highs = 0x8080808080808080u;

// Eight bytes as a word whose lowest byte is the first of them, on either byte order, so that
// the lowest byte a search finds is the first in the text.
quint64 wordAt(const char *at)
{
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The first byte of a word below `bound` (at most 0x80) or, with `high`, at or above 0x80, as a
// byte of its own: 8 when there is none.
qsizetype firstByteOf(quint64 word, unsigned bound, bool high)
{
    const quint64 found = ((word - Ones * bound) & ~word & Highs) | (high ? word & Highs : 0);
    return found ? std::countr_zero(found) / 8 : 8;
}

// Past the bytes that are surely Plain, eight at a time: the special ones all lie below 0x0e
// or at 0x80 and above.
const char *skipPlain(const char *at, const char *end)
{
    while (end - at >= 8) {
        const qsizetype plain = firstByteOf(wordAt(at), 0x0e, true);
        at += plain;
        if (plain < 8)
            return at;
    }
    while (at != end && Kinds[static_cast<unsigned char>(*at)] == Plain)
        ++at;
    return at;
}

// A number as the writer writes it: digits, no leading zero, at most 9 of them; then a comma.
bool readPlainNumber(const char *&at, const char *end, qint64 &number)
{
    const char *digit = at;
    number = 0;
    for (unsigned value; digit != end && digit - at < 10 && (value = unsigned(*digit - '0')) <= 9; ++digit)
        number = number * 10 + value;
    const qsizetype digits = digit - at;
    if (digits == 0 || digits > 9 || (digits > 1 && *at == '0') || digit == end || *digit != ',')
        return false;
    at = digit + 1;
    return true;
}

// The text of a cell line up to its line end, when the writer wrote it so: no CR before the
// line end, not both encoded line-break characters, UTF-8 that decodes and encodes back to
// the same bytes. `at` is left after the line end.
bool readPlainText(const char *&at, const char *end, QByteArrayView &text)
{
    const char *const first = at;
    const char *last = end; // where the text ends
    bool high = false, tab = false, backspace = false;
    for (;; ++at) {
        at = skipPlain(at, end);
        if (at == end)
            break;
        const auto kind = Kinds[static_cast<unsigned char>(*at)];
        if (kind == LineFeed || kind == Return) {
            if (kind == Return && at + 1 != end && at[1] != LF)
                return false;
            last = at;
            at = std::min(end, at + (kind == Return ? 2 : 1));
            break;
        }
        high |= kind == High;
        tab |= kind == Tab;
        backspace |= kind == Backspace;
    }
    text = QByteArrayView(first, std::min(last, at));
    if (tab && backspace)
        return false;
    return !high || QString::fromUtf8(text).toUtf8() == text;
}

// Copies the bytes up to the line end (or `end`) and returns where the copy stopped; writes
// up to a word beyond, reads up to a word beyond but never past `fileEnd`.
const char *copyText(const char *at, const char *end, const char *fileEnd, char *&write)
{
    while (fileEnd - at >= 8) {
        const quint64 word = wordAt(at);
        std::memcpy(write, at, sizeof word);
        const qsizetype taken = std::min<qsizetype>(firstByteOf(word ^ (Ones * LF), 1, false), end - at);
        at += taken;
        write += taken;
        if (taken < 8)
            return at;
    }
    while (at < end && *at != LF)
        *write++ = *at++;
    return at;
}

} // namespace

std::optional<GridIndex> GridIndex::scan(QByteArray text, GridData head)
{
    Lines lines(text);
    const auto size = parseSizeLine(lines.next());
    if (!size)
        return std::nullopt;
    const qint64 needed = std::clamp<qint64>(std::max(size->columns, size->rows), 1, std::numeric_limits<int>::max());
    const qsizetype counted = countLines(text, needed);
    const int columns = boundedCount(size->columns, counted);
    const int rows = boundedCount(size->rows, counted);
    head.rows.resize(1);
    resizeGrid(head, columns, 1);

    GridIndex index;
    index.totalLines = 1;
    qsizetype block = text.size(); // where the cells of later rows begin
    while (!lines.atEnd()) {
        const qsizetype start = lines.position();
        const QByteArrayView line = lines.next();
        ++index.totalLines;
        if (line.startsWith("cw")) {
            readWidthLine(line, head);
            continue;
        }
        const auto cell = parseCellLine(line);
        if (cell && cell->row > 0 && cell->row < rows && cell->column >= 0 && cell->column < columns) {
            --index.totalLines;
            block = start;
            break;
        }
        readCellLine(line, head);
    }

    index.totalRows = rows;
    qint64 lastRow = 0, lastColumn = 0;
    for (const char *at = text.constData() + block, *end = text.constData() + text.size(); at != end;) {
        const qsizetype start = at - text.constData();
        qint64 column, row;
        QByteArrayView cellText;
        if (!readPlainNumber(at, end, column) || !readPlainNumber(at, end, row) || !readPlainText(at, end, cellText))
            return std::nullopt;
        if (row == 0 || row >= rows || column >= columns || row < lastRow || (row == lastRow && column <= lastColumn))
            return std::nullopt;
        if (row != lastRow)
            index.addRow(row, start);
        lastRow = row;
        lastColumn = column;
        ++index.totalLines;
    }
    index.linesEnd = text.size();
    index.fileBytes = std::move(text);
    index.headGrid = std::move(head);
    return index;
}

GridIndex GridIndex::write(const GridData &grid, const GridIndex *tail, qsizetype from)
{
    GridIndex index;
    const qsizetype tailRows = tail ? std::max<qsizetype>(0, tail->rowCount() - from) : 0;
    index.totalRows = grid.rows.size() + tailRows;
    QByteArray &out = index.fileBytes;
    // A log's entry takes some 100 bytes.
    out.reserve(64 + grid.columnCount * 16 + rowsWithText(grid.rows) * 112);
    appendHead(out, grid.columnCount, grid.widths, index.totalRows);
    index.totalLines = 1 + grid.columnCount;
    for (qsizetype r = 0; r < grid.rows.size(); ++r) {
        const qsizetype start = out.size();
        const qsizetype lines = appendRowLines(out, grid.rows[r], grid.columnCount, r);
        if (r > 0 && lines > 0)
            index.addRow(r, start);
        index.totalLines += lines;
    }
    if (tailRows)
        tail->copyRows(index, from, grid.rows.size(), grid.columnCount);
    index.linesEnd = out.size();
    index.headGrid = GridData{grid.columnCount, {grid.rows.value(0).mid(0, grid.columnCount)}, grid.widths};
    index.headGrid.widths.resize(std::max(grid.columnCount, 0), DefaultColumnWidth);
    return index;
}

GridIndex GridIndex::rewrite(QByteArrayView text, GridData head)
{
    Lines lines(text);
    const qsizetype lineCount = lines.count();
    qsizetype rows = std::max<qsizetype>(head.rows.size(), 1);
    head.rows.resize(1);
    if (!lines.atEnd()) {
        if (const auto size = parseSizeLine(lines.next())) {
            resizeGrid(head, boundedCount(size->columns, lineCount), 1);
            rows = boundedCount(size->rows, lineCount);
        }
    }
    const qsizetype firstLines = lines.position();

    // The cell lines of later rows inside the table, where their texts begin: counted first, so
    // that their list takes no more room than they need.
    struct Found {
        qint32 row;
        qint32 column;
        qsizetype at;
        bool operator<(const Found &o) const { return std::tie(row, column, at) < std::tie(o.row, o.column, o.at); }
    };
    const auto visitCellLines = [&](auto visit) {
        Lines rest(text);
        while (rest.position() < firstLines)
            rest.next();
        while (!rest.atEnd()) {
            const QByteArrayView line = rest.next();
            if (line.startsWith("cw")) {
                visit(line, std::optional<CellLine>());
                continue;
            }
            const auto cell = parseCellLine(line);
            if (cell && cell->column >= 0 && cell->column < head.columnCount && cell->row >= 0 && cell->row < rows)
                visit(line, cell);
        }
    };
    qsizetype count = 0;
    visitCellLines([&](QByteArrayView, const std::optional<CellLine> &cell) { count += cell && cell->row > 0; });
    std::vector<Found> found;
    found.reserve(count);
    visitCellLines([&](QByteArrayView line, const std::optional<CellLine> &cell) {
        if (!cell)
            readWidthLine(line, head);
        else if (cell->row == 0)
            readCellLine(line, head);
        else
            found.push_back(Found{qint32(cell->row), qint32(cell->column), cell->text.data() - text.data()});
    });
    // In order of row and column, a cell named twice after the line that names it last.
    std::sort(found.begin(), found.end());

    GridIndex index;
    index.totalRows = rows;
    QByteArray &out = index.fileBytes;
    out.reserve(64 + head.columnCount * 16 + text.size() - firstLines + qsizetype(found.size()));
    appendHead(out, head.columnCount, head.widths, rows);
    index.totalLines = 1 + head.columnCount + appendRowLines(out, head.rows[0], head.columnCount, 0);
    qsizetype lastRow = 0;
    for (size_t i = 0; i < found.size(); ++i) {
        const Found &cell = found[i];
        if (i + 1 < found.size() && found[i + 1].row == cell.row && found[i + 1].column == cell.column)
            continue;
        const QString decoded = decodeCellText(firstLine(text.sliced(cell.at)));
        if (decoded.isEmpty())
            continue;
        if (cell.row != lastRow)
            index.addRow(cell.row, out.size());
        lastRow = cell.row;
        appendCellLine(out, cell.column, cell.row, decoded);
        ++index.totalLines;
    }
    index.linesEnd = out.size();
    head.widths.resize(std::max(head.columnCount, 0), DefaultColumnWidth);
    index.headGrid = std::move(head);
    return index;
}

qsizetype GridIndex::firstPlaceFrom(qsizetype row) const
{
    return std::lower_bound(rowStarts.begin(), rowStarts.end(), row, [](const RowStart &start, qsizetype r) {
        return start.row < r;
    }) - rowStarts.begin();
}

qsizetype GridIndex::findRow(qsizetype row) const
{
    const qsizetype place = firstPlaceFrom(row);
    return place < rowStarts.size() && rowStarts[place].row == row ? place : -1;
}

qsizetype GridIndex::endOf(qsizetype place) const
{
    return place + 1 < rowStarts.size() ? rowStarts[place + 1].start : linesEnd;
}

bool GridIndex::hasLines(qsizetype row) const
{
    return findRow(row) >= 0;
}

qsizetype GridIndex::nextRowWithLines(qsizetype row) const
{
    const qsizetype place = firstPlaceFrom(row);
    return place < rowStarts.size() ? rowStarts[place].row : totalRows;
}

template<typename Visit>
void GridIndex::visitCells(qsizetype row, Visit visit) const
{
    const qsizetype place = findRow(row);
    if (place < 0)
        return;
    const char *at = fileBytes.constData() + rowStarts[place].start;
    const char *const end = fileBytes.constData() + endOf(place);
    while (at < end) {
        const char *const line = at;
        int column = 0;
        while (*at != ',')
            column = column * 10 + (*at++ - '0');
        const char *const columnEnd = at;
        at = static_cast<const char *>(std::memchr(at + 1, ',', end - at - 1)) + 1;
        const char *const lineEnd = static_cast<const char *>(std::memchr(at, LF, end - at));
        QByteArrayView text(at, lineEnd ? lineEnd : end);
        if (text.endsWith(CR))
            text.chop(1);
        at = lineEnd ? lineEnd + 1 : end;
        if (!visit(Cell{column, QByteArrayView(line, columnEnd), text}))
            return;
    }
}

QByteArrayView GridIndex::rawCell(qsizetype row, int column) const
{
    QByteArrayView found;
    visitCells(row, [&](const Cell &cell) {
        if (cell.column == column)
            found = cell.text;
        return cell.column < column;
    });
    return found;
}

QString GridIndex::cell(qsizetype row, int column) const
{
    return decodeCellText(rawCell(row, column));
}

QStringList GridIndex::row(qsizetype row, int columnCount) const
{
    QStringList cells(columnCount);
    visitCells(row, [&](const Cell &cell) {
        if (cell.column < columnCount)
            cells[cell.column] = decodeCellText(cell.text);
        return true;
    });
    return cells;
}

bool GridIndex::hasText(qsizetype row, int column) const
{
    return !rawCell(row, column).isEmpty();
}

// Each line is copied as it stands but for its row number, in the bytes the writer writes
// for the decoded cell, which the scan or the writer made sure of. Written straight into the
// buffer, eight bytes at a time: a long log has half a million lines.
void GridIndex::copyRows(GridIndex &into, qsizetype from, qsizetype as, int columnCount) const
{
    QByteArray &out = into.fileBytes;
    qsizetype used = out.size();
    const qsizetype first = firstPlaceFrom(from);
    const qsizetype firstByte = first < rowStarts.size() ? rowStarts[first].start : linesEnd;
    // Room for the rows at once, unless their lines gain many digits.
    out.resize(used + linesEnd - firstByte + (rowStarts.size() - first) * 8);
    const char *const fileEnd = fileBytes.constData() + fileBytes.size();
    char number[24] = {};
    // A line (at least 5 bytes) gains at most the digits of its new number and a CR.
    const qsizetype growth = std::to_chars(number, number + sizeof number, as + rowCount() - from).ptr - number + 1;
    for (qsizetype place = first; place < rowStarts.size(); ++place) {
        const qsizetype newRow = as + rowStarts[place].row - from;
        const char *at = fileBytes.constData() + rowStarts[place].start;
        const char *const end = fileBytes.constData() + endOf(place);
        // Room beyond the last line for the words written whole.
        const qsizetype most = used + (end - at) + ((end - at) / 5 + 1) * growth + 2 * qsizetype(sizeof number);
        if (most > out.size())
            out.resize(std::max(most, out.size() * 3 / 2));
        char *write = out.data() + used;
        const int digits = int(std::to_chars(number, number + sizeof number, newRow).ptr - number);
        const qsizetype rowStart = used;
        while (at < end) {
            int column = 0;
            while (*at != ',')
                column = column * 10 + (*at++ - '0');
            ++at;
            while (*at != ',')
                ++at;
            ++at;
            const bool empty = at == end || *at == LF || (*at == CR && (at + 1 == end || at[1] == LF));
            if (column >= columnCount)
                break;
            // Short copies of a known size: a byte loop would become a call to memcpy per line.
            char *const lineStart = write;
            if (column < 10)
                *write++ = char('0' + column);
            else
                write = std::to_chars(write, write + 10, column).ptr;
            *write++ = ',';
            std::memcpy(write, number, sizeof number);
            write += digits;
            *write++ = ',';
            at = copyText(at, end, fileEnd, write);
            if (write[-1] != CR)
                *write++ = CR;
            *write++ = LF;
            if (at < end)
                ++at;
            if (empty)
                write = lineStart;
            else
                ++into.totalLines;
        }
        used = write - out.constData();
        if (used != rowStart)
            into.addRow(newRow, rowStart);
    }
    out.resize(used);
}

} // namespace quellix
