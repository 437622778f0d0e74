#include "log/GridIndex.h"

#include "log/GridFileParts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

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
    index.m_lineCount = 1;
    qsizetype block = text.size(); // where the cells of later rows begin
    while (!lines.atEnd()) {
        const qsizetype start = lines.position();
        const QByteArrayView line = lines.next();
        ++index.m_lineCount;
        if (line.startsWith("cw")) {
            readWidthLine(line, head);
            continue;
        }
        const auto cell = parseCellLine(line);
        if (cell && cell->row > 0 && cell->row < rows && cell->column >= 0 && cell->column < columns) {
            --index.m_lineCount;
            block = start;
            break;
        }
        readCellLine(line, head);
    }

    index.m_starts.reserve(rows + 1);
    index.m_starts.append(block);
    qint64 lastRow = 0, lastColumn = 0;
    for (const char *at = text.constData() + block, *end = text.constData() + text.size(); at != end;) {
        const qsizetype start = at - text.constData();
        qint64 column, row;
        QByteArrayView cellText;
        if (!readPlainNumber(at, end, column) || !readPlainNumber(at, end, row) || !readPlainText(at, end, cellText))
            return std::nullopt;
        if (row == 0 || row >= rows || column >= columns || row < lastRow || (row == lastRow && column <= lastColumn))
            return std::nullopt;
        lastRow = row;
        lastColumn = column;
        while (index.m_starts.size() <= row)
            index.m_starts.append(start);
        ++index.m_lineCount;
    }
    while (index.m_starts.size() <= rows)
        index.m_starts.append(text.size());
    index.m_bytes = std::move(text);
    index.m_head = std::move(head);
    return index;
}

GridIndex GridIndex::write(const GridData &grid, const GridIndex *tail, qsizetype from)
{
    GridIndex index;
    const qsizetype tailRows = tail ? std::max<qsizetype>(0, tail->rowCount() - from) : 0;
    const qsizetype rows = grid.rows.size() + tailRows;
    QByteArray &out = index.m_bytes;
    // A log's entry takes some 100 bytes.
    out.reserve(64 + grid.columnCount * 16 + rowsWithText(grid.rows) * 112);
    appendHead(out, grid.columnCount, grid.widths, rows);
    index.m_lineCount = 1 + grid.columnCount;
    index.m_starts.reserve(rows + 1);
    for (qsizetype r = 0; r < grid.rows.size(); ++r) {
        index.m_starts.append(out.size());
        index.m_lineCount += appendRowLines(out, grid.rows[r], grid.columnCount, r);
    }
    if (tailRows)
        tail->copyRows(index, from, grid.rows.size(), grid.columnCount);
    index.m_starts.append(out.size());
    index.m_head = GridData{grid.columnCount, {grid.rows.value(0).mid(0, grid.columnCount)}, grid.widths};
    index.m_head.widths.resize(std::max(grid.columnCount, 0), DefaultColumnWidth);
    return index;
}

template<typename Visit>
void GridIndex::visitCells(qsizetype row, Visit visit) const
{
    const char *at = m_bytes.constData() + m_starts[row];
    const char *const end = m_bytes.constData() + m_starts[row + 1];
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
    QByteArray &out = into.m_bytes;
    qsizetype used = out.size();
    // Room for the rows at once, unless their lines gain many digits.
    out.resize(used + m_starts.last() - m_starts[from] + (rowCount() - from) * 8);
    const char *const fileEnd = m_bytes.constData() + m_bytes.size();
    char number[24] = {};
    // A line (at least 5 bytes) gains at most the digits of its new number and a CR.
    const qsizetype growth = std::to_chars(number, number + sizeof number, as + rowCount() - from).ptr - number + 1;
    for (qsizetype row = from; row < rowCount(); ++row, ++as) {
        const char *at = m_bytes.constData() + m_starts[row];
        const char *const end = m_bytes.constData() + m_starts[row + 1];
        // Room beyond the last line for the words written whole.
        const qsizetype most = used + (end - at) + ((end - at) / 5 + 1) * growth + 2 * sizeof number;
        if (most > out.size())
            out.resize(std::max(most, out.size() * 3 / 2));
        char *write = out.data() + used;
        const int digits = int(std::to_chars(number, number + sizeof number, as).ptr - number);
        into.m_starts.append(used);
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
                ++into.m_lineCount;
        }
        used = write - out.constData();
    }
    out.resize(used);
}

} // namespace quellix
