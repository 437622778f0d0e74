#pragma once

#include "log/GridIndex.h"

#include <functional>
#include <optional>

namespace quellix {

// The rows of the cleaning log: the header row, then the entries, newest first, always at
// least one. Rows read from the log file or last written to it stay in that file's bytes and
// are decoded only when asked for; entries added or changed since are held as texts above
// them. A file read over rows without text is indexed only when a row is first needed, so
// that a long log loads at nearly the speed of its bytes; rows without text cost nothing,
// however many the file claims.
class LogRows {
public:
    static constexpr int ColumnCount = 5;
    static constexpr int FreeRamColumn = 1; // empty in a free first row

    LogRows();
    // Five columns with the headers, at least one entry row.
    explicit LogRows(GridData grid);
    // Header row, one empty entry row, initial widths.
    static GridData defaultGrid();

    // Applies a log file as readGridFile does, then gives the rows five columns and the headers.
    void read(QByteArray text);

    // Rows, the header row included.
    qsizetype size() const;
    QString cell(qsizetype row, int column) const;
    const QList<int> &widths() const;
    void setWidth(int column, int width);
    // Every text, decoded; every row with its five cells.
    const GridData &grid() const;
    // Calls visit with the cells of each row from `from` on (an empty list for a row without any
    // text) until it returns false: the rows one at a time, without the grid of them all.
    void visitRows(qsizetype from, const std::function<bool(const QStringList &)> &visit) const;

    // The first entry row, as texts, to be changed.
    QStringList &topRow();
    void prepend(QStringList row);
    // Back to one empty row; header and widths stay.
    void clear();

    // What a save writes, when the file on disk holds the very bytes these rows were read
    // from or last written to and the first `ownEntries` rows are all that was added since:
    // the merge with the file then gives these rows unchanged. Nothing otherwise.
    std::optional<GridIndex> writeOver(QByteArrayView disk, qsizetype ownEntries) const;
    // Takes the file just written of these rows as their bytes.
    void keepWritten(GridIndex written);

    // The same texts and widths, compared a cell at a time: without a grid of all of them.
    friend bool operator==(const LogRows &a, const LogRows &b);

private:
    struct Pending {
        QByteArray text;
        GridData head; // the grid the file is read over, its entry rows left out
    };
    void resolve() const;
    void settle(GridData grid) const;
    void dropGrid() const;

    // Indexing a pending file, and the decoded grid kept for grid(), change nothing the rows show.
    mutable std::optional<Pending> pendingFile;
    mutable qsizetype pendingFileSize = 0;
    mutable QStringList header;
    mutable QList<int> columnWidths;
    mutable QList<QStringList> topRows;         // rows 1.. as texts, five cells each, the top row last
    mutable std::optional<GridIndex> fileIndex; // the rows after those: the file's from firstFileRow on
    // The bytes of the file on disk that fileIndex stands for (a file not in the writer's form is
    // indexed as the writer's file of it): what a save may copy rows over without merging.
    mutable QByteArray source;
    mutable qsizetype firstFileRow = 1;
    mutable GridData resolvedGrid;
    mutable bool gridValid = false;
};

} // namespace quellix
