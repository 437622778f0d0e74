#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace quellix {

// A file of the program's own (a settings hive, the cleaning log), read whole.
struct FileRead {
    enum Outcome {
        Read,       // bytes holds the whole file
        Missing,    // no such file, or a link to nothing
        NotRegular, // a FIFO, a device, a folder ...: neither opened nor read
        TooLarge,   // more than the memory left would hold
        Failed,     // opening or reading it failed; error says why, bytes holds what was read
    };
    Outcome outcome = Missing;
    QByteArray bytes;
    QString error;
};

// Never waits: only a regular file is opened, and without blocking. Memory in proportion to the
// file's bytes; running out of it is TooLarge, never a crash.
FileRead readFileWhole(const QString &path);

// Replaces the file atomically: the bytes go into a new file beside it, every write checked,
// synced to the disk and closed before it is renamed over the old one, so on any failure the
// old file stays exactly as it was and error says why. Only regular files are written: a
// symbolic link is followed only to a regular file of this user (its target is replaced), and
// anything else than a regular file is refused. The new file keeps the old one's permissions
// (and owner, when root writes it). A missing file is created.
bool replaceFile(const QString &path, QByteArrayView bytes, QString &error);

// Copies a regular file to a new file `to`, which must not exist yet (nameTaken tells when it
// did); synced like a replacement.
bool copyToNewFile(const QString &from, const QString &to, bool &nameTaken, QString &error);

// Why a file cannot be replaced by replaceFile (a link to something other than a regular file
// of this user, a non-regular file of another user); empty when it can, once a non-regular file
// of this user has been moved aside.
QString whyNotReplaceable(const QString &path);

} // namespace quellix
