#include "log/LogCsv.h"

#include "log/CsvWriter.h"
#include "log/GridFile.h"
#include "log/LogTableModel.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quellix {

std::optional<QByteArray> cleaningLogCsv(const QString &path)
{
    LogTableModel log;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0 && errno != ENOENT)
        return std::nullopt;
    if (fd >= 0) {
        QFile file;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
            || !file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
            ::close(fd);
            return std::nullopt;
        }
        QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError || (!text.isEmpty() && !isGridFile(text)))
            return std::nullopt;
        log.read(std::move(text));
    }
    const GridData &grid = log.grid();
    return writeCsv(grid.rows, grid.columnCount);
}

} // namespace quellix
