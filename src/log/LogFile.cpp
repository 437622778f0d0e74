#include "log/LogFile.h"

#include "log/GridFile.h"
#include "log/LogTableModel.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace quellix {

namespace {

constexpr int LockTimeoutMs = 2000;

// The entries of the file on disk, or nothing when it is missing or not a log file.
std::optional<QList<QStringList>> entriesOnDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError || !isGridFile(text))
        return std::nullopt;
    GridData disk = LogTableModel::defaultGrid();
    readGridFile(text, disk);
    QList<QStringList> entries = disk.rows.mid(1);
    if (!entries.isEmpty() && entries.first().value(LogTableModel::FreeRam).isEmpty())
        entries.removeFirst(); // the free slot, not an entry
    for (QStringList &row : entries)
        row.resize(LogTableModel::ColumnCount);
    return entries;
}

// Two copies of the program may share the file (a command-line run while the tray
// copy runs). Under the lock the file is read again, and written back as: the entries
// this copy added since its last save, then the entries on disk, which include those
// of the other copy. A log cleared here since the last save drops the disk's entries;
// a missing or unreadable file leaves this copy's own older entries in their place.
GridData mergedWithDisk(const QString &path, const LogTableModel &model)
{
    GridData merged = model.grid();
    const auto disk = entriesOnDisk(path);
    if (!disk)
        return merged;
    const qsizetype own = std::min<qsizetype>(model.unsavedEntryCount(), merged.rows.size() - 1);
    merged.rows.resize(1 + own);
    if (!model.clearedSinceSave())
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
    GridData grid = model.grid();
    readGridFile(file.readAll(), grid);
    model.setGrid(std::move(grid));
}

bool saveLogFile(const QString &path, LogTableModel &model)
{
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs))
        return false;
    GridData merged = mergedWithDisk(path, model);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(writeGridFile(merged));
    if (!file.commit())
        return false;
    model.setGrid(std::move(merged));
    return true;
}

} // namespace quellix
