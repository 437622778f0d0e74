#include "platform/ProcessSource.h"

#include "platform/KernelText.h"
#include "platform/SystemRoots.h"

#include <QFile>

#include <array>
#include <memory>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quellix {

namespace {

// fs/proc/array.c writes the name after "Name:\t", escaping only backslash and line feed.
QByteArray unescapeName(QByteArrayView field)
{
    if (field.startsWith('\t'))
        field = field.sliced(1);
    if (!field.contains('\\'))
        return field.toByteArray();
    QByteArray name;
    name.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 1 < field.size() && (field[i + 1] == '\\' || field[i + 1] == 'n')) {
            name.append(field[i + 1] == 'n' ? '\n' : '\\');
            ++i;
        } else {
            name.append(field[i]);
        }
    }
    return name;
}

quint64 kibFigure(std::optional<QByteArrayView> field)
{
    if (!field)
        return 0;
    QByteArrayView value = field->trimmed();
    if (value.endsWith("kB"))
        value.chop(2);
    return kibToBytes(parseSaturatingDecimal(value).value_or(0));
}

bool isProcessDirectory(const char *name)
{
    if (!*name)
        return false;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9')
            return false;
    }
    return true;
}

// A status file is a page at most, which one read takes whole; a bigger one is read to its end.
// The text lies in the buffer until the next call.
std::optional<QByteArrayView> readStatusFile(int directory, const char *pid, QByteArray &buffer)
{
    char path[300];
    std::snprintf(path, sizeof path, "%s/status", pid);
    const int fd = ::openat(directory, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    qsizetype size = 0;
    for (;;) {
        if (buffer.size() - size < 1024)
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + size, size_t(buffer.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            if (got < 0)
                return std::nullopt;
            return QByteArrayView(buffer.constData(), size);
        }
        size += got;
    }
}

} // namespace

std::optional<ProcessRecord> parseProcStatus(QByteArrayView statusText)
{
    // One pass over the lines; each key's first line counts.
    static constexpr std::array<QByteArrayView, 4> Keys{"Name", "VmRSS", "VmHWM", "VmSwap"};
    std::array<std::optional<QByteArrayView>, Keys.size()> fields;
    std::size_t found = 0;
    findLine(statusText, [&](QByteArrayView line) {
        if (line.isEmpty() || (line.front() != 'N' && line.front() != 'V'))
            return false; // most lines: no key starts so
        for (std::size_t k = 0; k < Keys.size(); ++k) {
            const QByteArrayView key = Keys[k];
            if (!fields[k] && line.size() > key.size() && line.startsWith(key) && line[key.size()] == ':') {
                fields[k] = line.sliced(key.size() + 1);
                ++found;
                break;
            }
        }
        return found == Keys.size();
    });
    if (!fields[1])
        return std::nullopt;
    ProcessRecord record;
    if (fields[0])
        record.name = unescapeName(*fields[0]);
    record.workingSet = kibFigure(fields[1]);
    record.peakWorkingSet = kibFigure(fields[2]);
    record.pageFileUsage = kibFigure(fields[3]);
    return record;
}

QList<ProcessRecord> listProcesses()
{
    // readdir and one open, read and close per status file: a refresh of a few thousand
    // processes is little more than reading their files.
    QList<ProcessRecord> processes;
    const std::unique_ptr<DIR, int (*)(DIR *)> root(::opendir(QFile::encodeName(procRoot()).constData()), ::closedir);
    if (!root)
        return processes;
    const int directory = ::dirfd(root.get());
    QByteArray buffer(4096, Qt::Uninitialized);
    while (const dirent *entry = ::readdir(root.get())) {
        if (!isProcessDirectory(entry->d_name))
            continue;
        const auto status = readStatusFile(directory, entry->d_name, buffer);
        if (!status)
            continue;
        if (auto record = parseProcStatus(*status))
            processes.append(std::move(*record));
    }
    return processes;
}

} // namespace quellix
