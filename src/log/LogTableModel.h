#pragma once

#include "log/LogRows.h"

#include <QAbstractTableModel>

namespace quellix {

// The cleaning log: grid row 0 holds the header texts, grid rows 1.. are the entries,
// newest first (model row r is grid row r + 1). There is always at least one data row;
// a first row whose "Free RAM" cell is empty is a free slot for the next entry.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DateTime, FreeRam, UsedRam, TargetRam, RamCleared, ColumnCount };

    explicit LogTableModel(QObject *parent = nullptr);

    // Header row, one empty entry row, initial widths.
    static GridData defaultGrid() { return LogRows::defaultGrid(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Starts the entry of a run in the top row: reuses a free slot, else inserts a row.
    void beginEntry(const QString &dateTime, const QString &freeText, const QString &usedText);
    void setEntryTarget(const QString &text);
    void completeEntry(const QString &text);
    // Back to one empty row; header and widths stay. The next save takes the entries shown
    // now out of the file, and keeps those another copy wrote there since.
    void clear();

    // Every text of the log, decoded: for the rare uses that need them all.
    const GridData &grid() const { return logRows.grid(); }
    // The grid's rows from `from` on, one at a time (see LogRows::visitRows).
    void visitRows(qsizetype from, const std::function<bool(const QStringList &)> &visit) const
    {
        logRows.visitRows(from, visit);
    }
    const QList<int> &widths() const { return logRows.widths(); }
    // Replaces the whole log with a saved (or just loaded) state: five columns, at
    // least one data row, and nothing counts as unsaved any more.
    void setGrid(GridData grid);
    // Applies the bytes of a log file over the log, as readGridFile does, as a loaded state.
    void read(QByteArray text);
    // The view reports a column dragged to a new width, so that the next save keeps it.
    void setColumnWidth(int column, int width);

    // What this copy did since the log was last loaded or saved, so that a save can
    // merge it with entries another running copy wrote to the same file.
    int unsavedEntryCount() const { return unsavedEntries; }
    bool clearedSinceSave() const { return logCleared; }
    // The entries the clearings since the last save took (no rows without text).
    const QList<QStringList> &clearedEntries() const { return entriesCleared; }
    // Whether the file's bytes are those the log was last loaded from, saved to or followed.
    bool holdsFile(QByteArrayView disk) const { return disk == diskBytes; }
    // Shows `shown`, what a save would now write over the file `disk`, keeping what waits for
    // the save: the new entries at the top and a clearing.
    void follow(GridData shown, QByteArray disk);

    // The file a save writes without merging, when the disk holds the bytes the log was last
    // loaded from or saved to (see LogRows::writeOver); nothing otherwise.
    std::optional<GridIndex> writeOver(QByteArrayView disk) const;
    // After a save of the log as `written` (which the file now holds): the state it shows,
    // nothing unsaved, and the file's bytes kept for the next save.
    void saved(GridData written, GridIndex file);
    void saved(GridIndex file);

private:
    void setRows(LogRows rows);
    void setTopCell(Column column, const QString &text);

    LogRows logRows;
    int unsavedEntries = 0;
    bool logCleared = false;
    QList<QStringList> entriesCleared;
    QByteArray diskBytes; // the file's bytes when last loaded, saved or followed
};

static_assert(LogTableModel::ColumnCount == LogRows::ColumnCount && LogTableModel::FreeRam == LogRows::FreeRamColumn);

} // namespace quellix
