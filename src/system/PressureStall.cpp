/*
 * Keeps two kernel pressure files open and turns their text into stall totals and a ten-second
 * average. The constructor opens both descriptors, each reading takes the text into a stack buffer
 * and hands it to parsePressure, and the destructor closes what was opened. A descriptor of -1
 * marks a file that cannot be used; its reading is empty while the other file still gives its own.
 */
#include "system/PressureStall.h"

#include "system/KernelText.h"
#include "system/SystemRoots.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quellix {
namespace {

// "avg10=12.34" as hundredths; at most two decimals, as the kernel writes it.
std::optional<quint32> parseHundredths(QByteArrayView text)
{
    const qsizetype dot = text.indexOf('.');
    const QByteArrayView whole = dot < 0 ? text : text.first(dot);
    const QByteArrayView decimals = dot < 0 ? QByteArrayView() : text.sliced(dot + 1);
    // "12." and "12.345" are refused here, while a plain "12" goes on with a fraction of 0.
    if (decimals.size() > 2 || (dot >= 0 && decimals.isEmpty()))
        return std::nullopt;
    const auto units = parseSaturatingDecimal(whole);
    const auto fraction = decimals.isEmpty() ? std::optional<quint64>(0) : parseSaturatingDecimal(decimals);
    // Bounding the units first keeps a saturated value from overflowing the multiplication below.
    if (!units || !fraction || *units > 100)
        return std::nullopt;
    // A single decimal means tenths: "0.5" gives 50 and "12.34" gives 1234. "100.01" passes the
    // check on the units but gives 10001 and is refused.
    const quint64 hundredths = *units * 100 + (decimals.size() == 1 ? *fraction * 10 : *fraction);
    return hundredths <= 10000 ? std::optional<quint32>(quint32(hundredths)) : std::nullopt;
}

// The value of "key=value" among the blank-separated fields of a line.
std::optional<QByteArrayView> field(QByteArrayView line, QByteArrayView key)
{
    qsizetype start = 0;
    while (start < line.size()) {
        qsizetype end = line.indexOf(' ', start);
        if (end < 0)
            end = line.size();
        const QByteArrayView word = line.sliced(start, end - start);
        // The '=' must follow the key directly, so "avg10" does not match "avg100=1"; the size
        // check keeps that index inside the word.
        if (word.size() > key.size() && word.startsWith(key) && word[key.size()] == '=')
            return word.sliced(key.size() + 1);
        start = end + 1;
    }
    return std::nullopt;
}

int openPressureFile(const char *relative)
{
    // The type is known only after opening, so O_NONBLOCK keeps a FIFO without a writer from
    // blocking the open.
    const int fd = ::open(procFilePath(relative).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<PressureFigures> readPressureFile(int fd)
{
    if (fd < 0)
        return std::nullopt;
    // Two lines of about 70 bytes; a longer file is read no further than this.
    char buffer[512];
    // Reading at offset 0 needs no seek between readings; a call interrupted by a signal is
    // repeated.
    ssize_t got;
    do
        got = ::pread(fd, buffer, sizeof buffer, 0);
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return std::nullopt;
    const PressureFigures figures = parsePressure(QByteArrayView(buffer, got));
    if (!figures.someTotalMicros)
        return std::nullopt;
    return figures;
}

} // namespace

PressureFigures parsePressure(QByteArrayView text)
{
    PressureFigures figures;
    findLine(text, [&figures](QByteArrayView line) {
        // A line of this kind is passed over once an earlier one has given a total.
        if (line.startsWith("some ") && !figures.someTotalMicros) {
            if (const auto total = field(line, "total"))
                figures.someTotalMicros = parseSaturatingDecimal(*total);
            if (const auto average = field(line, "avg10"))
                figures.someAvg10Hundredths = parseHundredths(*average);
        } else if (line.startsWith("full ") && !figures.fullTotalMicros) {
            if (const auto total = field(line, "total"))
                figures.fullTotalMicros = parseSaturatingDecimal(*total);
        }
        return false;
    });
    return figures;
}

PressureFiles::PressureFiles()
    : memoryFd(openPressureFile("/pressure/memory"))
    , ioFd(openPressureFile("/pressure/io"))
{
}

PressureFiles::~PressureFiles()
{
    for (const int fd : {memoryFd, ioFd})
        if (fd >= 0)
            ::close(fd);
}

PressureFiles::Reading PressureFiles::read() const
{
    return {readPressureFile(memoryFd), readPressureFile(ioFd)};
}

} // namespace quellix
