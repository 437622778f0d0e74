/*
 * Reads small text files whole and picks single figures out of their lines. The field finders
 * return views into the caller's text, which must outlive them, and the number finders pass these
 * on to parseSaturatingDecimal. A missing or malformed field gives nullopt, while a number too
 * large gives the highest value.
 */
#include "platform/KernelText.h"

#include <QFile>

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
        // Tests for overflow before multiplying. With value 1844674407370955161, digit 5 still
        // fits and gives exactly the maximum; digit 6 lowers the bound to 1844674407370955160, so
        // the result saturates and stays there.
        value = value > (std::numeric_limits<quint64>::max() - digit) / 10
                    ? std::numeric_limits<quint64>::max()
                    : value * 10 + digit;
    }
    return value;
}

std::optional<QByteArrayView> findColonField(QByteArrayView text, QByteArrayView key)
{
    const auto line = findLine(text, [key](QByteArrayView candidate) {
        // Requiring the colon right after the key keeps "Swap" from matching "SwapTotal:"; the
        // size test makes that index valid.
        return candidate.size() > key.size() && candidate.startsWith(key)
               && candidate[key.size()] == ':';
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
    QByteArrayView value = field->trimmed();
    // "  16384 kB" becomes "16384 ", whose last space the parser trims, and ends as 16777216
    // bytes.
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
        return candidate.size() > key.size() && candidate.startsWith(key)
               && candidate[key.size()] == ' ';
    });
    if (!line)
        return std::nullopt;
    return parseSaturatingDecimal(line->sliced(key.size() + 1));
}

std::optional<QByteArray> readKernelFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = file.readAll();
    // readAll returns what it has even when a read fails, so only the error state reveals a
    // cut-off text.
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return content;
}

} // namespace quellix
