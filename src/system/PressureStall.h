#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

// The kernel's pressure stall information (/proc/pressure/memory and /proc/pressure/io,
// Linux 4.20 and later): how long tasks have waited for memory or for IO.
namespace quellix {

// One resource's file: "some avg10=0.12 avg60=0.05 avg300=0.01 total=123456", and the same
// for "full". The totals are microseconds of stall since boot; "some" counts time in which
// at least one task waited, "full" time in which every non-idle task did. avg10 is the share
// of the last ten seconds, in hundredths of a per cent.
struct PressureFigures {
    std::optional<quint64> someTotalMicros;
    std::optional<quint32> someAvg10Hundredths;
    std::optional<quint64> fullTotalMicros;

    friend bool operator==(const PressureFigures &, const PressureFigures &) = default;
};

// Reads what it can: a line or a field that is missing or malformed leaves its figure empty.
// An average above 100 % is no average and is left empty too.
PressureFigures parsePressure(QByteArrayView text);

// Both files, opened once under the /proc root and read with pread at every reading, so a
// reading costs two system calls and no path lookup. A file that cannot be opened, or is
// not a regular file (a FIFO, a device planted in a fixture root), is never read.
class PressureFiles {
public:
    PressureFiles();
    ~PressureFiles();
    PressureFiles(const PressureFiles &) = delete;
    PressureFiles &operator=(const PressureFiles &) = delete;

    struct Reading {
        std::optional<PressureFigures> memory, io;
    };
    // Nothing for a file that was not opened, cannot be read now, or holds no "some" total.
    Reading read() const;
    bool memoryOpen() const { return memoryFd >= 0; }

private:
    int memoryFd = -1;
    int ioFd = -1;
};

} // namespace quellix
