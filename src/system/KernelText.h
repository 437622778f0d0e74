#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <limits>
#include <optional>

// Small helpers shared by the parsers of /proc and /sys text files. Figures are 64-bit byte
// counts; arithmetic on them saturates, because a kernel counter read a moment apart from
// another, or a corrupt file, must never wrap round into a huge or negative-looking figure.
namespace quellix {

constexpr quint64 saturatingAdd(quint64 a, quint64 b)
{
    return a > std::numeric_limits<quint64>::max() - b ? std::numeric_limits<quint64>::max() : a + b;
}

constexpr quint64 saturatingSub(quint64 a, quint64 b)
{
    return a > b ? a - b : 0;
}

constexpr quint64 kibToBytes(quint64 kib)
{
    return kib > std::numeric_limits<quint64>::max() / 1024 ? std::numeric_limits<quint64>::max() : kib * 1024;
}

// A plain decimal number, blanks around it allowed; more digits than 64 bits hold saturate.
// Nothing for an empty text, a sign or any other character.
std::optional<quint64> parseSaturatingDecimal(QByteArrayView text);

// What follows "<key>:" on the first line that starts with it, as in /proc/meminfo and
// /proc/<pid>/status. Nothing when no line has that key.
std::optional<QByteArrayView> findColonField(QByteArrayView text, QByteArrayView key);

// What follows the colon of a "<key>:  <n> kB" line, in bytes (the unit may be left out).
std::optional<quint64> parseKibValue(QByteArrayView field);

// A "<key>:  <n> kB" field in bytes (the unit may be left out). Nothing when the key is missing
// or its value is not a number.
std::optional<quint64> findKibField(QByteArrayView text, QByteArrayView key);

// The value of the first "<key> <n>" line, as in a cgroup's memory.stat.
std::optional<quint64> findSpaceField(QByteArrayView text, QByteArrayView key);

// Calls visit(line) for every line until it returns true; the line that stopped it, if any.
template<typename Visit>
std::optional<QByteArrayView> findLine(QByteArrayView text, Visit visit)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        if (visit(line))
            return line;
        start = end + 1;
    }
    return std::nullopt;
}

// Larger than any /proc or /sys file the program reads (/proc/stat of a machine with thousands
// of processors and interrupts included).
inline constexpr qsizetype KernelFileCap = qsizetype(4) * 1024 * 1024;

// The whole content of a small kernel file; nothing when it cannot be opened or read, or holds
// more than KernelFileCap bytes. Never waits on a FIFO.
std::optional<QByteArray> readKernelFile(const QString &path);
std::optional<QByteArray> readKernelFile(const QByteArray &encodedPath);

} // namespace quellix
