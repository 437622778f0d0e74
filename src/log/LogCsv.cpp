#include "log/LogCsv.h"

#include "log/CsvWriter.h"
#include "log/GridFile.h"
#include "log/LogTableModel.h"
#include "platform/OwnFile.h"

#include <new>

namespace quellix {

std::optional<QByteArray> cleaningLogCsv(const QString &path)
{
    // Opened without blocking and only if it is a regular file, as every read of the log.
    FileRead file = readFileWhole(path);
    if (file.outcome != FileRead::Read && file.outcome != FileRead::Missing)
        return std::nullopt;
    if (!file.bytes.isEmpty() && !isGridFile(file.bytes))
        return std::nullopt;
    try {
        LogTableModel log;
        log.read(std::move(file.bytes));
        const GridData &grid = log.grid();
        return writeCsv(grid.rows, grid.columnCount);
    } catch (const std::bad_alloc &) {
        return std::nullopt; // more rows than memory holds: a log that cannot be read
    }
}

} // namespace quellix
