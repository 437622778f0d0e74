#include "system/ProcessSource.h"

#include "system/KernelText.h"
#include "system/SystemRoots.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <memory>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Calls visit(rest) with the text from the start of each line that starts with `first` to the
// end, in order, until it returns true; memchr jumps over the other lines.
template<typename Visit>
void visitLinesStartingWith(QByteArrayView text, char first, Visit visit)
{
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    for (const char *at = begin; at < end; ++at) {
        at = static_cast<const char *>(std::memchr(at, first, size_t(end - at)));
        if (!at)
            return;
        if ((at == begin || at[-1] == '\n') && visit(QByteArrayView(at, end)))
            return;
    }
}

// What follows "<key>:" up to the line's end, when the text starts with that key.
std::optional<QByteArrayView> keyedField(QByteArrayView text, QByteArrayView key)
{
    if (text.size() <= key.size() || text[key.size()] != ':'
        || std::memcmp(text.data(), key.data(), size_t(key.size())) != 0)
        return std::nullopt;
    const QByteArrayView field = text.sliced(key.size() + 1);
    const auto *lineEnd = static_cast<const char *>(std::memchr(field.data(), '\n', size_t(field.size())));
    return lineEnd ? QByteArrayView(field.data(), lineEnd) : field;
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

// A status file is a page at most, which one read takes whole: the kernel makes the text at
// once, so a read that does not fill the buffer has reached the end, as it has for a regular
// file. A bigger one is read to its end, up to the cap of kernel files (a device in the fixture
// root's place never ends). The text lies in the buffer until the next call.
std::optional<QByteArrayView> readStatusFile(int directory, const char *pid, QByteArray &buffer)
{
    static constexpr char Status[] = "/status";
    char path[NAME_MAX + sizeof Status];
    const size_t length = std::strlen(pid);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): "/status" and its end follow
    std::memcpy(path, pid, length);
    std::memcpy(path + length, Status, sizeof Status);
    const int fd = ::openat(directory, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    qsizetype size = 0;
    for (;;) {
        if (size >= KernelFileCap) {
            ::close(fd);
            return std::nullopt;
        }
        if (buffer.size() - size < 1024)
            buffer.resize(std::min(buffer.size() * 2, KernelFileCap));
        const ssize_t got = ::read(fd, buffer.data() + size, size_t(buffer.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        size += got;
        if (size < buffer.size()) {
            ::close(fd);
            return QByteArrayView(buffer.constData(), size);
        }
    }
}

} // namespace

std::optional<ProcessRecord> parseProcStatus(QByteArrayView statusText)
{
    // Each key's first line counts. The name is the first line and the figures lie together in
    // the middle, so only the lines that start with N or V are looked at.
    std::optional<QByteArrayView> nameField;
    visitLinesStartingWith(statusText, 'N', [&](QByteArrayView rest) {
        nameField = keyedField(rest, "Name");
        return nameField.has_value();
    });
    static constexpr std::array<QByteArrayView, 3> FigureKeys{"VmRSS", "VmHWM", "VmSwap"};
    std::array<std::optional<QByteArrayView>, FigureKeys.size()> figures;
    std::size_t found = 0;
    visitLinesStartingWith(statusText, 'V', [&](QByteArrayView rest) {
        for (std::size_t k = 0; k < FigureKeys.size(); ++k) {
            if (figures[k])
                continue;
            figures[k] = keyedField(rest, FigureKeys[k]);
            if (figures[k]) {
                ++found;
                break;
            }
        }
        return found == FigureKeys.size();
    });
    if (!figures[0])
        return std::nullopt;
    ProcessRecord record;
    if (nameField)
        record.name = unescapeName(*nameField);
    record.workingSet = kibFigure(figures[0]);
    record.peakWorkingSet = kibFigure(figures[1]);
    record.pageFileUsage = kibFigure(figures[2]);
    return record;
}

std::optional<CommandLineBytes> readProcessCommandLine(qint64 pid, qsizetype cap)
{
    const QByteArray path = QFile::encodeName(procRoot()) + '/' + QByteArray::number(pid) + "/cmdline";
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // One byte more than the cap tells whether there was more.
    CommandLineBytes line;
    line.bytes.resize(cap + 1);
    qsizetype size = 0;
    while (size < line.bytes.size()) {
        const ssize_t got = ::read(fd, line.bytes.data() + size, size_t(line.bytes.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        size += got;
    }
    ::close(fd);
    line.cut = size > cap;
    line.bytes.truncate(std::min(size, cap));
    return line;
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
        if (auto record = parseProcStatus(*status)) {
            record->pid = std::strtoll(entry->d_name, nullptr, 10);
            processes.append(std::move(*record));
        }
    }
    return processes;
}

} // namespace quellix
