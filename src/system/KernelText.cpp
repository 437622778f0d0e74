#include "system/KernelText.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quellix {

std::optional<quint64> parseSaturatingDecimal(QByteArrayView text)
{
    const QByteArrayView digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = quint64(c - '0');
        value = value > (std::numeric_limits<quint64>::max() - digit) / 10 ? std::numeric_limits<quint64>::max()
                                                                           : value * 10 + digit;
    }
    return value;
}

std::optional<QByteArrayView> findColonField(QByteArrayView text, QByteArrayView key)
{
    const auto line = findLine(text, [key](QByteArrayView candidate) {
        return candidate.size() > key.size() && candidate.startsWith(key) && candidate[key.size()] == ':';
    });
    if (!line)
        return std::nullopt;
    return line->sliced(key.size() + 1);
}

std::optional<quint64> findKibField(QByteArrayView text, QByteArrayView key)
{
    const auto field = findColonField(text, key);
    if (!field)
        return std::nullopt;
    return parseKibValue(*field);
}

std::optional<quint64> parseKibValue(QByteArrayView field)
{
    QByteArrayView value = field.trimmed();
    if (value.endsWith("kB"))
        value.chop(2);
    const auto kib = parseSaturatingDecimal(value);
    if (!kib)
        return std::nullopt;
    return kibToBytes(*kib);
}

std::optional<quint64> findSpaceField(QByteArrayView text, QByteArrayView key)
{
    const auto line = findLine(text, [key](QByteArrayView candidate) {
        return candidate.size() > key.size() && candidate.startsWith(key) && candidate[key.size()] == ' ';
    });
    if (!line)
        return std::nullopt;
    return parseSaturatingDecimal(line->sliced(key.size() + 1));
}

std::optional<QByteArray> readKernelFile(const QString &path)
{
    return readKernelFile(QFile::encodeName(path));
}

std::optional<QByteArray> readKernelFile(const QByteArray &encodedPath)
{
    // Read every second: plain system calls, without QFile's engine and its stat calls. A FIFO
    // put in a file's place must not block the open, and a device (a link to /dev/zero) must
    // not be read for ever: no kernel file the program reads comes near the cap.
    const int fd = ::open(encodedPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray content(4096, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == KernelFileCap) {
            ::close(fd);
            return std::nullopt;
        }
        if (filled == content.size())
            content.resize(std::min(content.size() * 2, KernelFileCap));
        const qsizetype room = content.size() - filled;
        const ssize_t got = ::read(fd, content.data() + filled, size_t(room));
        if (got > 0) {
            filled += got;
            // Regular files and the kernel's generated files fill a read as far as they can:
            // a short one was the end, and asking again would only cost a system call.
            if (got < room)
                break;
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    content.truncate(filled);
    return content;
}

} // namespace quellix
