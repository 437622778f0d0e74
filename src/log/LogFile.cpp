#include "log/LogFile.h"

#include "log/GridIndex.h"
#include "log/LogTableModel.h"
#include "platform/FileLock.h"
#include "platform/UnreadableCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace quellix {

namespace {

// Another copy holds the lock only for one read and rewrite of the file; a save that still
// cannot have it keeps its entries for the next save.
constexpr int LockTimeoutMs = 5000;

// The file's entries (rows below the header, a free first row left out), each of five cells.
QList<QStringList> entriesOf(GridData grid)
{
    QList<QStringList> entries = grid.rows.mid(1);
    if (!entries.isEmpty() && entries.first().value(LogTableModel::FreeRam).isEmpty())
        entries.removeFirst(); // the free slot, not an entry
    for (QStringList &row : entries) {
        if (row.size() != LogTableModel::ColumnCount) // a row shared with the grid stays shared
            row.resize(LogTableModel::ColumnCount);
    }
    return entries;
}

struct DiskLog {
    QByteArray text;
    bool read = false;       // all of the file's bytes, which are a log file
    bool unreadable = false; // bytes that are not a log file
};

DiskLog readDiskLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, false, QFileInfo::exists(path)};
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {{}, false, true};
    if (!isGridFile(text))
        return {{}, false, !text.isEmpty()};
    return {std::move(text), true, false};
}

// The file's entries; nothing when it is missing, empty or not a log file.
std::optional<QList<QStringList>> entriesOf(const DiskLog &disk)
{
    if (!disk.read)
        return std::nullopt;
    GridData grid = LogTableModel::defaultGrid();
    readGridFile(disk.text, grid);
    return entriesOf(std::move(grid));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Entries match when their cells joined by NUL read the same. The key compares and hashes
// that joined text without building it, which for a long log would be a string per entry.
// Every entry has the same number of cells, so one without a NUL in its cells can only match
// another such, cell by cell: those, nearly all, compare and hash as lists.
class EntryKey {
public:
    explicit EntryKey(const QStringList &entry)
        : entry(&entry),
          plain(std::none_of(entry.begin(), entry.end(), [](const QString &cell) { return cell.contains(QChar(0)); }))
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
        explicit JoinedText(const QStringList &cells) : cells(cells) {}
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
    onDisk.reserve(disk.size());
    for (qsizetype i = 0; i < disk.size(); ++i)
        onDisk[EntryKey(disk[i])].append(i);
    QList<QStringList> merged;
    qsizetype next = 0; // the first disk entry not yet taken over
    for (const QStringList &entry : saved) {
        const auto found = onDisk.find(EntryKey(entry));
        if (found == onDisk.end() || found->isEmpty()) {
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

bool sharesAnEntry(const QList<QStringList> &a, const QList<QStringList> &b)
{
    QSet<EntryKey> keys;
    keys.reserve(a.size());
    for (const QStringList &entry : a)
        keys.insert(EntryKey(entry));
    return std::any_of(b.begin(), b.end(), [&keys](const QStringList &entry) { return keys.contains(EntryKey(entry)); });
}

// Two copies of the program may share the file (a command-line run while the tray copy
// runs). Under the lock the file is read again, and written back as: the entries this copy
// added since its last save, then the entries on disk, which include those of the other copy.
//
// Entries this copy saved (or loaded) before stay, even when the file no longer has them
// (restored from a backup, replaced by an older file, missing, unreadable), unless the log
// was cleared: here since the last save, or elsewhere, which the file shows by holding none
// of those entries (an empty log, or only entries this copy never saw).
GridData mergedWithDisk(const LogTableModel &model, const std::optional<QList<QStringList>> &disk)
{
    GridData merged = model.grid();
    const qsizetype own = std::min<qsizetype>(model.unsavedEntryCount(), merged.rows.size() - 1);
    GridData older = merged;
    older.rows.remove(1, own);
    const QList<QStringList> saved = model.clearedSinceSave() ? QList<QStringList>() : entriesOf(older);
    merged.rows.resize(1 + own);
    if (!disk)
        merged.rows.append(saved);
    else if (sharesAnEntry(*disk, saved))
        merged.rows.append(withOwnSavedEntries(*disk, saved));
    else if (!model.clearedSinceSave())
        merged.rows.append(*disk);
    if (merged.rows.size() < 2)
        merged.rows.append(QStringList(LogTableModel::ColumnCount));
    return merged;
}

} // namespace

void loadLogFile(const QString &path, LogTableModel &model)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    model.read(file.readAll());
}

bool saveLogFile(const QString &path, LogTableModel &model)
{
    const FileLock lock(path + QStringLiteral(".lock"), LockTimeoutMs);
    if (!lock.held()) {
        // No message box, as for every log file error; but an entry that waits for a later
        // save (or is lost if none follows) is not dropped without a word.
        if (lock.waitedInVain())
            qWarning("%s stayed locked by another copy; the new entries wait for the next save",
                     qPrintable(QDir::toNativeSeparators(path)));
        return false;
    }
    const DiskLog disk = readDiskLog(path);
    // Nearly every save: the file is as this copy left it, and nothing needs merging.
    if (auto written = disk.read ? model.writeOver(disk.text) : std::nullopt) {
        if (!writeFile(path, written->bytes()))
            return false;
        model.saved(std::move(*written));
        return true;
    }
    if (disk.unreadable && keepUnreadableCopy(path).isEmpty())
        return false;
    const GridData merged = mergedWithDisk(model, entriesOf(disk));
    GridIndex written = GridIndex::write(merged);
    if (!writeFile(path, written.bytes()))
        return false;
    model.saved(merged, std::move(written));
    return true;
}

} // namespace quellix
