#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace quellix {

// One running process and its memory figures in bytes.
struct ProcessRecord {
    QByteArray name;
    quint64 workingSet = 0, peakWorkingSet = 0, pageFileUsage = 0;
    qint64 pid = 0; // its folder's number; parsing a status text leaves it 0

    friend bool operator==(const ProcessRecord &, const ProcessRecord &) = default;
};

// /proc/<pid>/status: Name, VmRSS, VmHWM and VmSwap (kB × 1024, saturating; a missing figure
// is 0). Nothing for a kernel thread, which has no VmRSS line. The name is the process's own
// bytes, whatever their encoding: the two escapes the kernel writes into the field ("\\" for
// a backslash, "\n" for a line break) are turned back into those bytes; no Name line gives an
// empty name.
std::optional<ProcessRecord> parseProcStatus(QByteArrayView statusText);

// /proc/<pid>/cmdline, its arguments each ended by a NUL, read up to `cap` bytes; cut when
// there was more. Nothing when the process is gone or the file cannot be read.
struct CommandLineBytes {
    QByteArray bytes;
    bool cut = false;
};
std::optional<CommandLineBytes> readProcessCommandLine(qint64 pid, qsizetype cap);

// Every process under the /proc root, in no particular order, each status file read once.
// A process that ends meanwhile or whose status cannot be read is left out.
QList<ProcessRecord> listProcesses();

} // namespace quellix
