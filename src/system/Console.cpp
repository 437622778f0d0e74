/*
 * Writes bytes to standard output through its descriptor, bypassing stdio's buffer, and messages
 * to standard error through stdio.
 */
#include "system/Console.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace quellix {

bool writeStandardOutput(QByteArrayView bytes)
{
    const char *next = bytes.data();
    qsizetype left = bytes.size();
    // Text already buffered in stdout must go out first, or it would follow these bytes.
    std::fflush(stdout);
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        next += written;
        left -= written;
    }
    return true;
}

void sayOnStandardError(const QString &line)
{
    // The temporary byte array lives until the call returns.
    std::fprintf(stderr, "Tolvane: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool standardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

} // namespace quellix
