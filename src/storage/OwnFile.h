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

// A file of the program's own, found once: its path is resolved when this is made, folder by
// folder from an opened folder, and every later read, copy and replacement works on that
// opened folder and the name found in it, so a link swapped meanwhile changes nothing.
//
// A symbolic link on the way (a folder or the file itself) is followed only when whoever runs
// the program or root made it, in a folder nobody else may write into: the reasoning of the
// kernel's protected_symlinks, made strict, as root also follows the links of the user whose
// HOME it runs with. A link of the file itself must lead to a regular file of this user. A file
// of another user is replaced only in that user's own folder (root saving a user's settings),
// and keeps its owner.
class OwnFile {
public:
    explicit OwnFile(const QString &path);
    ~OwnFile();
    OwnFile(const OwnFile &) = delete;
    OwnFile &operator=(const OwnFile &) = delete;

    const QString &path() const { return given; }
    // Where the file was found: the path, or where its link leads.
    const QString &foundPath() const { return where; }
    // Why nothing may be written there; empty when a replacement may go ahead (a file of this
    // user that is not a regular one, such as a FIFO, must be moved aside first).
    QString refusal() const;
    // The folder the path names, opened, and the path's last name: where its lock file goes.
    // -1 when the folder was refused.
    int pathFolder() const { return linkFolder; }
    const QByteArray &pathName() const { return linkName; }

    // Never waits: only a regular file is opened, and without blocking. Memory in proportion to
    // the file's bytes; running out of it is TooLarge, never a crash.
    FileRead read() const;
    // Replaces the file atomically: the bytes go into a new file beside it, every write checked,
    // synced to the disk and closed before it is renamed over the old one, so on any failure the
    // old file stays exactly as it was and error says why. The new file keeps the old one's
    // permissions (and owner, when root writes it). A missing file is created.
    bool replace(QByteArrayView bytes, QString &error) const;
    // Gives the file a second name, its own with `suffix`, or else copies it there, or (anything
    // but a regular file) moves it there. False with nameTaken when that name exists.
    bool keepAs(const QString &suffix, bool &nameTaken, QString &error) const;
    // Removes the new files that replace() of this very file left when its writer was killed
    // before the rename: "<name>.new-<hex>" beside it, regular files of this user. Only for a
    // holder of the file's lock (FileLock), since every writer of it holds that lock while its
    // new file exists; a file of another name, user or kind stays.
    void removeStaleTemporaries() const;

private:
    QString given;
    QString where;
    int linkFolder = -1; // the folder of the path as given
    QByteArray linkName;
    int folder = -1; // the folder of the file itself, where a link leads
    QByteArray name;
    QString why;
};

FileRead readFileWhole(const QString &path);
bool replaceFile(const QString &path, QByteArrayView bytes, QString &error);
// Makes the folder and those above it that are missing, under the same rule for links; false
// with why when it cannot.
bool makeOwnFolder(const QString &path, QString &why);

} // namespace quellix
