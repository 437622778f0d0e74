#pragma once

#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

// A property that does not hold is a crash, so that libFuzzer keeps the input behind it.
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// A figure the kernel gives in kB, as bytes: a whole number of KiB, or saturated.
inline bool kibFigure(quint64 bytes)
{
    return bytes % 1024 == 0 || bytes == std::numeric_limits<quint64>::max();
}

inline QByteArrayView fuzzText(const uint8_t *data, size_t size)
{
    return {reinterpret_cast<const char *>(data), qsizetype(size)};
}

// Several texts from one input: its parts between NUL bytes, at most `count` of them (the
// last part keeps any further NUL bytes).
inline QList<QByteArrayView> fuzzParts(QByteArrayView text, qsizetype count)
{
    QList<QByteArrayView> parts;
    while (parts.size() + 1 < count) {
        const qsizetype nul = text.indexOf('\0');
        if (nul < 0)
            break;
        parts.append(text.first(nul));
        text = text.sliced(nul + 1);
    }
    parts.append(text);
    return parts;
}
