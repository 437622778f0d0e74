#include "platform/HiveFile.h"

#include "platform/FileLock.h"
#include "platform/Registry.h"
#include "platform/UnreadableCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>


namespace quellix {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw RegistryError(text.toStdString());
}

QByteArray readBytes(const QString &path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return content;
}

} // namespace

RegistryHive HiveFile::load(const QString &path)
{
    return RegistryHive::parse(readBytes(path));
}

void HiveFile::update(const QString &path, const std::function<bool(RegistryHive &)> &change)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("Cannot create the folder %1").arg(folder));
    // Another copy holds it only for one quick rewrite; a holder that never lets go is stuck.
    const FileLock lock(path + QStringLiteral(".lock"), 5000);
    if (!lock.held())
        fail(lock.failure());
    const QByteArray stored = readBytes(path);
    RegistryHive hive = RegistryHive::parse(stored);
    if (!change(hive))
        return;
    const QByteArray content = hive.serialize();
    // Storing a value the file already holds must not cost a rewrite and a flush to the disk.
    if (content == stored)
        return;
    if (!hive.isClean() && keepUnreadableCopy(path).isEmpty())
        fail(QStringLiteral("Cannot keep a copy of the unreadable %1").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

} // namespace quellix
