#include "log/LogFile.h"

#include "log/GridIndex.h"
#include "log/LogTableModel.h"
#include "storage/FileLock.h"
#include "storage/OwnFile.h"
#include "storage/UnreadableCopy.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace quellix {

namespace {

// Another copy holds the lock only for one read and rewrite of the file; a save that still
// cannot have it keeps its entries for the next save.
constexpr int LockTimeoutMs = 5000;

// An entry's five cells; a row without any text has none, which is how every empty row is held:
// a file may claim millions of them in a few bytes.
QStringList entryCells(QStringList row)
{
    if (std::all_of(row.begin(), row.end(), [](const QString &cell) { return cell.isEmpty(); }))
        return {};
    if (row.size() != LogTableModel::ColumnCount) // a row shared with the grid stays shared
        row.resize(LogTableModel::ColumnCount);
    return row;
}

struct DiskLog {
    QByteArray text;
    bool read = false;       // all of the file's bytes, which are a log file
    bool unreadable = false; // not a log file: other bytes, not a regular file, more than memory holds
    QString why;             // what makes it unreadable
    QString error;           // reading it failed: nothing may be written over it
};

DiskLog readDiskLog(const OwnFile &own)
{
    FileRead file = own.read();
    switch (file.outcome) {
    case FileRead::Missing:
        return {};
    case FileRead::NotRegular:
    case FileRead::TooLarge:
        return {{}, false, true, file.error, {}};
    case FileRead::Failed:
        return {{}, false, false, {}, QStringLiteral("Cannot read %1: %2").arg(own.path(), file.error)};
    case FileRead::Read:
        break;
    }
    if (!isGridFile(file.bytes))
        return {{}, false, !file.bytes.isEmpty(), QStringLiteral("it is not a log file"), {}};
    return {std::move(file.bytes), true, false, {}, {}};
}

// The file's entries; nothing when it is missing, empty or not a log file.
std::optional<QList<QStringList>> entriesOf(const DiskLog &disk)
{
    if (!disk.read)
        return std::nullopt;
    GridData grid = LogTableModel::defaultGrid();
    readGridFile(disk.text, grid);
    // The rows become the entries where they stand: a file of empty rows is not copied.
    QList<QStringList> &rows = grid.rows;
    rows.removeFirst();
    if (!rows.isEmpty() && rows.first().value(LogTableModel::FreeRam).isEmpty())
        rows.removeFirst(); // the free slot, not an entry
    for (QStringList &row : rows)
        row = entryCells(std::move(row));
    return std::move(rows);
}

// Entries match when their cells joined by NUL read the same. The key compares and hashes
// that joined text without building it, which for a long log would be a string per entry.
// Every entry has the same number of cells, so one without a NUL in its cells can only match
// another such, cell by cell: those, nearly all, compare and hash as lists.
class EntryKey {
public:
    explicit EntryKey(const QStringList &cells)
        : entry(&cells)
        , plain(std::none_of(cells.begin(), cells.end(), [](const QString &cell) { return cell.contains(QChar(0)); }))
    {
    }

    friend bool operator==(EntryKey a, EntryKey b)
    {
        if (a.plain != b.plain)
            return false;
        if (a.plain)
            return *a.entry == *b.entry;
        JoinedText x(*a.entry), y(*b.entry);
        for (;;) {
            const int p = x.next(), q = y.next();
            if (p != q)
                return false;
            if (p < 0)
                return true;
        }
    }
    friend size_t qHash(EntryKey key, size_t seed = 0)
    {
        if (key.plain)
            return qHashRange(key.entry->begin(), key.entry->end(), seed);
        size_t hash = seed ^ 0xcbf29ce484222325u;
        JoinedText text(*key.entry);
        for (int unit; (unit = text.next()) >= 0;)
            hash = (hash ^ size_t(unit)) * 0x100000001b3u;
        return hash;
    }

private:
    // The UTF-16 units of the cells with a NUL between each two, then -1.
    class JoinedText {
    public:
        explicit JoinedText(const QStringList &entryCells)
            : cells(entryCells)
        {
        }
        int next()
        {
            while (cell < cells.size()) {
                if (at < cells[cell].size())
                    return cells[cell][at++].unicode();
                at = 0;
                if (++cell < cells.size())
                    return 0;
            }
            return -1;
        }

    private:
        const QStringList &cells;
        qsizetype cell = 0, at = 0;
    };

    const QStringList *entry;
    bool plain; // no NUL in any cell
};

// The entries on disk with those this copy saved before and the disk lacks put back, each
// after the entries that came before it when this copy saved it.
QList<QStringList> withOwnSavedEntries(const QList<QStringList> &disk, const QList<QStringList> &saved)
{
    QHash<EntryKey, QList<qsizetype>> onDisk; // where each entry stands on disk, in order
    // Empty rows are no entries of anyone's: they keep their places, unmatched.
    onDisk.reserve(std::count_if(disk.begin(), disk.end(), [](const QStringList &row) { return !row.isEmpty(); }));
    for (qsizetype i = 0; i < disk.size(); ++i) {
        if (!disk[i].isEmpty())
            onDisk[EntryKey(disk[i])].append(i);
    }
    // Entries below the oldest one the file still holds were cleared in another copy, which
    // keeps the entries written since: they are not put back.
    qsizetype oldestOnDisk = saved.size() - 1;
    while (oldestOnDisk >= 0 && !onDisk.contains(EntryKey(saved[oldestOnDisk])))
        --oldestOnDisk;
    QList<QStringList> merged;
    qsizetype next = 0; // the first disk entry not yet taken over
    for (qsizetype i = 0; i < saved.size(); ++i) {
        const QStringList &entry = saved[i];
        const auto found = onDisk.find(EntryKey(entry));
        if (found == onDisk.end() || found->isEmpty()) {
            if (i <= oldestOnDisk)
                merged.append(entry);
            continue;
        }
        const qsizetype place = found->takeFirst();
        for (; next <= place; ++next)
            merged.append(disk[next]);
    }
    for (; next < disk.size(); ++next)
        merged.append(disk[next]);
    return merged;
}

// The entries on disk but those cleared (as many of each as were cleared): a clearing takes
// what the user was shown, and keeps what another copy wrote since. Rows without text go.
QList<QStringList> withoutCleared(const QList<QStringList> &disk, const QList<QStringList> &cleared)
{
    QHash<EntryKey, qsizetype> left;
    left.reserve(cleared.size());
    for (const QStringList &entry : cleared)
        ++left[EntryKey(entry)];
    QList<QStringList> kept;
    for (const QStringList &entry : disk) {
        if (entry.isEmpty())
            continue;
        const auto found = left.find(EntryKey(entry));
        if (found != left.end() && *found > 0)
            --*found;
        else
            kept.append(entry);
    }
    return kept;
}

// `saved` holds no empty rows.
bool sharesAnEntry(const QList<QStringList> &disk, const QList<QStringList> &saved)
{
    QSet<EntryKey> keys;
    keys.reserve(saved.size());
    for (const QStringList &entry : saved)
        keys.insert(EntryKey(entry));
    return std::any_of(
        disk.begin(), disk.end(), [&keys](const QStringList &entry) { return keys.contains(EntryKey(entry)); });
}

// Two copies of the program may share the file (a command-line run while the tray copy
// runs). Under the lock the file is read again, and written back as: the entries this copy
// added since its last save, then the entries on disk, which include those of the other copy.
//
// Entries this copy saved (or loaded) before stay, even when the file no longer has them
// (restored from a backup, replaced by an older file, missing, unreadable), unless the log
// was cleared: here since the last save, which takes out of the file only the entries the
// user was shown, or elsewhere, which the file shows by holding none of those entries (an
// empty log, or only entries this copy never saw) or none below some of them.
GridData mergedWithDisk(const LogTableModel &model, std::optional<QList<QStringList>> disk)
{
    // The rows one at a time, never the decoded grid of them all.
    const qsizetype own = std::min(model.unsavedEntryCount(), model.rowCount());
    GridData merged{LogTableModel::ColumnCount, {QStringList()}, model.widths()};
    for (int column = 0; column < LogTableModel::ColumnCount; ++column)
        merged.rows[0].append(model.headerData(column, Qt::Horizontal).toString());
    if (own > 0) {
        model.visitRows(1, [&](const QStringList &row) {
            merged.rows.append(row.isEmpty() ? QStringList(LogTableModel::ColumnCount) : row);
            return merged.rows.size() - 1 < own;
        });
    }
    QList<QStringList> saved;
    if (!model.clearedSinceSave()) {
        bool first = true;
        model.visitRows(1 + own, [&](const QStringList &row) {
            // A free first row is the slot for the next entry, not an entry; an empty row is
            // none either, and stays where the file has it.
            const bool slot = std::exchange(first, false) && row.value(LogTableModel::FreeRam).isEmpty();
            if (QStringList cells = entryCells(row); !slot && !cells.isEmpty())
                saved.append(std::move(cells));
            return true;
        });
    }
    QList<QStringList> rest;
    if (!disk)
        rest = std::move(saved);
    else if (sharesAnEntry(*disk, saved))
        rest = withOwnSavedEntries(*disk, saved);
    else if (!model.clearedSinceSave())
        rest = std::move(*disk);
    else
        rest = withoutCleared(*disk, model.clearedEntries());
    disk.reset();
    // The rest keeps its place in memory, the few rows above it go in front: a file of millions
    // of empty rows is not copied.
    for (auto row = merged.rows.rbegin(); row != merged.rows.rend(); ++row)
        rest.prepend(std::move(*row));
    merged.rows = std::move(rest);
    if (merged.rows.size() < 2)
        merged.rows.append(QStringList(LogTableModel::ColumnCount));
    return merged;
}

bool save(const QString &path, LogTableModel &model, QString &error)
{
    // Found once: the lock, the read and the write are all of the file checked here.
    const OwnFile file(path);
    const FileLock lock(file, LockTimeoutMs);
    if (!lock.held()) {
        error = lock.waitedInVain() ? QStringLiteral("%1 stayed locked by another copy").arg(path) : lock.failure();
        return false;
    }
    DiskLog disk = readDiskLog(file);
    if (!disk.error.isEmpty()) {
        error = disk.error;
        return false;
    }
    // Nearly every save: the file is as this copy left it, and nothing needs merging.
    if (auto written = disk.read ? model.writeOver(disk.text) : std::nullopt) {
        // A save with nothing new (the end of a run that saved its entry already) would write
        // the same bytes again, with two disk syncs: the file already holds them.
        if (written->bytes() != disk.text && !file.replace(written->bytes(), error))
            return false;
        model.saved(std::move(*written));
        return true;
    }
    std::optional<QList<QStringList>> entries;
    try {
        entries = entriesOf(disk);
    } catch (const std::bad_alloc &) {
        disk = {{}, false, true, QStringLiteral("it is larger than the memory left"), {}};
    }
    if (disk.unreadable && keepUnreadableCopy(file, disk.why, error).isEmpty())
        return false;
    GridData merged = mergedWithDisk(model, std::move(entries));
    GridIndex written = GridIndex::write(merged);
    if (!file.replace(written.bytes(), error))
        return false;
    model.saved(std::move(merged), std::move(written));
    return true;
}

} // namespace

bool followLogFile(const QString &path, LogTableModel &model)
{
    try {
        DiskLog disk = readDiskLog(OwnFile(path));
        if (!disk.read || model.holdsFile(disk.text))
            return false;
        GridData shown = mergedWithDisk(model, entriesOf(disk));
        model.follow(std::move(shown), std::move(disk.text));
        return true;
    } catch (const std::bad_alloc &) {
        return false; // the log stays as it was; a save keeps the file aside
    }
}

void loadLogFile(const QString &path, LogTableModel &model)
{
    FileRead file = readFileWhole(path);
    // A file that is not a log's to read is kept aside by the next save.
    if (file.outcome != FileRead::Read && file.outcome != FileRead::Failed)
        return;
    try {
        model.read(std::move(file.bytes));
        model.widths(); // indexed now, where running out of memory can still be caught
    } catch (const std::bad_alloc &) {
        // As for a file that cannot be read: the log starts empty, and the next save keeps the
        // file aside when it cannot read it either.
        model.setGrid(LogTableModel::defaultGrid());
    }
}

bool saveLogFile(const QString &path, LogTableModel &model, QString *error)
{
    QString why;
    try {
        if (save(path, model, why))
            return true;
    } catch (const std::bad_alloc &) {
        why = QStringLiteral("Cannot write %1: out of memory").arg(path);
    }
    if (error)
        *error = why;
    return false;
}

} // namespace quellix
