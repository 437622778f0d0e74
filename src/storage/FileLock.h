#pragma once

#include <QByteArray>
#include <QString>

namespace quellix {

class OwnFile;

// An exclusive flock on a lock file beside the file it guards ("<name>.lock" in the folder the
// file's path names, as found once), a regular file that is never reached through a symbolic
// link. The kernel releases it when its holder dies, so a copy killed while writing never keeps
// later writers out. The lock file is removed on release; a waiter that locked the file just
// removed sees another file at the path and locks anew, so two writers never hold locks on
// different files. Whoever takes it removes the new files of the guarded file that a writer
// killed before its rename left behind (OwnFile::removeStaleTemporaries).
class FileLock {
public:
    // Waits up to `timeoutMs` for another holder, saying on standard error what it waits for
    // once a second has gone; gives up at once where waiting cannot help (no folder, no
    // permission, a folder that was refused).
    FileLock(const OwnFile &file, int timeoutMs);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return fd >= 0; }
    // Another holder kept the lock all the time this one waited.
    bool waitedInVain() const { return timedOut; }
    // Why the lock could not be had, for a message.
    QString failure() const;

private:
    // True when done trying: locked, or the lock file is something else than a regular file.
    bool lock(int candidate);

    QString path;
    int folder = -1;
    QByteArray name;
    int fd = -1;
    int error = 0;
    QString refused;
    bool timedOut = false;
    bool notRegular = false;
};

} // namespace quellix
