#include "storage/HiveFile.h"

#include "storage/FileLock.h"
#include "storage/OwnFile.h"
#include "storage/UnreadableCopy.h"

#include <QFileInfo>

#include <new>

namespace quellix {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw RegistryError(text.toStdString());
}

// The file as it is now. A file that is not ours to read (a FIFO, a device, more than memory
// holds) reads as a hive that is not clean, so that a write keeps it aside first; an error
// while reading a regular file is an error.
struct StoredHive {
    QByteArray bytes;
    RegistryHive hive;
    QString why; // what was wrong with a hive that is not clean
};

StoredHive readStored(const OwnFile &own)
{
    FileRead file = own.read();
    switch (file.outcome) {
    case FileRead::Read:
    case FileRead::Missing:
        break;
    case FileRead::NotRegular:
    case FileRead::TooLarge:
        return {{}, RegistryHive::unreadable(), file.error};
    case FileRead::Failed:
        fail(QStringLiteral("Cannot read %1: %2").arg(own.path(), file.error));
    }
    try {
        RegistryHive hive = RegistryHive::parse(file.bytes);
        return {std::move(file.bytes), std::move(hive), QStringLiteral("it is not in the .reg format")};
    } catch (const std::bad_alloc &) {
        return {{}, RegistryHive::unreadable(), QStringLiteral("it is larger than the memory left")};
    }
}

} // namespace

RegistryHive HiveFile::load(const QString &path)
{
    return readStored(OwnFile(path)).hive;
}

void HiveFile::update(const QString &path, const std::function<bool(RegistryHive &)> &change)
{
    QString error;
    if (!makeOwnFolder(QFileInfo(path).absolutePath(), error))
        fail(error);
    // Found once: the lock, the read and the write are all of the file checked here.
    const OwnFile file(path);
    // Another copy holds it only for one quick rewrite; a holder that never lets go is stuck.
    const FileLock lock(file, 5000);
    if (!lock.held())
        fail(lock.failure());
    StoredHive stored = readStored(file);
    RegistryHive &hive = stored.hive;
    const bool clean = hive.isClean();
    if (!change(hive))
        return;
    const QByteArray content = hive.serialize();
    // Storing a value the file already holds must not cost a rewrite and a flush to the disk.
    if (clean && content == stored.bytes)
        return;
    if (!clean && keepUnreadableCopy(file, stored.why, error).isEmpty())
        fail(error);
    if (!file.replace(content, error))
        fail(error);
}

} // namespace quellix
