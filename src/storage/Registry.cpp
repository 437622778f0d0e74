#include "storage/Registry.h"

#include "storage/HiveFile.h"
#include "storage/ProgramFiles.h"
#include "storage/RegistryHive.h"

#include <QDir>

#include <utility>

namespace quellix {

namespace {

[[noreturn]] void fail(const QString &text)
{
    throw RegistryError(text.toStdString());
}

QString rootName(RootKey root)
{
    return root == RootKey::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER") : QStringLiteral("HKEY_LOCAL_MACHINE");
}

void updateHive(RootKey root, const std::function<bool(RegistryHive &)> &change)
{
    HiveFile::update(hivePath(root), change);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// A line break would split the value's line in the hive file and so lose it.
void checkOneLine(const QString &what, const QString &text)
{
    if (hasLineBreak(text))
        fail(QStringLiteral("%1 cannot hold a line break").arg(what));
}

QString fullKeyPath(RootKey root, const QString &path)
{
    QString relative = path;
    while (relative.startsWith(u'\\'))
        relative.remove(0, 1);
    if (relative.isEmpty())
        return rootName(root);
    if (relative.split(u'\\').contains(QString()) || hasLineBreak(relative))
        fail(QStringLiteral("Invalid registry key \"%1\"").arg(path));
    return rootName(root) + u'\\' + relative;
}

const RegistryHive::Value &foundValue(const RegistryHive &hive, const QString &keyPath, const QString &name)
{
    if (!hive.keyExists(keyPath))
        fail(QStringLiteral("The registry key %1 does not exist").arg(keyPath));
    const RegistryHive::Key *key = hive.findKey(keyPath);
    const RegistryHive::Value *value = key ? key->findValue(name) : nullptr;
    if (!value)
        fail(QStringLiteral("The value \"%1\" of %2 does not exist").arg(name, keyPath));
    return *value;
}

bool hasValue(const RegistryHive &hive, const QString &keyPath, const QString &name)
{
    const RegistryHive::Key *key = hive.findKey(keyPath);
    return key && key->findValue(name);
}

quint32 dwordOf(const RegistryHive &hive, const QString &keyPath, const QString &name)
{
    const RegistryHive::Value &value = foundValue(hive, keyPath, name);
    if (value.type != RegistryHive::ValueType::Dword)
        fail(QStringLiteral("The value \"%1\" of %2 is not a number").arg(name, keyPath));
    return value.dword;
}

QString stringOf(const RegistryHive &hive, const QString &keyPath, const QString &name)
{
    const RegistryHive::Value &value = foundValue(hive, keyPath, name);
    if (value.type != RegistryHive::ValueType::String)
        fail(QStringLiteral("The value \"%1\" of %2 is not a text").arg(name, keyPath));
    return value.text;
}

void writeValue(RootKey root, const QString &keyPath, const RegistryHive::Value &value)
{
    checkOneLine(QStringLiteral("A value name"), value.name);
    updateHive(root, [&](RegistryHive &hive) {
        // Writing never brings back a key that someone deleted meanwhile.
        if (!hive.keyExists(keyPath))
            fail(QStringLiteral("The registry key %1 does not exist").arg(keyPath));
        hive.ensureKey(keyPath).setValue(value);
        return true;
    });
}

} // namespace

QString hivePath(RootKey root)
{
    if (root == RootKey::LocalMachine) {
        QString named = qEnvironmentVariable("QUELLIX_MACHINE_HIVE");
        if (!named.isEmpty())
            return named;
        // The program's own place does not change while it runs.
        static const QString own = machineHivePath(programFolderOf(QStringLiteral("/proc/self/exe")));
        return own;
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative path.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/quellix-pro/user.reg");
}

RegistryKey::RegistryKey(RootKey rootKey, const QString &keyPath)
    : root(rootKey)
    , fullPath(keyPath)
{
}

std::optional<RegistryKey> RegistryKey::open(RootKey root, const QString &path, bool create)
{
    const QString keyPath = fullKeyPath(root, path);
    if (!create) {
        if (!HiveFile::load(hivePath(root)).keyExists(keyPath))
            return std::nullopt;
        return RegistryKey(root, keyPath);
    }
    updateHive(root, [&](RegistryHive &hive) {
        if (hive.findKey(keyPath))
            return false;
        hive.ensureKey(keyPath);
        return true;
    });
    return RegistryKey(root, keyPath);
}

bool RegistryKey::exists(RootKey root, const QString &path)
{
    return HiveFile::load(hivePath(root)).keyExists(fullKeyPath(root, path));
}

bool RegistryKey::valueExists(const QString &name) const
{
    return hasValue(HiveFile::load(hivePath(root)), fullPath, name);
}

quint32 RegistryKey::readDword(const QString &name) const
{
    return dwordOf(HiveFile::load(hivePath(root)), fullPath, name);
}

QString RegistryKey::readString(const QString &name) const
{
    return stringOf(HiveFile::load(hivePath(root)), fullPath, name);
}

void RegistryKey::writeDword(const QString &name, quint32 value)
{
    writeValue(root, fullPath, {name, RegistryHive::ValueType::Dword, value, {}});
}

void RegistryKey::writeString(const QString &name, const QString &value)
{
    checkOneLine(QStringLiteral("The value \"%1\"").arg(name), value);
    writeValue(root, fullPath, {name, RegistryHive::ValueType::String, 0, value});
}

void RegistryKey::deleteValue(const QString &name)
{
    updateHive(root, [&](RegistryHive &hive) {
        if (!hive.keyExists(fullPath))
            fail(QStringLiteral("The registry key %1 does not exist").arg(fullPath));
        const RegistryHive::Key *key = hive.findKey(fullPath);
        return key && hive.ensureKey(fullPath).removeValue(name);
    });
}

RegistryKeySnapshot::RegistryKeySnapshot(RegistryHive loaded, const QString &keyPath)
    : hive(std::move(loaded))
    , fullPath(keyPath)
{
}

std::optional<RegistryKeySnapshot> RegistryKeySnapshot::take(RootKey root, const QString &path)
{
    const QString keyPath = fullKeyPath(root, path);
    RegistryHive hive = HiveFile::load(hivePath(root));
    if (!hive.keyExists(keyPath))
        return std::nullopt;
    return RegistryKeySnapshot(std::move(hive), keyPath);
}

bool RegistryKeySnapshot::valueExists(const QString &name) const
{
    return hasValue(hive, fullPath, name);
}

quint32 RegistryKeySnapshot::readDword(const QString &name) const
{
    return dwordOf(hive, fullPath, name);
}

} // namespace quellix
